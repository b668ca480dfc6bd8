// LevelLayoutRenderer ("level", "loglevel"; trait ThreadAgnostic): the event's level.
//
// Format (LevelFormat, default Name) and Uppercase (false):
//
//   Name            "Info" / with Uppercase "INFO" (from a table built once with the invariant culture)
//   FirstCharacter  "I" (also written OneLetter; Uppercase does not apply)
//   Ordinal         "2" (Uppercase does not apply)
//   FullName        Info "Information", Warn "Warning", other levels as Name; upper-cased with Uppercase
//   TriLetter       "Trc" "Dbg" "Inf" "Wrn" "Err" "Ftl", Off "Trc"; upper-cased with Uppercase
//
// Raw value: the level itself. Direct text: only with Format Name.
//
// Example:
//   auto level = std::make_shared<LevelLayoutRenderer>();
//   level->SetUppercase(true);          // "INFO"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "logging/LogLevel.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/Enum.h"

namespace Inkwell::LayoutRenderers {

enum class LevelFormat { Name = 0, FirstCharacter = 1, OneLetter = 1, Ordinal = 2, FullName = 3, TriLetter = 4 };
PLATFORM_DECLARE_ENUM(LevelFormat, "Inkwell.LayoutRenderers.LevelFormat", Name, FirstCharacter, OneLetter, Ordinal,
                      FullName, TriLetter)

class LevelLayoutRenderer final : public LayoutRenderer {
 public:
  LevelFormat Format() const noexcept { return format_; }
  void SetFormat(LevelFormat format) noexcept { format_ = format; }
  bool Uppercase() const noexcept { return uppercase_; }
  void SetUppercase(bool uppercase) noexcept { uppercase_ = uppercase; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

  // The text of `level` under `format` and `uppercase`.
  static std::string_view LevelText(const LogLevel& level, LevelFormat format, bool uppercase);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  LevelFormat format_ = LevelFormat::Name;
  bool uppercase_ = false;
};

}  // namespace Inkwell::LayoutRenderers
