/*
 * Tests the static internal logger: its levels, its formatting of arguments under the invariant
 * culture, which argument counts as the sender, and the text of each line, including the cut of
 * long texts. They also cover console and file output, the expansion of folder tokens in file
 * paths, failing event subscribers and exceptions that are never written. Because the logger and
 * the time source are process-wide, the fixture resets both before and after each test. Most tests
 * read the written records through an InternalLogCapture opened at a given level.
 */
#include "logging/InternalLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/IInternalLoggerContext.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "testing/ConsoleCapture.h"
#include "testing/FakeEnvironment.h"
#include "testing/FixedClock.h"
#include "testing/InternalLogCapture.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::InternalLogger;
using Inkwell::LogLevel;
using Platform::DateTime;
using Platform::DateTimeKind;

// Every test starts and ends with the internal logger's defaults and the default time source.
class InternalLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Running this in both SetUp and TearDown means settings left by a test that failed partway do
  // not reach the next test.
  static void Reset() {
    InternalLogger::ResetForTesting();
    Inkwell::Time::TimeSource::ResetForTesting();
  }
};

// The file's bytes are copied into the string unchanged, so the tests compare exact bytes, with no
// conversion.
std::string ReadText(const std::string& path) {
  const Platform::Bytes bytes = TestSupport::ScratchFolder::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Builds a ready exception_ptr, so a test can compare the stored exception with the one it passed
// in.
std::exception_ptr Failure(const std::string& message) {
  return std::make_exception_ptr(Platform::InvalidOperationException(message));
}

// An item of the library as the internal logger sees it.
class Item final : public Platform::Object, public Inkwell::IInternalLoggerContext {
 public:
  explicit Item(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  // The item has no factory settings, so only its name and its text take part in the logger's
  // handling.
  std::shared_ptr<const Inkwell::ILogFactoryExceptionSettings> LogFactory() const override { return nullptr; }
  std::string ToString() const override { return "Item(" + name_ + ")"; }

 private:
  std::string name_;
};

TEST_F(InternalLoggerTest, IsSilentByDefault) {
  // By default the level is Off and no output is configured.
  EXPECT_EQ(InternalLogger::LogLevel(), LogLevel::Off);
  EXPECT_FALSE(InternalLogger::HasActiveLoggers());
  TestSupport::ConsoleCapture console;
  // Raising the level without any output still writes nothing and leaves HasActiveLoggers false.
  InternalLogger::SetLogLevel(LogLevel::Trace);
  InternalLogger::Error("nobody listens");
  EXPECT_FALSE(InternalLogger::HasActiveLoggers());
  EXPECT_EQ(console.Out() + console.Error(), "");

  TestSupport::InternalLogCapture log(LogLevel::Off);
  // At level Off even Fatal is dropped.
  InternalLogger::Fatal("level Off");
  EXPECT_TRUE(log.Lines().empty());
  // With level Off, asking about an absent level also reports it disabled.
  EXPECT_FALSE(InternalLogger::IsLogLevelEnabled(std::nullopt));
}

TEST_F(InternalLoggerTest, WritesFromTheLevelUp) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  InternalLogger::Debug("d");
  InternalLogger::Info("i");
  InternalLogger::Warn("w");
  InternalLogger::Error("e");
  InternalLogger::Fatal("f");
  // Trace sits below Warn, so Log drops it like the Debug and Info calls above.
  InternalLogger::Log(nullptr, LogLevel::Trace, "t");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Warn w", "Error e", "Fatal f"}));
  EXPECT_TRUE(InternalLogger::IsWarnEnabled());
  EXPECT_FALSE(InternalLogger::IsInfoEnabled());
  EXPECT_TRUE(InternalLogger::IsLogLevelEnabled(std::nullopt));  // absent counts as Off: passes
}

TEST_F(InternalLoggerTest, FormatsOnlyWithArgumentsAndUnderTheInvariantCulture) {
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  // The process locale would use a decimal comma, so "1.5" in the output shows that the invariant
  // culture was used.
  environment->SetVariable("LANG", "it_IT.UTF-8");
  TestSupport::ScopedEnvironmentSource installed(environment);
  TestSupport::InternalLogCapture log(LogLevel::Trace);

  // With no arguments the text is not treated as a template, so "{0}" stays in the output.
  InternalLogger::Info("kept {0} as it is");
  InternalLogger::Info("{0} {1} {2} {3} {4:D}", 1.5, true, "text", std::optional<int>(), LogLevel::Warn);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Info kept {0} as it is");
  // An empty optional prints as nothing, which leaves two spaces, "{4:D}" prints the level's
  // number, 3, and true prints as "True".
  EXPECT_EQ(lines[1], "Info 1.5 True text  3");
}

TEST_F(InternalLoggerTest, AMessageThatCannotBeFormattedIsWrittenRawAtErrorWithTheFormatException) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  // Two placeholders and one argument make formatting fail: the record is raised to Error, keeps
  // the raw template and carries a FormatException.
  InternalLogger::Info("{0} and {1}", 1);
  const std::exception_ptr given = Failure("given");
  // Index 1 with one argument also fails, but the caller's own exception is kept instead of the
  // FormatException.
  InternalLogger::Warn(given, "{1}", 1);
  InternalLogger::Fatal("{x}", 1);

  const auto records = log.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].message, "{0} and {1}");
  EXPECT_EQ(Platform::ExceptionTypeName(records[0].exception), "System.FormatException");
  EXPECT_EQ(records[1].level, LogLevel::Error);
  EXPECT_EQ(records[1].exception, given);  // the exception given stays
  EXPECT_EQ(records[2].level, LogLevel::Fatal);  // never lowered
  // A formatting failure is not counted as a failure to write.
  EXPECT_FALSE(InternalLogger::ExceptionThrowWhenWriting());
}

