/*
 * Tests the coloured console target by having the fixture swap in a fake environment with no
 * NO_COLOR and recording writers for standard output and error. MakeTarget builds an initialised
 * target that renders only the message, using the ANSI printer unless told otherwise. Most tests
 * log through WriteAsyncLogEvent and compare the exact bytes each writer received, so every
 * expected string fixes where colour sequences, resets and line breaks fall. Other tests call the
 * word rules directly to check matching, merging and tagging, drive the system printer against a
 * pseudo-terminal or a pipe, or go through the configuration registry and a log factory.
 */
#include "logging/targets/ColoredConsoleTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "testing/ConsoleTargetFixtures.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/PseudoTerminal.h"

namespace TestSupport::ColoredConsoleTargetTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::ColoredConsoleTarget;
using Inkwell::Targets::ConsoleOutputColor;
using Inkwell::Targets::ConsoleRowHighlightingRule;
using Inkwell::Targets::ConsoleWordHighlightingRule;
using Match = ConsoleWordHighlightingRule::Match;

// Builds a word rule with the given foreground and no background change; setUp, when given,
// adjusts options such as whole words or case before the rule is shared.
std::shared_ptr<ConsoleWordHighlightingRule> WordRule(std::string text, ConsoleOutputColor foreground,
                                                       const std::function<void(ConsoleWordHighlightingRule&)>& setUp = {}) {
  auto rule = std::make_shared<ConsoleWordHighlightingRule>(std::move(text), foreground, ConsoleOutputColor::NoChange);
  if (setUp) setUp(*rule);
  return rule;
}

class ColoredConsoleTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Inkwell::Internal::RegisterLibrary();
    Platform::Console::ResetColor();  // both writers are redirected: only the recorded colours change
  }

  // A target writing "${message}" with the ANSI printer (or the system printer).
  static std::shared_ptr<ColoredConsoleTarget> MakeTarget(const std::function<void(ColoredConsoleTarget&)>& setUp = {},
                                                          bool ansi = true) {
    // The name "colors" is what the NO_COLOR and redirection tests expect to find in the internal
    // log lines.
    auto target = std::make_shared<ColoredConsoleTarget>("colors");
    target->SetLayout(Layout::FromString("${message}"));
    // Set before setUp so a test can still change the printer choice; Initialize then picks the
    // printer.
    target->SetEnableAnsiOutput(ansi);
    if (setUp) setUp(*target);
    // Initialisation makes the redirection decision, so the writers a test wants must already be
    // installed when MakeTarget runs.
    target->Initialize(nullptr);
    return target;
  }

  static void Log(ColoredConsoleTarget& target, const LogLevel& level, const std::string& message) {
    // No continuation is passed; these calls are checked only through what the writers recorded.
    target.WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(level, "Quillon.MyLog", message), nullptr));
  }

  // Without NO_COLOR, whatever the environment running the tests holds.
  std::shared_ptr<FakeEnvironment> environment_ = std::make_shared<FakeEnvironment>();
  // Members are initialised in declaration order, so environment_ exists before installed_
  // installs it; swapping the two lines would install an empty pointer.
  ScopedEnvironmentSource installed_{environment_};
  std::shared_ptr<RecordingConsoleWriter> out_ = std::make_shared<RecordingConsoleWriter>();
  std::shared_ptr<RecordingConsoleWriter> error_ = std::make_shared<RecordingConsoleWriter>();
  // Declared after both writers so they exist when the console is redirected to them, and
  // destroyed first so the redirection ends before they are released.
  ScopedConsoleWriters writers_{out_, error_};
};

TEST_F(ColoredConsoleTargetTest, AnsiRowsAreOneLineInTheRowColours) {
  const auto target = MakeTarget();
  Log(*target, LogLevel::Warn, "disk low");
  Log(*target, LogLevel::Error, "boom");
  Log(*target, LogLevel::Info, "fine");
  Log(*target, LogLevel::Warn, "one\ntwo");  // colours reset around the line break
  // Under the default row rules Warn and Error rows each get one SGR start and a reset before the
  // newline, while Info gets none. The split row is still one write: "one", reset, break, the row
  // colour again, "two", reset, then the newline.
  EXPECT_EQ(out_->Writes(), (std::vector<std::string>{
                                "\x1b[33mdisk low\x1b[0m\n",
                                "\x1b[31mboom\x1b[0m\n",
                                "fine\n",
                                "\x1b[33mone\x1b[0m\n\x1b[33mtwo\x1b[0m\n",
                            }));
}

