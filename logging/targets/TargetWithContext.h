// TargetWithContext::TargetWithContextLayout: the layout a context-aware target uses to capture the
// event's context (scope properties, scope nested states) on the logging thread together with its
// own layout. No target of this library derives from a context-aware target yet: the layout is
// registered for property look-up only ("Inkwell.Targets.TargetWithContext+TargetWithContextLayout")
// and usable through its own members.
//
//   TargetLayout               the wrapped layout (setting the context layout itself keeps the
//                              previous one)
//   IncludeEventProperties     makes the layout thread-agnostic-immutable
//   IncludeCallSite            stack-trace need 12 (call site and its class name)
//   IncludeCallSiteStackTrace  stack-trace need 3 (stack trace with file names and lines)
//   IncludeScopeProperties, IncludeScopeNested   explicit once set; while unset they read whether
//                              the inner capture layout is active. Either one makes the layout
//                              depend on the logging thread.
//   IncludeMdc, IncludeMdlc    older names of scope properties; IncludeNdc, IncludeNdlc of scope
//                              nested states: each keeps its value and activates the capture
//                              layout when the explicit setting is true, else when it or its
//                              sibling is true.
//
// Rendering is the wrapped layout's (empty without one); precalculation precalculates the wrapped
// layout when it needs it, copies its cached value to this layout's entry of the event cache, and
// precalculates the active capture layouts, which keep "name=value" pairs joined by ", " (scope
// properties) or the nested states innermost first joined by " " in the event's cache.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"

namespace Inkwell::Targets {

class TargetWithContext {
 public:
  TargetWithContext() = delete;
  class TargetWithContextLayout;
  class ScopeCaptureLayout;
};

// Captures the scope context of the logging thread into the event's cache (kept internal).
class TargetWithContext::ScopeCaptureLayout final : public Layouts::Layout {
 public:
  enum class Kind { Properties, NestedStates };
  explicit ScopeCaptureLayout(Kind kind) : kind_(kind) {}
  bool IsActive() const noexcept { return active_.load(std::memory_order_acquire); }
  void SetIsActive(bool active) noexcept { active_.store(active, std::memory_order_release); }

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;

 private:
  const Kind kind_;
  std::atomic<bool> active_{false};
};

class TargetWithContext::TargetWithContextLayout final : public Layouts::Layout, public Config::IUsesStackTrace {
 public:
  TargetWithContextLayout();

  std::shared_ptr<Layouts::Layout> TargetLayout() const { return targetLayout_.Load(); }
  void SetTargetLayout(std::shared_ptr<Layouts::Layout> layout);

  bool IncludeEventProperties() const noexcept { return includeEventProperties_; }
  void SetIncludeEventProperties(bool value) noexcept { includeEventProperties_ = value; }
  bool IncludeCallSite() const noexcept { return includeCallSite_; }
  void SetIncludeCallSite(bool value) noexcept { includeCallSite_ = value; }
  bool IncludeCallSiteStackTrace() const noexcept { return includeCallSiteStackTrace_; }
  void SetIncludeCallSiteStackTrace(bool value) noexcept { includeCallSiteStackTrace_ = value; }

  bool IncludeScopeProperties() const noexcept;
  void SetIncludeScopeProperties(bool value);
  bool IncludeScopeNested() const noexcept;
  void SetIncludeScopeNested(bool value);
  bool IncludeMdc() const noexcept { return includeMdc_; }
  void SetIncludeMdc(bool value);
  bool IncludeMdlc() const noexcept { return includeMdlc_; }
  void SetIncludeMdlc(bool value);
  bool IncludeNdc() const noexcept { return includeNdc_; }
  void SetIncludeNdc(bool value);
  bool IncludeNdlc() const noexcept { return includeNdlc_; }
  void SetIncludeNdlc(bool value);

  // The inner capture layouts (their identities key the captured text in the event's cache).
  const std::shared_ptr<ScopeCaptureLayout>& ScopePropertiesLayout() const noexcept { return scopeProperties_; }
  const std::shared_ptr<ScopeCaptureLayout>& ScopeNestedLayout() const noexcept { return scopeNested_; }

  // 3 with IncludeCallSiteStackTrace, else 12 with IncludeCallSite, else 0.
  Config::StackTraceUsage StackTraceUsage() const override;

  void Precalculate(const LogEventInfo& logEvent) override;
  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;
  // The wrapped layout's direct text, when it can give one.
  bool OffersStringValue() const noexcept override;
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;
  // The wrapped layout's text form, else the type name.
  std::string ToString() const override;

 protected:
  void InitializeLayout() override;
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;

 private:
  // Copies the wrapped layout's cached value to this layout's entry.
  void CopyTargetLayoutValue(const Layouts::Layout& target, const LogEventInfo& logEvent);
  void CaptureContext(const LogEventInfo& logEvent);
  static bool NeedsPrecalculation(const Layouts::Layout& layout) noexcept {
    return !layout.ThreadAgnostic() || layout.ThreadAgnosticImmutable();
  }

  Internal::PublishedPointer<Layouts::Layout> targetLayout_;
  const std::shared_ptr<ScopeCaptureLayout> scopeProperties_;
  const std::shared_ptr<ScopeCaptureLayout> scopeNested_;
  bool includeEventProperties_ = false;
  bool includeCallSite_ = false;
  bool includeCallSiteStackTrace_ = false;
  std::optional<bool> includeScopeProperties_;
  std::optional<bool> includeScopeNested_;
  bool includeMdc_ = false;
  bool includeMdlc_ = false;
  bool includeNdc_ = false;
  bool includeNdlc_ = false;
};

}  // namespace Inkwell::Targets