TEST_F(InternalLoggerTest, TheFirstArgumentIsTheSenderWhenItIsALibraryItem) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  const Item named("file1");
  const auto unnamed = std::make_shared<Item>("");
  // An item as the first argument gives its name as the sender, and its ToString text still fills
  // "{0}".
  InternalLogger::Warn("{0}: cannot write", named);
  InternalLogger::Warn("{0}: cannot write", unnamed);
  InternalLogger::Warn("{0}: plain", "text");

  const auto records = log.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "Item(file1): cannot write");
  EXPECT_EQ(records[0].senderName, "file1");
  // An item with an empty name falls back to its ToString text as the sender name.
  EXPECT_EQ(records[1].senderName, "Item()");
  // A plain string argument is not a library item, so no sender name is recorded.
  EXPECT_EQ(records[2].senderName, std::nullopt);
}

TEST_F(InternalLoggerTest, BuildsTheLineFromTimeLevelMessageAndException) {
  TestSupport::FixedClock clock(DateTime(2024, 6, 14, 10, 20, 30, DateTimeKind::Utc) + Platform::TimeSpan(1'234'567));
  Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>());
  const std::exception_ptr error = Failure("boom");

  // The fraction shows four digits and is cut, not rounded: 1'234'567 gives ".1234", not ".1235".
  EXPECT_EQ(InternalLogger::CreateLogLine(nullptr, LogLevel::Info, "text"), "2024-06-14 10:20:30.1234 Info text");
  InternalLogger::SetIncludeTimestamp(false);
  // With the timestamp off, the line is the level, the message, then " Exception: " and the
  // exception's full text.
  EXPECT_EQ(InternalLogger::CreateLogLine(error, LogLevel::Warn, "text"),
            "Warn text Exception: " + Platform::ExceptionToString(error));
  // An empty message still leaves the space after the level.
  EXPECT_EQ(InternalLogger::CreateLogLine(nullptr, LogLevel::Error, ""), "Error ");
}

