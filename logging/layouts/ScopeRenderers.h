// The scope context of the rendering thread's flow (ScopeContext.h). None of these renderers is
// thread-agnostic: the scope belongs to the thread (and the work it queued), so layouts using them
// are rendered on the logging thread.
//
//   scopenested, ndc, ndlc     ScopeContextNestedStatesLayoutRenderer  the nested states, oldest first
//   scopeproperty, mdc, mdlc   ScopeContextPropertyLayoutRenderer      one scope property
//   scopeindent                ScopeContextIndentLayoutRenderer        Indent once per nested state
//   scopetiming, ndlctiming    ScopeContextTimingLayoutRenderer        how long a scope has been open
//
// scopenested: the states are indexed 0 = the most recent to count - 1 = the oldest. TopFrames 1
// writes the most recent state alone. Otherwise the window [start, end) is computed in 64-bit
// signed integers: end = count, start = 0; with TopFrames other than -1 end = min(count,
// TopFrames), else with BottomFrames other than -1 start = count - min(count, BottomFrames); the
// states from end - 1 down to start are written, so a negative value other than -1 selects
// nothing and no index outside the list is read. Plain form: Separator (layout references
// rendered once when set and at initialisation) between states; text without Format as it is,
// other states through the value formatter. Format "@": "[", Separator, the states serialised and
// joined by ", " (Separator " ") or "," + Separator, Separator, "]"; a state that is a dictionary
// with text keys and unique names (at most 10; fewer than 2 always qualify) is written as "{", its
// pairs "name": value joined the same way, "}"; a pair with an empty name, or one the formatter
// cannot write, is left out.
//
// scopeproperty: Item (required: "ScopeProperty-LayoutRenderer Item-property must be assigned.
// Lookup blank value not supported." at initialisation) with Format and Culture; a missing
// property writes nothing. Direct text: none for "@", else the text Append writes.
//
// scopetiming: the duration of the innermost scope with CurrentScope, else of the outermost (only
// scopes with a nested state are timed); nothing without one; a negative duration counts as zero.
// With StartTime (also ScopeBeginTime) the time source's current time minus the duration, as a date
// with Format and Culture; else with Format the duration as a time span; else milliseconds: under
// the invariant culture the whole milliseconds and ".0", or "." and three digits for a fraction
// (1.5 ms "1.500", 12 ms "12.0"); under another culture "0.###" in that culture.
//
// Threads: options are set before a renderer is shared; rendering reads only the flow's scope.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/CultureInfo.h"
#include "platform/TimeSpan.h"

namespace Inkwell::LayoutRenderers {

class ScopeContextNestedStatesLayoutRenderer final : public LayoutRenderer {
 public:
  int32_t TopFrames() const noexcept { return topFrames_; }
  void SetTopFrames(int32_t value) noexcept { topFrames_ = value; }
  int32_t BottomFrames() const noexcept { return bottomFrames_; }
  void SetBottomFrames(int32_t value) noexcept { bottomFrames_ = value; }
  const std::string& Separator() const noexcept { return separator_; }
  void SetSeparator(std::string value);
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  void AppendPlain(std::string& builder, const LogEventInfo& logEvent, const Platform::Value& state);
  void AppendStructured(std::string& builder, const LogEventInfo& logEvent, const Platform::Value& state,
                        const std::string& itemSeparator);
  bool AppendSerialized(std::string& builder, const LogEventInfo& logEvent, const Platform::Value& value);

  int32_t topFrames_ = -1;
  int32_t bottomFrames_ = -1;
  std::string separator_ = " ";
  std::string resolvedSeparator_ = " ";
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

class ScopeContextPropertyLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Item() const noexcept { return item_; }
  void SetItem(std::string value) { item_ = std::move(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  std::string item_;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

class ScopeContextIndentLayoutRenderer final : public LayoutRenderer {
 public:
  ScopeContextIndentLayoutRenderer();

  const std::shared_ptr<Layouts::Layout>& Indent() const noexcept { return indent_; }
  void SetIndent(std::shared_ptr<Layouts::Layout> value) { indent_ = std::move(value); }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  std::shared_ptr<Layouts::Layout> indent_;
};

class ScopeContextTimingLayoutRenderer final : public LayoutRenderer {
 public:
  bool CurrentScope() const noexcept { return currentScope_; }
  void SetCurrentScope(bool value) noexcept { currentScope_ = value; }
  bool StartTime() const noexcept { return startTime_; }
  void SetStartTime(bool value) noexcept { startTime_ = value; }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  // A duration in milliseconds as scopetiming writes it without Format under culture.
  static void AppendMilliseconds(std::string& builder, Platform::TimeSpan duration, const Platform::CultureInfo& culture);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  bool currentScope_ = false;
  bool startTime_ = false;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

}  // namespace Inkwell::LayoutRenderers
