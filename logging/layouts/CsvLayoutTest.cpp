/*
 * Tests CsvLayout through a fixture of time, level and message columns with the comma delimiter,
 * varying only quoting mode and quote text. Cases compare whole rendered lines for each quoting
 * mode, long and empty quote texts, the header's quoting and caching, each delimiter mode and the
 * culture-based list separator. Further tests check that initialisation rejects unnamed columns
 * and drops an unwanted header, and that the body and header handed to a target keep or release
 * the layout as documented.
 */
#include "logging/layouts/CsvLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/ConsoleTarget.h"
#include "platform/CultureInfo.h"
#include "testing/LogEventFixtures.h"

namespace TestSupport::CsvLayoutTests {
namespace {

using Inkwell::LogLevel;
using Inkwell::Layouts::CsvColumn;
using Inkwell::Layouts::CsvColumnDelimiterMode;
using Inkwell::Layouts::CsvLayout;
using Inkwell::Layouts::CsvQuotingMode;
using Inkwell::Layouts::Layout;

std::shared_ptr<CsvLayout> TimeLevelMessage(CsvQuotingMode quoting, std::string quoteChar = "\"") {
  Inkwell::Internal::RegisterLibrary();
  auto csv = std::make_shared<CsvLayout>();
  // A fixed comma keeps the expected lines independent of the current culture, which Auto would
  // read.
  csv->SetDelimiter(CsvColumnDelimiterMode::Comma);
  csv->SetQuoting(quoting);
  csv->SetQuoteChar(std::move(quoteChar));
  csv->AddColumn(std::make_shared<CsvColumn>("time", Layout::FromString("${time}")));
  csv->AddColumn(std::make_shared<CsvColumn>("level", Layout::FromString("${level}")));
  csv->AddColumn(std::make_shared<CsvColumn>("message", Layout::FromString("${message}")));
  return csv;
}

// Only the message differs between lines; time and level come from the fixture's event.
std::string Line(CsvLayout& csv, const std::string& message) {
  return csv.Render(*LogEvents::MakeEvent(LogLevel::Info, "csv", message));
}

TEST(CsvLayout, QuotesValuesAsTheModeDemands) {
  struct Case {
    CsvQuotingMode quoting;
    std::string quoteChar;
    std::string message;
    std::string expected;
  };
  // Each message goes in the third column; all cases expect the same time and level texts.
  const std::vector<Case> cases{
      {CsvQuotingMode::Auto, "\"", "plain", "14:07:09.1234,Info,plain"},
      {CsvQuotingMode::Auto, "\"", "a,b", "14:07:09.1234,Info,\"a,b\""},
      {CsvQuotingMode::Auto, "\"", "say \"hi\"", "14:07:09.1234,Info,\"say \"\"hi\"\"\""},
      {CsvQuotingMode::Auto, "\"", "two\nlines", "14:07:09.1234,Info,\"two\nlines\""},
      {CsvQuotingMode::Auto, "\"", "cr\rhere", "14:07:09.1234,Info,\"cr\rhere\""},
      {CsvQuotingMode::All, "\"", "plain", "\"14:07:09.1234\",\"Info\",\"plain\""},
      {CsvQuotingMode::All, "\"", "", "\"14:07:09.1234\",\"Info\",\"\""},
      {CsvQuotingMode::All, "\"", "say \"hi\"", "\"14:07:09.1234\",\"Info\",\"say \"\"hi\"\"\""},
      {CsvQuotingMode::Nothing, "\"", "a,\"b\"", "14:07:09.1234,Info,a,\"b\""},
      // A longer quote text: any of its characters forces quoting, the whole text is doubled.
      {CsvQuotingMode::Auto, "'~", "it's ~x", "14:07:09.1234,Info,'~it's ~x'~"},
      {CsvQuotingMode::Auto, "'~", "a'~b", "14:07:09.1234,Info,'~a'~'~b'~"},
      {CsvQuotingMode::All, "'~", "a,b", "'~14:07:09.1234'~,'~Info'~,'~a,b'~"},
      // An empty quote text writes every value as it is.
      {CsvQuotingMode::Auto, "", "a,b\"c", "14:07:09.1234,Info,a,b\"c"},
      {CsvQuotingMode::All, "", "a,b", "14:07:09.1234,Info,a,b"},
  };
  for (const Case& c : cases) {
    auto csv = TimeLevelMessage(c.quoting, c.quoteChar);
    EXPECT_EQ(Line(*csv, c.message), c.expected) << c.message << " quote=" << c.quoteChar;
  }
}

TEST(CsvLayout, HeaderNamesAreDelimitedAndQuotedLikeValues) {
  auto csv = TimeLevelMessage(CsvQuotingMode::All);
  // The column's own Nothing wins over the layout's All, for both header and value.
  csv->Columns()[2]->SetQuoting(CsvQuotingMode::Nothing);
  csv->SetDelimiter(CsvColumnDelimiterMode::Custom);
  csv->SetCustomColumnDelimiter("::");
  auto event = LogEvents::MakeEvent(LogLevel::Info, "csv", "m::x");
  // The message column stays unquoted in the header and below, even though its value holds the
  // delimiter.
  EXPECT_EQ(csv->Header()->Render(*event), "\"time\"::\"level\"::message");
  EXPECT_EQ(csv->Render(*event), "\"14:07:09.1234\"::\"Info\"::m::x");
  EXPECT_EQ(csv->ToString(), "CsvLayout: time|level|message");
  // Layout() hands out the CsvLayout itself.
  EXPECT_EQ(csv->Layout().get(), csv.get());

  // Built once per initialisation: a renamed column shows after the header initialises again.
  csv->Columns()[0]->SetName("when");
  // The header line is cached, so the rename does not show yet.
  EXPECT_EQ(csv->Header()->Render(*event), "\"time\"::\"level\"::message");
  // After Close, the next Render initialises the header again, which clears the cached line.
  csv->Header()->Close();
  EXPECT_EQ(csv->Header()->Render(*event), "\"when\"::\"level\"::message");
}

TEST(CsvLayout, DelimiterModes) {
  auto csv = TimeLevelMessage(CsvQuotingMode::Auto);
  const std::vector<std::pair<CsvColumnDelimiterMode, std::string>> modes{
      {CsvColumnDelimiterMode::Comma, ","}, {CsvColumnDelimiterMode::Semicolon, ";"},
      {CsvColumnDelimiterMode::Tab, "\t"},  {CsvColumnDelimiterMode::Pipe, "|"},
      {CsvColumnDelimiterMode::Space, " "}, {CsvColumnDelimiterMode::Custom, ";"},
      {static_cast<CsvColumnDelimiterMode>(42), ";"},
  };
  // Custom with no custom delimiter and the out-of-range value 42 both give ";".
  for (const auto& [mode, delimiter] : modes) {
    csv->SetDelimiter(mode);
    EXPECT_EQ(csv->ActualColumnDelimiter(), delimiter) << static_cast<int>(mode);
  }
  // The delimiter forces quoting under Auto, whatever it is.
  csv->SetDelimiter(CsvColumnDelimiterMode::Pipe);
  // The pipe inside the message forces quotes under Auto.
  EXPECT_EQ(Line(*csv, "a|b"), "14:07:09.1234|Info|\"a|b\"");

  EXPECT_EQ(Inkwell::Layouts::CsvListSeparator(Platform::CultureInfo::InvariantCulture()), ",");
  EXPECT_EQ(Inkwell::Layouts::CsvListSeparator(Platform::CultureInfo::GetCultureInfo("de-DE")), ";");
  EXPECT_EQ(Inkwell::Layouts::CsvListSeparator(Platform::CultureInfo::GetCultureInfo("en-US")), ",");
}

TEST(CsvLayout, InitialisationChecksNamesAndDropsTheHeaderWhenAsked) {
  auto csv = TimeLevelMessage(CsvQuotingMode::Auto);
  // A column with an empty name makes initialisation throw.
  csv->AddColumn(std::make_shared<CsvColumn>("", Layout::FromString("${logger}")));
  try {
    csv->Initialize(nullptr);
    FAIL() << "no exception";
  } catch (const Inkwell::InkwellConfigurationException& error) {
    EXPECT_STREQ(error.what(), "CsvLayout: Contains invalid CsvColumn with unassigned Name-property");
  }

  auto noHeader = TimeLevelMessage(CsvQuotingMode::Auto);
  noHeader->SetWithHeader(false);
  // The header exists until initialisation drops it.
  ASSERT_NE(noHeader->Header(), nullptr);
  noHeader->Initialize(nullptr);
  EXPECT_EQ(noHeader->Header(), nullptr);
}

TEST(CsvLayout, TheBodyAndHeaderItHandsOutOutliveTheTarget) {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "csv", "m");
  std::shared_ptr<Layout> body;
  std::shared_ptr<Layout> header;
  std::weak_ptr<CsvLayout> watched;
  {
    // The layout and target live only in this scope; what survives it is held by body and header.
    auto csv = TimeLevelMessage(CsvQuotingMode::Auto);
    watched = csv;
    auto target = std::make_shared<Inkwell::Targets::ConsoleTarget>("csv");
    target->SetLayout(csv);
    body = target->Layout();
    header = target->Header();
    ASSERT_EQ(body.get(), csv.get());
    ASSERT_EQ(header, csv->Header());
  }
  // The body is the CSV layout itself and owns it.
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(body->Render(*event), "14:07:09.1234,Info,m");
  body.reset();
  // Releasing the last owner destroys the layout, which cuts the header's link.
  EXPECT_TRUE(watched.expired());
  // The header does not keep its layout alive; without it the header line is empty.
  EXPECT_EQ(header->Render(*event), "");

  // A header line built while the layout lived stays readable after it.
  auto csv = TimeLevelMessage(CsvQuotingMode::Auto);
  header = csv->Header();
  // Rendering while the layout lives builds and caches the line.
  EXPECT_EQ(header->Render(*event), "time,level,message");
  csv.reset();
  // The cached line survives the layout's destruction.
  EXPECT_EQ(header->Render(*event), "time,level,message");
}

}  // namespace
}  // namespace TestSupport::CsvLayoutTests