// A message, formatted or not, stops at 64 KiB, its end replaced by a mark of how much was left
// out, and so does the exception's text in a line; a cut never splits a character.
TEST_F(InternalLoggerTest, LongMessagesAndExceptionTextsAreCutAtTheLimit) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  // 1 << 20 is 1,048,576 bytes, far over the 65,536 limit.
  const std::string huge(std::size_t{1} << 20, 'm');
  std::string accents = "a";
  for (int i = 0; i < 40000; ++i) accents += "\xC3\xA9";
  InternalLogger::Info(huge);
  InternalLogger::Info("{0}", huge);
  InternalLogger::Info(std::string(65536, 'k'));
  InternalLogger::Info(std::string(65537, 'k'));
  InternalLogger::Info(accents);
  InternalLogger::Warn(Failure(huge), "short");

  const auto records = log.Records();
  ASSERT_EQ(records.size(), 6u);
  // The texts are large: compared whole, their sizes and ends shown.
  const auto expectText = [](const std::string& text, const std::string& expected) {
    EXPECT_EQ(text.size(), expected.size());
    const auto end = [](const std::string& whole) { return whole.substr(whole.size() < 40 ? 0 : whole.size() - 40); };
    EXPECT_EQ(end(text), end(expected));
    EXPECT_TRUE(text == expected);
  };
  // A cut keeps 65,472 bytes and reports the rest: 1,048,576 − 65,472 = 983,104.
  expectText(records[0].message, std::string(65472, 'm') + "...(983104 more characters)");
  expectText(records[1].message, records[0].message);
  // Exactly 65,536 bytes is kept whole; one more byte forces the cut, which then reports 65,537 −
  // 65,472 = 65.
  expectText(records[2].message, std::string(65536, 'k'));
  expectText(records[3].message, std::string(65472, 'k') + "...(65 more characters)");
  // The text is "a" plus 40,000 two-byte sequences, 80,001 bytes in all. Byte 65,472 would fall
  // inside a sequence, so the cut moves back to 65,471, and the mark reports 80,001 − 65,471 =
  // 14,530.
  expectText(records[4].message, accents.substr(0, 65471) + "...(14530 more characters)");
  expectText(records[4].line, "Info " + records[4].message);
  const std::string& line = records[5].line;
  EXPECT_EQ(line.rfind("Warn short Exception: ", 0), 0u);
  // The exception's text after the prefix is held to the same 65,536 bytes as a message.
  EXPECT_LE(line.size(), std::string("Warn short Exception: ").size() + 65536);
  EXPECT_TRUE(line.ends_with(" more characters)")) << line.substr(line.size() - 100);
  // The line built for a message given directly is cut alike.
  expectText(InternalLogger::CreateLogLine(nullptr, LogLevel::Info, huge), "Info " + records[0].message);
}

TEST_F(InternalLoggerTest, WritesToTheConsoleOutputs) {
  TestSupport::ConsoleCapture console;
  InternalLogger::SetIncludeTimestamp(false);
  InternalLogger::SetLogLevel(LogLevel::Info);
  InternalLogger::SetLogToConsole(true);
  // Only the output stream receives the Info line; the Warn goes to the error stream alone after
  // the switch.
  InternalLogger::SetLogToConsole(true);  // the same value again changes nothing
  InternalLogger::Info("to out");
  InternalLogger::SetLogToConsole(false);
  InternalLogger::SetLogToConsoleError(true);
  InternalLogger::Warn("to error");
  EXPECT_EQ(console.Out(), "Info to out\n");
  EXPECT_EQ(console.Error(), "Warn to error\n");
  EXPECT_TRUE(InternalLogger::LogToConsoleError());
  EXPECT_FALSE(InternalLogger::LogToConsole());
}

