/*
 * Renders through a wrapped layout while also capturing the scope context current on the logging
 * thread into the event's cache. The setters decide whether two inner ScopeCaptureLayout instances
 * are active. InitializeLayout turns that activity, the event-properties flag and the call-site
 * flags into the scan results. At precalculation the wrapped layout is precalculated if it needs
 * it, and its cached value is copied under this layout's identity. Each active capture layout then
 * stores its joined text, and rendering only forwards to the wrapped layout.
 */
#include "logging/targets/TargetWithContext.h"

#include <utility>

#include "logging/ScopeContext.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Targets {

using Layout = Layouts::Layout;

// Ignores the event and reads the ScopeContext at call time, so the text reflects whatever scope
// is current on the calling thread. Properties become name=value pairs joined by ", ": user=ann
// and id=7 give "user=ann, id=7". Nested states are joined by one space, as in "a b". An empty
// scope gives an empty string, not nullopt.
std::optional<std::string> TargetWithContext::ScopeCaptureLayout::GetFormattedMessage(const LogEventInfo&) {
  std::string text;
  if (kind_ == Kind::Properties) {
    for (const auto& [name, value] : *ScopeContext::GetAllProperties()) {
      // The separator goes before every entry but the first, so there is no leading or trailing
      // comma.
      if (!text.empty()) text += ", ";
      text += name;
      text += '=';
      text += value.ToString();
    }
  } else {
    for (const Platform::Value& state : ScopeContext::GetAllNestedStateList()) {
      if (!text.empty()) text += ' ';
      text += state.ToString();
    }
  }
  return text;
}

TargetWithContext::TargetWithContextLayout::TargetWithContextLayout()
    : scopeProperties_(std::make_shared<ScopeCaptureLayout>(ScopeCaptureLayout::Kind::Properties)),
      scopeNested_(std::make_shared<ScopeCaptureLayout>(ScopeCaptureLayout::Kind::NestedStates)) {}

void TargetWithContext::TargetWithContextLayout::SetTargetLayout(std::shared_ptr<Layout> layout) {
  if (layout.get() == this) return;  // wrapping itself would recurse for ever
  targetLayout_.Store(std::move(layout));
}

bool TargetWithContext::TargetWithContextLayout::IncludeScopeProperties() const noexcept {
  // An explicit setting wins. While it is unset, the answer is whether the capture layout is
  // active, which the older flags may have switched on, so SetIncludeMdlc(true) alone makes this
  // return true.
  return includeScopeProperties_.value_or(scopeProperties_->IsActive());
}

void TargetWithContext::TargetWithContextLayout::SetIncludeScopeProperties(bool value) {
  includeScopeProperties_ = value;
  // Sets the activity directly, so an explicit false switches capture off even while IncludeMdc or
  // IncludeMdlc is true, until one of those setters runs again.
  scopeProperties_->SetIsActive(value);
}

bool TargetWithContext::TargetWithContextLayout::IncludeScopeNested() const noexcept {
  return includeScopeNested_.value_or(scopeNested_->IsActive());
}

void TargetWithContext::TargetWithContextLayout::SetIncludeScopeNested(bool value) {
  includeScopeNested_ = value;
  scopeNested_->SetIsActive(value);
}

void TargetWithContext::TargetWithContextLayout::SetIncludeMdc(bool value) {
  includeMdc_ = value;
  // Recomputes activity from all three flags. With the explicit setting false, IncludeMdlc true
  // and this set to false, the result is false || false || true, so capture stays on.
  scopeProperties_->SetIsActive(includeScopeProperties_ == true || includeMdc_ || includeMdlc_);
}

void TargetWithContext::TargetWithContextLayout::SetIncludeMdlc(bool value) {
  includeMdlc_ = value;
  scopeProperties_->SetIsActive(includeScopeProperties_ == true || includeMdc_ || includeMdlc_);
}

void TargetWithContext::TargetWithContextLayout::SetIncludeNdc(bool value) {
  includeNdc_ = value;
  // Same rule as the properties capture, applied to the explicit nested setting and the two
  // nested-state flags.
  scopeNested_->SetIsActive(includeScopeNested_ == true || includeNdc_ || includeNdlc_);
}

void TargetWithContext::TargetWithContextLayout::SetIncludeNdlc(bool value) {
  includeNdlc_ = value;
  scopeNested_->SetIsActive(includeScopeNested_ == true || includeNdc_ || includeNdlc_);
}

