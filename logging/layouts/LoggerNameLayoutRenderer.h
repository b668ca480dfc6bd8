// LoggerNameLayoutRenderer ("logger", "loggername"; trait ThreadAgnostic): the event's logger name.
//
// ShortName (false): only the part after the last '.' ("A.B.C" gives "C"). PrefixName (false):
// only the part before the last '.' ("A.B.C" gives "A.B"), unless that '.' is the first character
// (".A" stays ".A"). ShortName wins when both are set. A name without '.' is written whole.
//
// Direct text: the same text (empty for an empty name).
//
// Example:
//   auto logger = std::make_shared<LoggerNameLayoutRenderer>();
//   logger->SetShortName(true);         // "Quillon.MyLog" gives "MyLog"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class LoggerNameLayoutRenderer final : public LayoutRenderer {
 public:
  bool ShortName() const noexcept { return shortName_; }
  void SetShortName(bool shortName) noexcept { shortName_ = shortName; }
  bool PrefixName() const noexcept { return prefixName_; }
  void SetPrefixName(bool prefixName) noexcept { prefixName_ = prefixName; }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override {
    return std::string(NameText(logEvent.LoggerName()));
  }

  // The part of `loggerName` the options select.
  std::string_view NameText(std::string_view loggerName) const noexcept {
    const std::size_t lastDot = loggerName.rfind('.');
    if (lastDot == std::string_view::npos) return loggerName;
    if (shortName_) return loggerName.substr(lastDot + 1);
    if (prefixName_ && lastDot > 0) return loggerName.substr(0, lastDot);
    return loggerName;
  }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    builder += NameText(logEvent.LoggerName());
  }

 private:
  bool shortName_ = false;
  bool prefixName_ = false;
};

}  // namespace Inkwell::LayoutRenderers