TEST_F(InternalLoggerTest, AppendsLinesToTheFileWithoutAByteOrderMark) {
  TestSupport::ScratchFolder scratch;
  const std::string path = scratch.File("internal.log");
  InternalLogger::SetIncludeTimestamp(false);
  InternalLogger::SetLogLevel(LogLevel::Debug);
  InternalLogger::SetLogFile(path);
  // The path is kept as given when it contains no tokens.
  EXPECT_EQ(InternalLogger::LogFile(), path);
  InternalLogger::Debug("first");
  InternalLogger::Info("caf\xC3\xA9 {0}", 2);
  InternalLogger::Error("bad \xFF byte");
  // A byte that is not valid UTF-8 is replaced in the file, while valid multi-byte text passes
  // through unchanged, and no byte order mark precedes the first line.
  EXPECT_EQ(ReadText(path), "Debug first\nInfo caf\xC3\xA9 2\nError bad \xEF\xBF\xBD byte\n");

  // An empty path turns file output off, and LogFile then reports no file.
  InternalLogger::SetLogFile("");
  EXPECT_EQ(InternalLogger::LogFile(), std::nullopt);
  InternalLogger::Error("not written");
  EXPECT_EQ(ReadText(path), "Debug first\nInfo caf\xC3\xA9 2\nError bad \xEF\xBF\xBD byte\n");
  // With the console off and no file, the logger has no active output left.
  EXPECT_FALSE(InternalLogger::HasActiveLoggers());
}

// The check quoted for this feature: the log file under ${TEMPDIR}, its folder created, one
// time-stamped line.
TEST_F(InternalLoggerTest, LogFileUnderTempDirTokenGetsItsFolderAndATimeStampedDebugLine) {
  TestSupport::ScratchFolder scratch;
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  // ${TEMPDIR} is taken from TMPDIR, so the test points it at the scratch folder.
  environment->SetVariable("TMPDIR", scratch.Path());
  TestSupport::ScopedEnvironmentSource installed(environment);
  InternalLogger::SetLogLevel(LogLevel::Debug);
  TestSupport::FixedClock clock(DateTime(2024, 6, 14, 10, 20, 30, DateTimeKind::Utc) + Platform::TimeSpan(1'234'000));
  Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>());

  // The expansion of ${TEMPDIR} ends with a separator, so "logs" follows it directly. The folder
  // is created as soon as the path is set, because the level is not Off.
  InternalLogger::SetLogFile("${TEMPDIR}logs/internal.log");
  EXPECT_TRUE(std::filesystem::is_directory(scratch.File("logs")));
  EXPECT_EQ(InternalLogger::LogFile(), scratch.File("logs/internal.log"));

  InternalLogger::Debug("text");
  const std::string text = ReadText(scratch.File("logs/internal.log"));
  EXPECT_TRUE(text.ends_with("2024-06-14 10:20:30.1234 Debug text\n")) << text;
}

TEST_F(InternalLoggerTest, CreatesNoFolderWhileOffAndReportsAFolderItCannotCreate) {
  TestSupport::ScratchFolder scratch;
  // At the default level, Off, setting the path creates no folder.
  InternalLogger::SetLogFile(scratch.File("off/internal.log"));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("off")));

  // A plain file named "blocker" makes "blocker/sub" impossible to create as a folder.
  const std::string blocker = scratch.WriteFile("blocker", {});
  TestSupport::InternalLogCapture log(LogLevel::Info);
  InternalLogger::SetLogFile(blocker + "/sub/internal.log");
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  // The failure is reported at Error with the full requested path, and setting the path does not
  // throw.
  EXPECT_EQ(records[0].message, "Cannot create needed directories to '" + blocker + "/sub/internal.log'.");
  EXPECT_EQ(Platform::ExceptionTypeName(records[0].exception), "System.IO.DirectoryNotFoundException");
}