TEST_F(ColoredConsoleTargetTest, WordRulesTagTheTextAndTheAnsiPrinterRendersTheTags) {
  const auto target = MakeTarget([](ColoredConsoleTarget& t) {
    t.SetWordHighlightingRules({WordRule("error", ConsoleOutputColor::Red)});
  });
  const auto info = LogEvents::MakeEvent(LogLevel::Info, "l", "an error here");
  // Red becomes the foreground letter M, Q leaves the background unchanged, and BEL X closes the
  // span.
  EXPECT_EQ(target->GenerateColorEscapeSequences(*info, "an error here"), "an \aMQerror\aX here");
  Log(*target, LogLevel::Info, "an error here");
  Log(*target, LogLevel::Info, "nothing to see");
  // The ANSI printer turns the tags into an SGR start and a reset, and the tagged row gets one
  // more reset before its newline. The second message matches nothing and holds no BEL, so it is
  // written unchanged.
  EXPECT_EQ(out_->Writes(), (std::vector<std::string>{"an \x1b[91merror\x1b[0m here\x1b[0m\n", "nothing to see\n"}));
}

TEST_F(ColoredConsoleTargetTest, LaterWordRulesNeverCutIntoEarlierTags) {
  const auto target = MakeTarget([](ColoredConsoleTarget& t) {
    t.SetWordHighlightingRules({WordRule("error", ConsoleOutputColor::Red), WordRule("X", ConsoleOutputColor::Green),
                                WordRule("MQ", ConsoleOutputColor::Blue), WordRule("\a", ConsoleOutputColor::Blue)});
  });
  const auto info = LogEvents::MakeEvent(LogLevel::Info, "l", "");
  // "error" is tagged first. "X" then matches only the literal X at index 0, not the X closing the
  // tag, and gets K Q. "MQ" finds nothing outside the tags, the BEL rule leaves tag bells alone,
  // and the literal BEL is doubled.
  EXPECT_EQ(target->GenerateColorEscapeSequences(*info, "X error\a"), "\aKQX\aX \aMQerror\aX\a\a");
  Log(*target, LogLevel::Info, "X error\a");
  // The doubled BEL comes out as a single BEL and each tag becomes an SGR start or reset.
  EXPECT_EQ(out_->Text(), "\x1b[92mX\x1b[0m \x1b[91merror\x1b[0m\a\x1b[0m\n");
}

TEST_F(ColoredConsoleTargetTest, ALiteralBelIsWrittenOnce) {
  struct Case {
    std::vector<std::shared_ptr<ConsoleWordHighlightingRule>> words;
    const LogLevel* level;
    std::string written;
  };
  // Only the first case stays untagged. With no word rules the text passes through, but once any
  // word rule is set the literal BEL forces tagging even when nothing matches ("zzz"), and the
  // tagged row ends with an extra reset.
  const std::vector<Case> cases = {
      {{}, &LogLevel::Info, "ring\abell\n"},
      {{}, &LogLevel::Warn, "\x1b[33mring\abell\x1b[0m\n"},
      {{WordRule("bell", ConsoleOutputColor::Red)}, &LogLevel::Info, "ring\a\x1b[91mbell\x1b[0m\x1b[0m\n"},
      {{WordRule("zzz", ConsoleOutputColor::Red)}, &LogLevel::Info, "ring\abell\x1b[0m\n"},
  };
  for (const Case& c : cases) {
    auto out = std::make_shared<RecordingConsoleWriter>();
    // A fresh writer and target for each case keep the outputs apart; the error writer slot is
    // given null because only standard output is used.
    ScopedConsoleWriters writers(out, nullptr);
    const auto target = MakeTarget([&](ColoredConsoleTarget& t) { t.SetWordHighlightingRules(c.words); });
    Log(*target, *c.level, "ring\abell");
    EXPECT_EQ(out->Text(), c.written);
  }
}

