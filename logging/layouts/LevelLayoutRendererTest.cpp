/*
 * Tests LevelLayoutRenderer by making it through its registered names with string options and
 * rendering events at chosen levels. One table covers each format with and without uppercase. A
 * second test checks the raw value and when direct text is offered.
 */
#include "logging/layouts/LevelLayoutRenderer.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/layouts/RendererTestSupport.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using RendererTestSupport::Make;
using RendererTestSupport::Options;
using RendererTestSupport::Render;

// Builds an event at `level` and renders a "level" renderer configured with `options`.
std::string RenderLevel(const LogLevel& level, const Options& options) {
  const auto event = TestSupport::LogEvents::MakeEvent(level, "L", "m");
  return Render(*Make("level", options), *event);
}

TEST(LevelLayoutRenderer, WritesTheLevelInItsFormat) {
  struct Row {
    LogLevel level;
    Options options;
    const char* expected;
  };
  // The lower-case "ordinal" row shows that the format value parses without regard to case. The
  // OneLetter and Ordinal rows show that uppercase has no effect on those formats, and Off in
  // TriLetter gives Trace's letters.
  const Row rows[] = {
      {LogLevel::Info, {}, "Info"},
      {LogLevel::Info, {{"uppercase", "true"}}, "INFO"},
      {LogLevel::Fatal, {{"uppercase", "true"}}, "FATAL"},
      {LogLevel::Off, {{"uppercase", "true"}}, "OFF"},
      {LogLevel::Warn, {{"format", "FirstCharacter"}}, "W"},
      {LogLevel::Debug, {{"format", "OneLetter"}, {"uppercase", "true"}}, "D"},
      {LogLevel::Info, {{"format", "Ordinal"}}, "2"},
      {LogLevel::Off, {{"format", "ordinal"}, {"uppercase", "true"}}, "6"},
      {LogLevel::Info, {{"format", "FullName"}}, "Information"},
      {LogLevel::Warn, {{"format", "FullName"}, {"uppercase", "true"}}, "WARNING"},
      {LogLevel::Error, {{"format", "FullName"}}, "Error"},
      {LogLevel::Error, {{"format", "FullName"}, {"uppercase", "true"}}, "ERROR"},
      {LogLevel::Warn, {{"format", "TriLetter"}}, "Wrn"},
      {LogLevel::Trace, {{"format", "TriLetter"}}, "Trc"},
      {LogLevel::Off, {{"format", "TriLetter"}}, "Trc"},
      {LogLevel::Debug, {{"format", "TriLetter"}, {"uppercase", "true"}}, "DBG"},
      {LogLevel::Fatal, {{"format", "TriLetter"}, {"uppercase", "true"}}, "FTL"},
  };
  for (const Row& row : rows) {
    // Labels any failure with the expected text of its row.
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(RenderLevel(row.level, row.options), row.expected);
  }
}

TEST(LevelLayoutRenderer, GivesTheLevelAsRawValueAndDirectTextOnlyForNames) {
  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Warn, "L", "m");
  Platform::Value raw;
  // Even with the Ordinal format, the raw value is still the level, not its digit.
  ASSERT_TRUE(Make("loglevel", {{"format", "Ordinal"}})->TryGetRawValue(*event, raw));
  EXPECT_EQ(Platform::ValueTraits<LogLevel>::Unbox(raw), LogLevel::Warn);
  EXPECT_EQ(Make("level", {{"uppercase", "true"}})->GetFormattedString(*event), "WARN");
  // A TriLetter renderer offers no direct text, so this returns nullopt.
  EXPECT_EQ(Make("level", {{"format", "TriLetter"}})->GetFormattedString(*event), std::nullopt);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