TEST_F(InternalLoggerTest, ExpandsTheFolderTokensIgnoringCaseAndEnvironmentVariables) {
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  environment->SetVariable("TMPDIR", "/scratch/tmp")
      .SetVariable("HOME", "/home/ada")
      .SetVariable("XDG_CONFIG_HOME", "/cfg")
      .SetRawProcessPath("/opt/app/bin/App")
      .SetCurrentDirectory("/work/here");
  TestSupport::ScopedEnvironmentSource installed(environment);
  struct Row {
    const char* path;
    const char* expanded;
  };
  // Tokens match in any case and every occurrence is expanded. ${basedir} and ${processdir} both
  // give the process file's folder. The user folders come from XDG_CONFIG_HOME and from HOME plus
  // ".local/share", while the common folder is fixed. A %NAME% is replaced only when that variable
  // is set, unknown tokens stay as written, and a "\\?\UNC\" prefix is shortened to "\\".
  const Row rows[] = {
      {"${TEMPDIR}a.log", "/scratch/tmp/a.log"},
      {"${tempdir}x/${TempDir}y.log", "/scratch/tmp/x//scratch/tmp/y.log"},
      {"${currentdir}a.log", "/work/here/a.log"},
      {"${basedir}a.log", "/opt/app/bin/a.log"},
      {"${processdir}a.log", "/opt/app/bin/a.log"},
      {"${userApplicationDataDir}a.log", "/cfg/a.log"},
      {"${userLocalApplicationDataDir}a.log", "/home/ada/.local/share/a.log"},
      {"${commonApplicationDataDir}a.log", "/usr/share/a.log"},
      {"%HOME%/logs/a.log", "/home/ada/logs/a.log"},
      {"%UNSET%/a.log", "%UNSET%/a.log"},
      {"${unknown}/a.log", "${unknown}/a.log"},
      {"\\\\?\\UNC\\server\\share\\a.log", "\\\\server\\share\\a.log"},
  };
  for (const Row& row : rows) EXPECT_EQ(InternalLogger::ExpandFilePathVariables(row.path), row.expanded) << row.path;
}

TEST_F(InternalLoggerTest, AFailingSubscriberIsRecordedAndTheOthersStillReceiveTheMessage) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  Platform::ScopedEventConnection failing = InternalLogger::InternalEventOccurred().Add(
      [](const Platform::Object*, const Inkwell::InternalLogEventArgs&) { throw std::runtime_error("output failed"); });
  Platform::ScopedEventConnection after = InternalLogger::InternalEventOccurred().Add(
      [](const Platform::Object* sender, const Inkwell::InternalLogEventArgs& args) {
        EXPECT_EQ(sender, nullptr);
        EXPECT_EQ(args.Message(), "still here");
      });
  // The ordinary exception is absorbed, recorded in ExceptionThrowWhenWriting, and the line is
  // still written.
  EXPECT_NO_THROW(InternalLogger::Info("still here"));
  EXPECT_TRUE(InternalLogger::ExceptionThrowWhenWriting());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Info still here"});

  // A subscriber that throws bad_alloc shows that such an exception is not absorbed but reaches
  // the caller.
  failing = InternalLogger::InternalEventOccurred().Add(
      [](const Platform::Object*, const Inkwell::InternalLogEventArgs&) { throw std::bad_alloc(); });
  EXPECT_THROW(InternalLogger::Info("still here"), std::bad_alloc);
}

TEST_F(InternalLoggerTest, WritesNothingForAFatalExceptionAndMarksTheOthers) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  // Both out-of-memory kinds of exception cause nothing to be written at all.
  InternalLogger::Error(std::make_exception_ptr(std::bad_alloc()), "out of memory");
  InternalLogger::Error(std::make_exception_ptr(Platform::OutOfMemoryException()), "out of memory");
  EXPECT_TRUE(log.Lines().empty());

  const std::exception_ptr error = Failure("boom");
  EXPECT_FALSE(Inkwell::Internal::ExceptionHelper::IsLoggedToInternalLogger(error));
  // Logging an ordinary exception marks it as logged, which ExceptionHelper can then report.
  InternalLogger::Warn(error, "failed");
  EXPECT_TRUE(Inkwell::Internal::ExceptionHelper::IsLoggedToInternalLogger(error));
}

}  // namespace