TEST_F(ColoredConsoleTargetTest, WordMatchesFollowTheWholeWordAndCaseOptions) {
  struct Case {
    std::string needle;
    bool wholeWords;
    bool ignoreCase;
    std::string message;
    std::optional<std::vector<Match>> matches;
  };
  // A Match is {index, length} in bytes: "err" in "an error here" is {3, 3}, and with whole words
  // it fails because "ror" follows.
  const std::vector<Case> cases = {
      {"err", false, false, "an error here", std::vector<Match>{{3, 3}}},
      {"err", true, false, "an error here", std::nullopt},
      {"err", true, false, "err: at start", std::vector<Match>{{0, 3}}},
      // A needle ending in punctuation matches before a space and highlights only its word...
      {"error:", true, false, "an error: x", std::vector<Match>{{3, 5}}},
      // ... but not when a letter follows the colon.
      {"error:", true, false, "an error:x", std::nullopt},
      {"::", true, false, "a::b", std::vector<Match>{{1, 2}}},
      {"ERROR", false, true, "an Error and an error", std::vector<Match>{{3, 5}, {16, 5}}},
      {"ERROR", false, false, "an Error", std::nullopt},
      // Case-blind matches count characters: "ſ" (two bytes) is an "s".
      {"s", false, true, "aſb", std::vector<Match>{{1, 2}}},
      {"é", false, true, "CAFÉ", std::vector<Match>{{3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle + " in " + c.message);
    const auto rule = WordRule(c.needle, ConsoleOutputColor::Red, [&](ConsoleWordHighlightingRule& r) {
      r.SetWholeWords(c.wholeWords);
      r.SetIgnoreCase(c.ignoreCase);
    });
    // An absent result (nullopt) means no match at all, which is different from an empty list.
    EXPECT_EQ(rule->GetWordsForHighlighting(c.message), c.matches);
  }
}

TEST_F(ColoredConsoleTargetTest, WordListsMergeOverlappingMatches) {
  ConsoleWordHighlightingRule rule;
  // A default-made rule with neither text nor words matches nothing.
  EXPECT_EQ(rule.GetWordsForHighlighting("anything"), std::nullopt);
  // The empty entry adds no match.
  rule.SetWords({"error", "", "err", "or h", "here"});
  // "err" lies in "error"; "or h" overlaps "error" and reaches into "here"; all become one span.
  EXPECT_EQ(rule.GetWordsForHighlighting("an error here, error"),
            (std::vector<Match>{{3, 10}, {15, 5}}));

  // MergeWordMatches puts one match into a sorted list. In the third case {2, 5} ends at 7,
  // overlapping {0, 3} and {6, 2}, so all three become 0 to 8, which is {0, 8}.
  const std::vector<std::pair<std::vector<Match>, std::vector<Match>>> merges = {
      {{{0, 2}, {2, 2}}, {{0, 2}, {2, 2}}},          // touching spans stay apart
      {{{5, 2}, {0, 2}}, {{0, 2}, {5, 2}}},          // kept sorted
      {{{0, 3}, {6, 2}, {2, 5}}, {{0, 8}}},          // one span absorbs the spans it reaches
      {{{4, 2}, {0, 10}}, {{0, 10}}},
  };
  for (const auto& [added, merged] : merges) {
    std::vector<Match> matches;
    for (const Match& match : added) ConsoleWordHighlightingRule::MergeWordMatches(matches, match);
    EXPECT_EQ(matches, merged);
  }
}

TEST_F(ColoredConsoleTargetTest, WordRulesOnALongMessageFinish) {
  // 1 MB of "a b ": half a million matches. Each match must cost the same whatever the message
  // length; a search that starts over for every match takes hours here. The wait is bounded, so a
  // return of that fault fails the test instead of hanging it.
  std::string text;
  // 250000 copies of four bytes make 1000000 bytes, with the last "a" at 999996 and the last "b"
  // at 999998.
  for (int i = 0; i < 250000; ++i) text += "a b ";
  const auto message = std::make_shared<const std::string>(std::move(text));
  struct Case {
    std::string label;
    std::shared_ptr<ConsoleWordHighlightingRule> rule;
    std::size_t matches;
    Match last;
  };
  auto words = std::make_shared<ConsoleWordHighlightingRule>();
  words->SetWords({"b", "a"});
  auto blindWords = std::make_shared<ConsoleWordHighlightingRule>();
  blindWords->SetWords({"B", "a", "A B"});
  blindWords->SetIgnoreCase(true);
  blindWords->SetWholeWords(true);
  // A case-blind "A" matches each "a" (250000 matches). The list matches every "a" and "b"
  // (500000). "A B" spans 999996 to 999998, so the last match is {999996, 3}.
  const std::vector<Case> cases{
      {"ignore case", WordRule("A", ConsoleOutputColor::Red, [](auto& r) { r.SetIgnoreCase(true); }), 250000,
       Match{999996, 1}},
      {"word list", words, 500000, Match{999998, 1}},
      // "A B" covers each pair, and the pair's "a" and "b" merge into it.
      {"case-blind whole words", blindWords, 250000, Match{999996, 3}},
  };
  for (const Case& c : cases) {
    auto result = std::make_shared<std::promise<std::optional<std::vector<Match>>>>();
    std::future<std::optional<std::vector<Match>>> found = result->get_future();
    // The lambda holds the rule, message and promise by shared pointer, so a detached worker still
    // owns everything it touches.
    std::thread worker([rule = c.rule, message, result] { result->set_value(rule->GetWordsForHighlighting(*message)); });
    if (found.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      worker.detach();  // it owns what it reads; the process ends it
      ADD_FAILURE() << c.label << ": no result after 60 s";
      continue;
    }
    // Joined only once the result is ready, so the join cannot block.
    worker.join();
    const std::optional<std::vector<Match>> matches = found.get();
    ASSERT_TRUE(matches.has_value()) << c.label;
    EXPECT_EQ(matches->size(), c.matches) << c.label;
    // Each match must end at or before the start of the next one: sorted and not overlapping.
    for (std::size_t i = 1; i < matches->size(); ++i) {
      ASSERT_LE((*matches)[i - 1].index + (*matches)[i - 1].length, (*matches)[i].index) << c.label << " at " << i;
    }
    EXPECT_EQ(matches->back(), c.last) << c.label;
  }
}

TEST_F(ColoredConsoleTargetTest, RowRulesComeBeforeTheDefaultsWhichCanBeTurnedOff) {
  // The user row rule gives foreground Green and background DarkBlue to messages starting with
  // "x".
  const auto rule = std::make_shared<ConsoleRowHighlightingRule>(
      Inkwell::Conditions::ConditionParser::ParseExpression("starts-with(message, 'x')"), ConsoleOutputColor::Green,
      ConsoleOutputColor::DarkBlue);
  const auto target = MakeTarget([&](ColoredConsoleTarget& t) { t.SetRowHighlightingRules({rule}); });
  // "x marks" is an Error event but takes the user rule, because user rules are checked before the
  // defaults; "plain error" falls through to the default Error colour.
  Log(*target, LogLevel::Error, "x marks");
  Log(*target, LogLevel::Error, "plain error");
  // With the defaults off and no user rule, an Error row is written plain.
  const auto noDefaults = MakeTarget([](ColoredConsoleTarget& t) { t.SetUseDefaultRowHighlightingRules(false); });
  Log(*noDefaults, LogLevel::Error, "uncoloured");
  EXPECT_EQ(out_->Writes(), (std::vector<std::string>{"\x1b[92m\x1b[44mx marks\x1b[0m\n",
                                                       "\x1b[31mplain error\x1b[0m\n", "uncoloured\n"}));
}

TEST_F(ColoredConsoleTargetTest, NoColorInTheEnvironmentTurnsColoursOff) {
  struct Case {
    std::optional<std::string> value;
    bool colours;
  };
  // " true " counts after trimming and "True" after upper-casing; "0", "yes" and an unset variable
  // leave colours on.
  const std::vector<Case> cases = {
      {" true ", false}, {"True", false}, {"1", false}, {"0", true}, {"yes", true}, {std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    auto environment = std::make_shared<FakeEnvironment>();
    if (c.value) environment->SetVariable("NO_COLOR", *c.value);
    // Installed before MakeTarget because the NoColor default is read when the target is made.
    ScopedEnvironmentSource installed(environment);
    InternalLogCapture log(LogLevel::Info);
    auto out = std::make_shared<RecordingConsoleWriter>();
    ScopedConsoleWriters writers(out, nullptr);
    const auto target = MakeTarget();
    Log(*target, LogLevel::Warn, "disk low");
    EXPECT_EQ(out->Text(), c.colours ? "\x1b[33mdisk low\x1b[0m\n" : "disk low\n");
    // The info message is logged only in the cases where colours were turned off.
    EXPECT_EQ(log.Contains("Info ColoredConsoleTarget(Name=colors): Environment with NO_COLOR, so colors are "
                           "disabled. Set NoColor=false to skip detection."),
              !c.colours);
  }
}

TEST_F(ColoredConsoleTargetTest, RedirectedOutputIsWrittenWithoutColours) {
  for (const bool redirected : {true, false}) {
    SCOPED_TRACE(redirected);
    InternalLogCapture log(LogLevel::Info);
    // The recording writer reports itself redirected or not; DetectOutputRedirected is switched on
    // only in this test.
    auto out = std::make_shared<RecordingConsoleWriter>(redirected);
    ScopedConsoleWriters writers(out, nullptr);
    const auto target = MakeTarget([](ColoredConsoleTarget& t) { t.SetDetectOutputRedirected(true); });
    Log(*target, LogLevel::Warn, "disk low");
    EXPECT_EQ(out->Text(), redirected ? "disk low\n" : "\x1b[33mdisk low\x1b[0m\n");
    EXPECT_EQ(log.Contains("Info ColoredConsoleTarget(Name=colors): Console output is redirected so no colors. Set "
                           "DetectOutputRedirected=false to skip detection."),
              redirected);
    EXPECT_FALSE(target->AutoFlush());  // the console writers write through
  }
}

TEST_F(ColoredConsoleTargetTest, SystemPrinterColoursATerminalAndRestoresItsColours) {
  PseudoTerminal terminal;
  // Skipped, not failed, where no pseudo-terminal can be opened.
  if (!terminal.Valid()) GTEST_SKIP() << "no pseudo-terminal";
  // The writer uses the terminal end of the pseudo-terminal, so the system printer writes to a
  // real terminal.
  auto screen = std::make_shared<Platform::DescriptorWriter>(terminal.TerminalDescriptor());
  ScopedConsoleWriters writers(screen, nullptr);
  const auto target = MakeTarget(
      [](ColoredConsoleTarget& t) { t.SetWordHighlightingRules({WordRule("error", ConsoleOutputColor::Red)}); },
      false);
  Log(*target, LogLevel::Error, "boom");
  // Unlike the ANSI output, the system printer writes the newline first and restores the
  // foreground after it.
  EXPECT_EQ(terminal.ReadAvailable(), "\x1b[91mboom\n\x1b[39m");
  Log(*target, LogLevel::Info, "an error here");
  // The word span switches to the word colour and back to the row foreground, and a background
  // reset follows the foreground reset.
  EXPECT_EQ(terminal.ReadAvailable(), "\x1b[97man \x1b[91merror\x1b[97m here\n\x1b[39m\x1b[49m");
  Log(*target, LogLevel::Debug, "a\nb");
  // At the inner break the foreground is reset before the newline and set again after it.
  EXPECT_EQ(terminal.ReadAvailable(), "\x1b[37ma\x1b[39m\n\x1b[37mb\n\x1b[39m\x1b[49m");
  // After the rows, the console's own foreground is back at its default.
  EXPECT_EQ(Platform::Console::ForegroundColor(), Platform::ConsoleColor::Default);
}

TEST_F(ColoredConsoleTargetTest, SystemPrinterWritesPlainLinesToAPipe) {
  int pipe[2];
  // pipe2 with O_CLOEXEC is a Linux call; the pipe stands in for redirected output with no
  // terminal behind it.
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ScopedConsoleWriters writers(std::make_shared<Platform::DescriptorWriter>(pipe[1]), nullptr);
  const auto target = MakeTarget(
      [](ColoredConsoleTarget& t) { t.SetWordHighlightingRules({WordRule("error", ConsoleOutputColor::Red)}); },
      false);
  Log(*target, LogLevel::Error, "boom");
  Log(*target, LogLevel::Info, "an error here");
  ::close(pipe[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  // No colour bytes or word tags reach the pipe, even though DetectOutputRedirected is left off.
  EXPECT_EQ(text, "boom\nan error here\n");
}

TEST_F(ColoredConsoleTargetTest, RaceFailuresPauseTheTarget) {
  InternalLogCapture log(LogLevel::Warn);
  const auto target = MakeTarget();
  // The next write throws IndexOutOfRangeException, one of the race kinds that pause the target.
  out_->FailWith([] { throw Platform::IndexOutOfRangeException(); });
  ContinuationCounter counter(1);
  target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Warn, "l", "x"), counter.Continuation(0)));
  // The continuation runs once with no error, so the failure is not passed on to the caller.
  EXPECT_EQ(counter.Calls(0), 1);
  EXPECT_EQ(counter.Error(0), nullptr);
  EXPECT_TRUE(target->PauseLogging());
  EXPECT_TRUE(log.Contains("System.IndexOutOfRangeException has been thrown"));
  // Clearing the failure does not resume logging: the paused target drops "y", and the failed
  // write was never recorded either.
  out_->FailWith(nullptr);
  Log(*target, LogLevel::Warn, "y");
  EXPECT_TRUE(out_->Writes().empty());
}

TEST_F(ColoredConsoleTargetTest, HeaderFooterAndStdErr) {
  const auto target = MakeTarget([](ColoredConsoleTarget& t) {
    t.SetHeader(Layout::FromString("head"));
    t.SetFooter(Layout::FromString("foot"));
    // Stores a fixed StdErr, which ErrorStream then reads back as true.
    t.SetErrorStream(true);
  });
  EXPECT_TRUE(target->ErrorStream());
  Log(*target, LogLevel::Warn, "w");
  // Close writes the footer.
  target->Close();
  // Header and footer are plain lines, only the event row is coloured, and everything goes to the
  // error writer.
  EXPECT_EQ(error_->Text(), "head\n\x1b[33mw\x1b[0m\nfoot\n");
  EXPECT_TRUE(out_->Writes().empty());
}

TEST_F(ColoredConsoleTargetTest, IsMadeByItsNameWithRulesSetFromText) {
  Inkwell::Config::ConfigurationItemFactory& registry = Inkwell::Config::ConfigurationItemFactory::Default();
  // The target is created through the factory by its registered name, as configuration would do
  // it.
  const auto target = Inkwell::Config::FactoryExtensions::CreateInstanceAs<ColoredConsoleTarget>(registry.TargetFactory(),
                                                                                                 "ColoredConsole");
  ASSERT_NE(target, nullptr);
  // Looks up each property by its configuration name and sets it from text. An ASSERT inside the
  // lambda leaves only the lambda, so the caller carries on.
  const auto set = [&](Platform::Object& item, std::string_view name, std::string_view text) {
    const Platform::PropertyDescriptor* property = Inkwell::Config::PropertyHelper::TryGetPropertyInfo(registry, item, name);
    ASSERT_NE(property, nullptr) << name;
    Inkwell::Config::PropertyHelper::SetPropertyFromString(item, *property, text, registry);
  };
  auto word = std::make_shared<ConsoleWordHighlightingRule>();
  set(*word, "words", "disk,low");
  set(*word, "foregroundColor", "Cyan");
  set(*word, "condition", "level == LogLevel.Warn");
  auto row = std::make_shared<ConsoleRowHighlightingRule>();
  set(*row, "backgroundColor", "DarkGray");
  set(*target, "layout", "${message}");
  set(*target, "enableAnsiOutput", "true");
  set(*target, "useDefaultRowHighlightingRules", "false");
  target->SetWordHighlightingRules({word});
  target->SetRowHighlightingRules({row});
  // No name has been set yet, hence "[unnamed]".
  EXPECT_EQ(target->ToString(), "ColoredConsoleTarget([unnamed])");
  target->Initialize(nullptr);
  Log(*target, LogLevel::Warn, "disk low");
  Log(*target, LogLevel::Info, "disk");
  target->Close();
  // The DarkGray background opens each row. Every word span starts in cyan and ends with a reset,
  // after which the row background is set again. The Info row fails the word condition and gets
  // only the background.
  EXPECT_EQ(out_->Writes(),
            (std::vector<std::string>{"\x1b[100m\x1b[96mdisk\x1b[0m\x1b[100m \x1b[96mlow\x1b[0m\x1b[100m\x1b[0m\n",
                                      "\x1b[100mdisk\x1b[0m\n"}));
}

TEST_F(ColoredConsoleTargetTest, WritesThroughALoggerConfiguredInCode) {
  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto target = std::make_shared<ColoredConsoleTarget>("colors");
  target->SetLayout(Layout::FromString("${level}|${message}"));
  target->SetEnableAnsiOutput(true);
  // Events of the logger "true" go to the error stream.
  target->SetStdErr(std::make_shared<Inkwell::Layouts::TypedLayout<bool>>(Layout::FromString("${logger}")));
  target->SetWordHighlightingRules({WordRule("low", ConsoleOutputColor::Red)});
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
  // Sends Info through Fatal events from every logger to the target.
  configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
  factory->SetConfiguration(configuration);
  factory->GetLogger("false")->Info("disk low");
  factory->GetLogger("true")->Error("gone");
  // Dispose closes the configuration and its target before the writers are checked.
  factory->Dispose();
  // The Info row has no row colour but its word "low" is tagged, so a closing reset precedes the
  // newline.
  EXPECT_EQ(out_->Text(), "Info|disk \x1b[91mlow\x1b[0m\x1b[0m\n");
  // The Error row goes to the error writer in the default Error colour, with no word match.
  EXPECT_EQ(error_->Text(), "\x1b[31mError|gone\x1b[0m\n");
}

}  // namespace
}  // namespace TestSupport::ColoredConsoleTargetTests