Config::StackTraceUsage TargetWithContext::TargetWithContextLayout::StackTraceUsage() const {
  // The full stack-trace flag is checked first, so with both flags set the result is 3, not 12.
  if (includeCallSiteStackTrace_) return static_cast<Config::StackTraceUsage>(3);
  if (includeCallSite_) return static_cast<Config::StackTraceUsage>(12);
  return Config::StackTraceUsage::None;
}

void TargetWithContext::TargetWithContextLayout::InitializeLayout() {
  // Runs the base scan before ThreadAgnostic, ThreadAgnosticImmutable and the base stack-trace
  // usage are read, because the results below are built from them.
  PerformObjectScanning();
  const bool capturesScope = scopeProperties_->IsActive() || scopeNested_->IsActive();
  // Any active capture makes the layout thread-dependent, because capture reads the scope current
  // on the calling thread and so must happen on the logging thread.
  const bool threadAgnostic = ThreadAgnostic() && !capturesScope;
  // Including event properties marks the layout immutable even when the scan did not.
  const bool immutable = ThreadAgnosticImmutable() || includeEventProperties_;
  // The base usage and this layout's call-site usage are combined with a bitwise or.
  SetObjectScanResults(threadAgnostic, immutable, Layout::StackTraceUsage() | StackTraceUsage());
}

void TargetWithContext::TargetWithContextLayout::CopyTargetLayoutValue(const Layout& target,
                                                                      const LogEventInfo& logEvent) {
  Platform::Value value;
  // Only a value the wrapped layout actually cached is copied; without one, this layout's entry
  // stays absent.
  if (logEvent.TryGetCachedLayoutValue(target.Identity(), value)) logEvent.AddCachedLayoutValue(Identity(), value);
}

void TargetWithContext::TargetWithContextLayout::CaptureContext(const LogEventInfo& logEvent) {
  // Inactive capture layouts are skipped, so nothing is cached under their identities.
  if (scopeProperties_->IsActive()) scopeProperties_->Precalculate(logEvent);
  if (scopeNested_->IsActive()) scopeNested_->Precalculate(logEvent);
}

void TargetWithContext::TargetWithContextLayout::Precalculate(const LogEventInfo& logEvent) {
  // The wrapped layout is precalculated only when it is thread-dependent or immutable; a
  // thread-agnostic, mutable one renders later from the event alone. The scope is captured whether
  // or not a layout is wrapped.
  if (const std::shared_ptr<Layout> target = TargetLayout(); target && NeedsPrecalculation(*target)) {
    target->Precalculate(logEvent);
    CopyTargetLayoutValue(*target, logEvent);
  }
  CaptureContext(logEvent);
}

void TargetWithContext::TargetWithContextLayout::PrecalculateBuilder(const LogEventInfo& logEvent,
                                                                    std::string& builder) {
  if (const std::shared_ptr<Layout> target = TargetLayout(); target && NeedsPrecalculation(*target)) {
    target->PrecalculateBuilder(logEvent, builder);
    CopyTargetLayoutValue(*target, logEvent);
  }
  CaptureContext(logEvent);
}

bool TargetWithContext::TargetWithContextLayout::OffersStringValue() const noexcept {
  const std::shared_ptr<Layout> target = TargetLayout();
  return target && target->OffersStringValue();
}

std::optional<std::string> TargetWithContext::TargetWithContextLayout::GetFormattedString(const LogEventInfo& logEvent) {
  const std::shared_ptr<Layout> target = TargetLayout();
  // Returns nullopt, not an empty string, when there is no wrapped layout or it offers no direct
  // text.
  if (!target || !target->OffersStringValue()) return std::nullopt;
  return target->GetFormattedString(logEvent);
}

std::string TargetWithContext::TargetWithContextLayout::ToString() const {
  if (const std::shared_ptr<Layout> target = TargetLayout()) return target->ToString();
  // Falls back to the runtime type name when nothing is wrapped.
  return std::string(GetType().Name());
}

std::optional<std::string> TargetWithContext::TargetWithContextLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  const std::shared_ptr<Layout> target = TargetLayout();
  // Without a wrapped layout the message is an empty string, which is what a default-constructed
  // layout renders.
  if (!target) return std::string();
  return target->Render(logEvent);
}

void TargetWithContext::TargetWithContextLayout::RenderFormattedMessage(const LogEventInfo& logEvent,
                                                                       std::string& builder) {
  // Appends nothing when there is no wrapped layout.
  if (const std::shared_ptr<Layout> target = TargetLayout()) target->Render(logEvent, builder);
}

}  // namespace Inkwell::Targets
