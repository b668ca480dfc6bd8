/*
 * Tests the file log target against a scratch folder: option defaults and setters, path cleaning,
 * grouped and batched writes, byte-order marks and headers, lock retries, recovery from failed
 * writes, the appender kinds, and the open-file cache with its monitor timer. Most tests build a
 * target with MakeTarget or by hand, set options before Initialize, write through Log or
 * WriteAsyncLogEvents, and read the file back. SetUp registers the library and installs an
 * accurate UTC time source, and TearDown resets it. Fault tests use a FailingFileSystem in scope,
 * real flock locks, /dev/full, or a child process with a file-size limit. The cache tests add a
 * fixed clock, a fixed tick count and a manual timer factory, so the monitor timer fires only when
 * a test advances it.
 */
#include "logging/targets/FileTarget.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "logging/InkwellRuntimeException.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileAppenders.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "testing/FailingFileSystem.h"
#include "testing/FixedClock.h"
#include "testing/FixedTickCount.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ScratchFolder.h"

namespace TestSupport::FileTargetTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::FileArchivePeriod;
using Inkwell::Targets::FileTarget;
using testing::HasSubstr;

// Copies the bytes one for one into a string, with no decoding, so expectations can compare raw
// file contents, byte-order marks included.
std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class FileTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes first so that the factory lookups by name, such as "File", find the
    // target.
    Inkwell::Internal::RegisterLibrary();
    Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>());
  }
  // Resetting here keeps one test's time source from leaking into the next.
  void TearDown() override { Inkwell::Time::TimeSource::ResetForTesting(); }

  // A target writing "${message}" to fileName (a path in the scratch folder unless absolute).
  std::shared_ptr<FileTarget> MakeTarget(const std::string& fileName, const std::function<void(FileTarget&)>& setUp = {}) {
    // The name "logfile" shows up in internal log lines, for example "FileTarget(Name=logfile):
    // ...". setUp runs before Initialize, so options set there are in force when the target
    // initialises.
    auto target = std::make_shared<FileTarget>("logfile");
    target->SetFileName(Layout::FromString(fileName.starts_with("/") ? fileName : folder_.File(fileName)));
    target->SetLayout(Layout::FromString("${message}"));
    if (setUp) setUp(*target);
    target->Initialize(nullptr);
    return target;
  }

  // Writes one event and returns what its continuation received.
  static std::exception_ptr Log(FileTarget& target, const std::string& message, const std::string& logger = "Quillon.MyLog") {
    // The continuation has to run before WriteAsyncLogEvent returns, which the check on called
    // enforces. A null result means the write succeeded.
    std::exception_ptr received;
    bool called = false;
    target.WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, logger, message),
                                                [&](const std::exception_ptr& error) {
                                                  received = error;
                                                  called = true;
                                                }));
    EXPECT_TRUE(called);
    return received;
  }

  std::string Read(const std::string& name) const { return Text(ScratchFolder::ReadFile(folder_.File(name))); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder_.File(name)); }

  ScratchFolder folder_;
};

// Rethrows the error and reports whether it is an E or derived from one. A null pointer, or an
// exception of any other type, gives false.
template <typename E>
bool Holds(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

// ---- Options ------------------------------------------------------------------------------------

TEST_F(FileTargetTest, OptionsHaveTheirDefaultsAndSetterRules) {
  // A default-constructed target, never initialised, so these values are the defaults before any
  // configuration.
  FileTarget target;
  EXPECT_EQ(target.FileName(), Layout::Empty());
  EXPECT_TRUE(target.CreateDirs());
  EXPECT_TRUE(target.KeepFileOpen());
  EXPECT_TRUE(target.AutoFlush());
  EXPECT_TRUE(target.EnableFileDelete());
  EXPECT_EQ(target.OpenFileCacheSize(), 5);
  EXPECT_EQ(target.BufferSize(), 32768);
  EXPECT_EQ(target.MaxArchiveFiles(), -1);
  EXPECT_EQ(target.ArchiveEvery(), FileArchivePeriod::None);
  EXPECT_EQ(target.LineEnding().NewLineText(), "\n");
  EXPECT_EQ(target.Encoding()->CodePage(), 65001);
  EXPECT_FALSE(target.WriteBom());

  // Negative values are clamped to 0 and are not kept as given.
  target.SetArchiveAboveSize(-5);
  target.SetMaxArchiveDays(-1);
  EXPECT_EQ(target.ArchiveAboveSize(), 0);
  EXPECT_EQ(target.MaxArchiveDays(), 0);

  // A UTF-16 or UTF-32 encoding turns an unset WriteBom on, once.
  target.SetEncoding(Platform::Encoding::GetEncoding(1200));
  // The encoding change turned on the unset WriteBom. It stays on when the encoding goes back to
  // UTF-8, because it is now set.
  EXPECT_TRUE(target.WriteBom());
  target.SetEncoding(Platform::Encoding::UTF8());
  EXPECT_TRUE(target.WriteBom());
  FileTarget chosen;
  // Setting WriteBom explicitly before the encoding change keeps the encoding from overriding it.
  chosen.SetWriteBom(false);
  chosen.SetEncoding(Platform::Encoding::GetEncoding(12000));
  EXPECT_FALSE(chosen.WriteBom());
}

TEST_F(FileTargetTest, IsMadeByItsNameAndSetFromText) {
  // Goes through the same path as configuration text: a factory lookup by the name "File", then
  // string-to-property conversion through PropertyHelper, so the property names and the parsing of
  // values such as "CRLF" and "Day" are under test.
  Inkwell::Config::ConfigurationItemFactory& registry = Inkwell::Config::ConfigurationItemFactory::Default();
  const auto target =
      Inkwell::Config::FactoryExtensions::CreateInstanceAs<FileTarget>(registry.TargetFactory(), "File");
  ASSERT_NE(target, nullptr);
  const auto set = [&](std::string_view name, std::string_view text) {
    const Platform::PropertyDescriptor* property = Inkwell::Config::PropertyHelper::TryGetPropertyInfo(registry, *target, name);
    ASSERT_NE(property, nullptr) << name;
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*target, *property, text, registry);
  };
  set("fileName", "${basedir}/Quillon_log.txt");
  set("archiveAboveSize", "99999");
  set("archiveEvery", "Day");
  set("maxArchiveFiles", "3");
  set("lineEnding", "CRLF");
  set("encoding", "utf-16");
  set("keepFileOpen", "false");
  EXPECT_EQ(target->ArchiveAboveSize(), 99999);
  EXPECT_EQ(target->ArchiveEvery(), FileArchivePeriod::Day);
  EXPECT_EQ(target->MaxArchiveFiles(), 3);
  EXPECT_EQ(target->LineEnding().NewLineText(), "\r\n");
  // Setting "utf-16" by text also switches WriteBom on.
  EXPECT_TRUE(target->WriteBom());
  EXPECT_FALSE(target->KeepFileOpen());
  // The target was made without a name, so ToString shows "[unnamed]".
  EXPECT_EQ(target->ToString(), "FileTarget([unnamed])");
}

TEST_F(FileTargetTest, InitialisationNeedsAFileName) {
  FileTarget target;
  // Initialize stores its failure and does not throw. The message is read back from
  // InitializeException.
  target.Initialize(nullptr);
  ASSERT_NE(target.InitializeException(), nullptr);
  try {
    std::rethrow_exception(target.InitializeException());
  } catch (const Platform::Exception& failure) {
    EXPECT_EQ(failure.Message(), "FileTarget FileName-property must be assigned. FileName is needed for file writing.");
  }
  // Writes to a target whose initialisation failed reach their continuation as an
  // InkwellRuntimeException, not a crash.
  EXPECT_TRUE(Holds<Inkwell::InkwellRuntimeException>(Log(target, "lost")));
}

// ---- Paths --------------------------------------------------------------------------------------

TEST_F(FileTargetTest, CleansFullPaths) {
  const std::string base = Platform::Environment::BaseDirectory();
  // The explicit length keeps the embedded NUL. A plain literal would stop at it.
  const std::string nul("a\0b.txt", 7);
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/var/log/app.txt", "/var/log/app.txt"},
      {"/var/log/../log/./app.txt", "/var/log/app.txt"},
      {"/var/log/" + nul, "/var/log/a_b.txt"},
      {"/var/log/a:b\\c.txt", "/var/log/a:b\\c.txt"},
      {"logs/app.txt", Platform::FileSystemAccess::FullPath(base + "logs/app.txt")},
  };
  // In these cases ".." and "." are collapsed, a NUL in the file name becomes "_", ':' and '\' are
  // kept as ordinary characters, and a relative path is resolved under the base directory.
  for (const Case& c : cases) EXPECT_EQ(FileTarget::CleanFullFilePath(c.path), c.expected) << c.path;
  // A NUL in a folder name is not replaced: cleaning throws ArgumentException.
  EXPECT_THROW(FileTarget::CleanFullFilePath(std::string("/var/l\0g/app.txt", 16)), Platform::ArgumentException);
}

TEST_F(FileTargetTest, NulInTheNameBecomesAnUnderscoreAndInTheFolderFailsTheWrite) {
  auto good = std::make_shared<FileTarget>();
  // FromLiteral takes the NUL as text, with no layout parsing. The write goes to "a_b.txt".
  good->SetFileName(Layout::FromLiteral(folder_.File(std::string("a\0b.txt", 7))));
  good->SetLayout(Layout::FromString("${message}"));
  good->Initialize(nullptr);
  EXPECT_EQ(Log(*good, "x"), nullptr);
  EXPECT_EQ(Read("a_b.txt"), "x\n");

  InternalLogCapture log(LogLevel::Error);
  auto bad = std::make_shared<FileTarget>();
  // Here the NUL is in the folder part, so the write fails and the error is also logged at Error
  // level.
  bad->SetFileName(Layout::FromLiteral(folder_.Path() + std::string("/s\0b/c.txt", 10)));
  bad->Initialize(nullptr);
  const std::exception_ptr error = Log(*bad, "x");
  EXPECT_TRUE(Holds<Platform::ArgumentException>(error));
  EXPECT_TRUE(log.Contains("Failed writing to FileName"));
}

// ---- Writing ------------------------------------------------------------------------------------

TEST_F(FileTargetTest, ListWriteGroupsByFileNameInOneWriteEach) {
  auto target = std::make_shared<FileTarget>();
  // "${logger}" picks the file per event, so loggers A, B and A give two files.
  target->SetFileName(Layout::FromString(folder_.Path() + "/${logger}.txt"));
  target->SetLayout(Layout::FromString("${message}"));
  target->Initialize(nullptr);
  // Only exists so that files.Calls can count the write calls the target makes while it is in
  // scope.
  FailingFileSystem files;
  // Each slot starts as a "not called" exception, so a continuation that never runs makes the null
  // checks below fail.
  std::vector<std::exception_ptr> results(3, std::make_exception_ptr(std::runtime_error("not called")));
  std::vector<AsyncLogEventInfo> events;
  const char* loggers[] = {"A", "B", "A"};
  for (int i = 0; i < 3; ++i) {
    events.emplace_back(LogEvents::MakeEvent(LogLevel::Info, loggers[i], "m" + std::to_string(i)),
                        [&results, i](const std::exception_ptr& error) { results[i] = error; });
  }
  target->WriteAsyncLogEvents(events);
  EXPECT_EQ(Read("A.txt"), "m0\nm2\n");
  EXPECT_EQ(Read("B.txt"), "m1\n");
  // Two write calls for three events: A's two messages, "m0\n" and "m2\n", are concatenated into
  // one write and keep their order.
  EXPECT_EQ(files.Calls(FileCall::Write), 2);
  EXPECT_EQ(results[0], nullptr);
  EXPECT_EQ(results[1], nullptr);
  EXPECT_EQ(results[2], nullptr);
}

TEST_F(FileTargetTest, AnEmptyFileNameFailsOnlyItsGroup) {
  auto target = std::make_shared<FileTarget>();
  // An event from logger "" renders an empty file name.
  target->SetFileName(Layout::FromString("${logger}"));
  target->SetLayout(Layout::FromString("${message}"));
  target->Initialize(nullptr);
  InternalLogCapture log(LogLevel::Warn);
  std::vector<std::exception_ptr> results(3);
  std::vector<AsyncLogEventInfo> events;
  const std::string loggers[] = {"", folder_.File("ok.txt"), ""};
  for (int i = 0; i < 3; ++i) {
    events.emplace_back(LogEvents::MakeEvent(LogLevel::Info, loggers[i], "m" + std::to_string(i)),
                        [&results, i](const std::exception_ptr& error) { results[i] = error; });
  }
  target->WriteAsyncLogEvents(events);
  // Both empty-name events fail, and the one with a real name still writes.
  EXPECT_TRUE(Holds<Platform::ArgumentException>(results[0]));
  EXPECT_EQ(results[1], nullptr);
  EXPECT_TRUE(Holds<Platform::ArgumentException>(results[2]));
  EXPECT_EQ(Read("ok.txt"), "m1\n");
  const auto lines = log.Lines();
  // The two empty-name events form one group, so the warning is logged once, not once per event.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("FileName Layout returned empty string") != std::string::npos; }),
            1);
  // A single write with an empty name fails the same way.
  EXPECT_TRUE(Holds<Platform::ArgumentException>(Log(*target, "x", "")));
}

TEST_F(FileTargetTest, BatchesAreCutAfterTheEventThatPassesTheLimit) {
  // Each event is 1000 bytes. After 10 events the batch holds exactly 10,000 bytes, which does not
  // pass the limit. The 11th brings it to 11,000 and cuts it. So 25 events make batches of 11, 11
  // and 3.
  auto target = MakeTarget("batch.txt", [](FileTarget& t) { t.SetBufferSize(100); });  // limit 10,000 bytes
  FailingFileSystem files;
  const std::string message(999, 'x');  // 1000 bytes with "\n"
  std::vector<AsyncLogEventInfo> events;
  int completed = 0;
  for (int i = 0; i < 25; ++i) {
    events.emplace_back(LogEvents::MakeEvent(LogLevel::Info, "L", message), [&](const std::exception_ptr& error) {
      EXPECT_EQ(error, nullptr);
      ++completed;
    });
  }
  target->WriteAsyncLogEvents(events);
  EXPECT_EQ(completed, 25);
  EXPECT_EQ(files.Calls(FileCall::Write), 3);  // 11 + 11 + 3 events
  // All 25,000 bytes arrive despite the split.
  EXPECT_EQ(Read("batch.txt").size(), 25000u);
}

TEST_F(FileTargetTest, ByteOrderMarkAndHeaderRules) {
  enum class Existing { None, Empty, Text };
  struct Case {
    const char* name;
    Existing existing;
    bool writeBom;
    bool headerWhenNotEmpty;
    bool replace;
    std::string expected;
  };
  // The UTF-8 byte-order mark that the default encoding writes when WriteBom is on.
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"new file", Existing::None, true, false, false, bom + "H\nm\n"},
      {"empty file", Existing::Empty, true, false, false, bom + "H\nm\n"},
      {"non-empty file", Existing::Text, true, false, false, "old\nm\n"},
      {"non-empty, header wanted", Existing::Text, true, true, false, "old\nH\nm\n"},
      {"no BOM wanted", Existing::None, false, false, false, "H\nm\n"},
      {"no BOM, non-empty", Existing::Text, false, false, false, "old\nm\n"},
      {"replace", Existing::Text, true, false, true, bom + "H\nm\n"},
  };
  // The table's rule: the BOM and header are written when the file is new, empty or replaced on
  // each write. A non-empty file gets neither, unless WriteHeaderWhenInitialFileNotEmpty adds the
  // header, still without a BOM.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.File("bom.txt");
    // Each case starts from a known state: no file, an empty file, or "old\n".
    std::filesystem::remove(path);
    if (c.existing != Existing::None) std::ofstream(path) << (c.existing == Existing::Text ? "old\n" : "");
    auto target = MakeTarget("bom.txt", [&](FileTarget& t) {
      t.SetWriteBom(c.writeBom);
      t.SetWriteHeaderWhenInitialFileNotEmpty(c.headerWhenNotEmpty);
      t.SetReplaceFileContentsOnEachWrite(c.replace);
      t.SetHeader(Layout::FromString("H"));
    });
    EXPECT_EQ(Log(*target, "m"), nullptr);
    // Close releases the file before it is read back, so buffered bytes are included.
    target->Close();
    EXPECT_EQ(Read("bom.txt"), c.expected);
  }
}

TEST_F(FileTargetTest, Utf16WritesItsByteOrderMark) {
  auto target = MakeTarget("u16.txt", [](FileTarget& t) { t.SetEncoding(Platform::Encoding::GetEncoding(1200)); });
  EXPECT_EQ(Log(*target, "A"), nullptr);
  // The two-byte BOM followed by 'A' and '\n' as two-byte units, six bytes in all.
  EXPECT_EQ(Read("u16.txt"), std::string("\xFF\xFE" "A\0\n\0", 6));
}

// The back-off against a file someone holds under an exclusive lock (flock conflicts even within one
// process): six attempts, waits of 1 and 4 ms and then a random draw from 4 up to 16, 64 and 256.
TEST_F(FileTargetTest, OpeningRetriesWithBackOffWhenTheFileIsLocked) {
  // The holder's exclusive flock stays in place until the end, so every open attempt by the target
  // conflicts.
  const std::string path = folder_.File("locked.txt");
  const int holder = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  struct Case {
    bool low;
    int total;
  } cases[] = {{true, 17}, {false, 338}};
  for (const Case& c : cases) {
    InternalLogCapture log(LogLevel::Warn);
    std::vector<int> waits;
    auto target = MakeTarget("locked.txt", [&](FileTarget& t) {
      // Only a target that does not keep the file open retries. The injected sleeper records waits
      // instead of sleeping, and the draw picks either end of the range.
      t.SetKeepFileOpen(false);
      t.SetRetrySleeper([&](int ms) { waits.push_back(ms); });
      t.SetRetryRandomDraw([&](int low, int high) { return c.low ? low : high - 1; });
    });
    EXPECT_TRUE(Holds<Platform::IOException>(Log(*target, "x")));
    EXPECT_EQ(waits.size(), 5u);
    EXPECT_EQ(std::accumulate(waits.begin(), waits.end(), 0), c.total);
    // Attempts are numbered from 0, so the last of six is #4 and the failure that ends the write
    // is the final one.
    EXPECT_TRUE(log.Contains("Attempt #0 to open " + path + " failed - System.IO.IOException"));
    EXPECT_TRUE(log.Contains("Attempt #4 to open"));
  }
  // Kept open: one attempt.
  std::vector<int> waits;
  // With KeepFileOpen on, one failed attempt ends the write with no waits.
  auto target = MakeTarget("locked.txt", [&](FileTarget& t) { t.SetRetrySleeper([&](int ms) { waits.push_back(ms); }); });
  EXPECT_TRUE(Holds<Platform::IOException>(Log(*target, "x")));
  EXPECT_TRUE(waits.empty());
  ::close(holder);
  // Once the holder's lock is released, the same target opens the file. Only "y" is in it because
  // "x" was never written.
  EXPECT_EQ(Log(*target, "y"), nullptr);
  EXPECT_EQ(Read("locked.txt"), "y\n");
}

// Another writer's archive clean-up holds the exclusive lock of the file it deletes until the name
// is gone, and a writer may have opened that file just before. The writer opens the name again and
// writes to the new file, whether it keeps the file open (one attempt) or not.
TEST_F(FileTargetTest, AWriterMeetingAFileBeingDeletedOpensTheNameAgain) {
  for (const bool keepFileOpen : {true, false}) {
    SCOPED_TRACE(keepFileOpen);
    const std::string path = folder_.File("deleted.txt");
    // The old content belongs to the file that will be unlinked, so "old" must not appear in the
    // result.
    std::ofstream(path) << "old\n";
    TestSupport::FailingFileSystem files;
    int cleanUp = -1;
    // Before the writer's first lock the clean-up takes the exclusive lock; before its second it
    // deletes the name and lets go, so the file the writer then locks has no name left.
    files.Before(
        TestSupport::FileCall::Lock,
        [&] {
          // Runs before the writer's first lock call on this path. This process takes the
          // exclusive lock, so the writer's lock fails.
          cleanUp = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          ASSERT_EQ(::flock(cleanUp, LOCK_EX | LOCK_NB), 0);
        },
        1, path);
    // Runs before the second lock call. The name is gone and the lock is released, so the writer
    // locks a file with no name and must notice and reopen the path.
    files.Before(
        TestSupport::FileCall::Lock,
        [&] {
          ::unlink(path.c_str());
          ::close(cleanUp);
        },
        2, path);
    auto target = MakeTarget("deleted.txt", [&](FileTarget& t) {
      t.SetKeepFileOpen(keepFileOpen);
      // A no-op sleeper keeps any retry waits instantly short.
      t.SetRetrySleeper([](int) {});
    });
    EXPECT_EQ(Log(*target, "new"), nullptr);
    target->Close();
    EXPECT_EQ(Read("deleted.txt"), "new\n");
  }
}

TEST_F(FileTargetTest, CreatesMissingFoldersUnlessTold) {
  // "a/b" does not exist. CreateDirs is on by default, so the folders are made before opening.
  auto target = MakeTarget("a/b/first.txt");
  EXPECT_EQ(Log(*target, "1"), nullptr);
  EXPECT_EQ(Read("a/b/first.txt"), "1\n");

  // A second file while one is open goes through the stream's own folder creation.
  InternalLogCapture log(LogLevel::Debug);
  auto both = std::make_shared<FileTarget>();
  both->SetFileName(Layout::FromString("${logger}"));
  both->SetLayout(Layout::FromString("${message}"));
  both->Initialize(nullptr);
  EXPECT_EQ(Log(*both, "1", folder_.File("top.txt")), nullptr);
  EXPECT_EQ(Log(*both, "2", folder_.File("c/d/second.txt")), nullptr);
  EXPECT_EQ(Read("c/d/second.txt"), "2\n");
  // The second path goes through a different route, the stream's own folder creation after
  // DirectoryNotFoundException, and that route logs at Debug level.
  EXPECT_TRUE(log.Contains("DirectoryNotFoundException - Attempting to create directory for file: " + folder_.File("c/d/second.txt")));

  auto without = MakeTarget("x/y/z.txt", [](FileTarget& t) { t.SetCreateDirs(false); });
  // With CreateDirs off, the missing folder surfaces as DirectoryNotFoundException to the caller.
  EXPECT_TRUE(Holds<Platform::DirectoryNotFoundException>(Log(*without, "1")));
}

TEST_F(FileTargetTest, TwoTargetsAppendWholeLinesToOneFile) {
  auto first = MakeTarget("shared.txt");
  auto second = MakeTarget("shared.txt");
  // Events alternate between the two targets. Each line is about 60 bytes and must come back whole
  // and in write order.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Log(i % 2 == 0 ? *first : *second, "line " + std::to_string(i) + " " + std::string(50, 'x')), nullptr);
  }
  first->Close();
  second->Close();
  std::istringstream lines(Read("shared.txt"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, "line " + std::to_string(count) + " " + std::string(50, 'x'));
    ++count;
  }
  EXPECT_EQ(count, 200);
}

TEST_F(FileTargetTest, DiscardAllCreatesNoFile) {
  // With DiscardAll set, the write reports success yet the target creates no file.
  auto target = MakeTarget("discard.txt", [](FileTarget& t) { t.SetDiscardAll(true); });
  EXPECT_EQ(Log(*target, "x"), nullptr);
  EXPECT_FALSE(Exists("discard.txt"));
  Inkwell::Targets::DiscardAllFileAppender appender(folder_.File("discard.txt"));
  EXPECT_EQ(appender.FileSize(), 0);
  // The discarding appender reports size 0, and the largest date-time as its archive time, which
  // means never.
  EXPECT_EQ(appender.NextArchiveTime(), Platform::DateTime::MaxValue());
}

// ---- Faults -------------------------------------------------------------------------------------

TEST_F(FileTargetTest, AFullDeviceFailsEachWriteAndTheCallerGoesOn) {
  // /dev/full accepts opens and fails every write, which gives a persistent write error without
  // filling a disk.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  InternalLogCapture log(LogLevel::Error);
  auto target = MakeTarget("/dev/full");
  EXPECT_TRUE(Holds<Platform::IOException>(Log(*target, "one")));
  EXPECT_TRUE(Holds<Platform::IOException>(Log(*target, "two")));
  EXPECT_TRUE(log.Contains("FileTarget(Name=logfile): Failed writing to FileName: '/dev/full'"));
  // After a failed write the target keeps no file open, so each later write reopens and fails
  // again.
  EXPECT_EQ(target->OpenFileCount(), 0u);
}

// A write that fails part-way is taken back when nobody else holds the file; when someone does,
// the next write starts on a new line, so every later line is whole.
TEST_F(FileTargetTest, APartialWriteIsTakenBackOrClosedByALineEnd) {
  struct Case {
    bool otherHolder;
    std::string expected;
  } cases[] = {{false, "line1\nline3\n"}, {true, "line1\nlin\nline3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.otherHolder);
    const std::string path = folder_.File("partial.txt");
    std::filesystem::remove(path);
    // It must exist before the target opens the file, as noted, or ShortWrite would not reach that
    // stream.
    FailingFileSystem files;  // installed before the file opens: a stream keeps the layer it opened with
    auto target = MakeTarget("partial.txt");
    ASSERT_EQ(Log(*target, "line1"), nullptr);
    const int holder = c.otherHolder ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.otherHolder) {
      // A shared lock is enough to count as another holder, which rules out truncating the file
      // back.
      ASSERT_EQ(::flock(holder, LOCK_SH | LOCK_NB), 0);
    }
    // The next write puts 3 bytes and then fails with ENOSPC.
    files.ShortWrite(3, ENOSPC);
    EXPECT_TRUE(Holds<Platform::IOException>(Log(*target, "line2")));
    EXPECT_EQ(Log(*target, "line3"), nullptr);
    if (holder >= 0) ::close(holder);
    target->Close();
    EXPECT_EQ(Read("partial.txt"), c.expected);
  }
}

// RLIMIT_FSIZE reached inside a line, in a child process: the file ends with a whole line, and once
// the limit is raised the next event starts a line of its own.
TEST_F(FileTargetTest, AFileSizeLimitLeavesNoTornLine) {
  const std::string path = folder_.File("limited.txt");
  // Runs in a child process, so the lowered RLIMIT_FSIZE and the ignored SIGXFSZ don't affect the
  // test runner. The exit code carries the verdict, because assertions inside the child are not
  // reported.
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        auto target = MakeTarget("limited.txt");
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit original = limit;
        limit.rlim_cur = 25;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool failed = false;
        for (int i = 0; i < 4; ++i) failed |= Log(*target, "line-" + std::to_string(i)) != nullptr;  // 7 bytes each
        ::setrlimit(RLIMIT_FSIZE, &original);
        const bool resumed = Log(*target, "after") == nullptr;
        target->Close();
        const std::string text = Text(ScratchFolder::ReadFile(path));
        std::_Exit(failed && resumed && text == "line-0\nline-1\nline-2\nafter\n" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Appenders ----------------------------------------------------------------------------------

TEST_F(FileTargetTest, ALogDeletedBetweenWritesContinuesInANewFile) {
  // BOM and header are on so the check shows that the new file after the deletion gets them again.
  auto target = MakeTarget("gone.txt", [](FileTarget& t) {
    t.SetWriteBom(true);
    t.SetHeader(Layout::FromString("H"));
  });
  EXPECT_EQ(Log(*target, "one"), nullptr);
  // Deleting the open file between writes makes the target continue in a new file with that name,
  // not in the unlinked one.
  std::filesystem::remove(folder_.File("gone.txt"));
  EXPECT_EQ(Log(*target, "two"), nullptr);
  EXPECT_EQ(Read("gone.txt"), "\xEF\xBB\xBFH\ntwo\n");

  // The whole folder removed: recreated under CreateDirs.
  auto nested = MakeTarget("sub/log.txt");
  EXPECT_EQ(Log(*nested, "one"), nullptr);
  // Removing the whole folder also recovers, because CreateDirs remakes it.
  std::filesystem::remove_all(folder_.File("sub"));
  EXPECT_EQ(Log(*nested, "two"), nullptr);
  EXPECT_EQ(Read("sub/log.txt"), "two\n");
}

TEST_F(FileTargetTest, MinimalAppenderCountsAnEmptyFileAsMissing) {
  auto target = MakeTarget("minimal.txt", [](FileTarget& t) { t.SetKeepFileOpen(false); });
  // An existing empty file, which the minimal appender treats as missing.
  std::ofstream(folder_.File("minimal.txt")).close();
  Inkwell::Targets::MinimalFileLockingAppender appender(*target, folder_.File("minimal.txt"));
  EXPECT_FALSE(appender.VerifyFileExists());
  const std::string bytes = "abc\n";
  appender.Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(appender.VerifyFileExists());
  // 4 is the byte count of "abc\n".
  EXPECT_EQ(appender.FileSize(), 4);
}

TEST_F(FileTargetTest, ExclusiveAppenderCountsSizeAndReadsBirthTime) {
  const std::string path = folder_.File("sized.txt");
  std::ofstream(path) << "existing\n";
  // Pins the clock and the file's birth time. A 1980 birth time is rejected, and the appender
  // falls back to its open time.
  FixedClock clock(Platform::DateTime(2024, 3, 5, 12, 0, 0, Platform::DateTimeKind::Utc));
  FailingFileSystem files;
  files.SetBirthTime(path, Platform::DateTime(1980, 6, 1, 0, 0, 0, Platform::DateTimeKind::Utc));
  auto target = MakeTarget("sized.txt", [](FileTarget& t) { t.SetArchiveAboveSize(1000000); });
  Inkwell::Targets::ExclusiveFileLockingAppender appender(*target, path);
  EXPECT_EQ(appender.FileBirthTime(), appender.OpenStreamTime());  // 1980 is too early to be true
  // 9 bytes are "existing\n", already on disk before the appender opened.
  EXPECT_EQ(appender.FileSize(), 9);
  const std::string bytes = "abc\n";
  const auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  appender.Write(span);
  appender.Flush();
  EXPECT_EQ(appender.FileSize(), 13);
  // The appender's count 13 plus this outside write of 14 bytes plus another 4 gives 31. This
  // shows the size reflects the file, not only the appender's own writes.
  std::ofstream(path, std::ios::app) << "other process\n";  // 14 bytes
  appender.Write(span);
  appender.Flush();
  EXPECT_EQ(appender.FileSize(), 31);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), 31);
  appender.Dispose();
}

TEST(FileAppenderTicks, DistanceWrapsBothWays) {
  // Distance is the same in both orders. Wrapping past the top of 32 bits counts as short: from
  // 0xFFFFFFFF to 1 is 2.
  EXPECT_EQ(Inkwell::Targets::TickDistance(5, 2), 3u);
  EXPECT_EQ(Inkwell::Targets::TickDistance(2, 5), 3u);
  EXPECT_EQ(Inkwell::Targets::TickDistance(1, 0xFFFFFFFFu), 2u);
  EXPECT_EQ(Inkwell::Targets::TickDistance(0x80000000u, 0), 0x80000000u);
}

// ---- Open-file cache and monitor timer ----------------------------------------------------------

TEST(FileTargetMonitorInterval, FollowsTheTimeouts) {
  // The cases show the rule: with AutoFlush off and KeepFileOpen on, the smaller non-zero of the
  // cache and flush timeouts. Otherwise the cache timeout. A cache value of 900 maps to 300, while
  // 400 and 3600 pass unchanged.
  struct Case {
    int cache, flush;
    bool autoFlush, keepOpen;
    int expected;
  } cases[] = {
      {900, 0, true, true, 300},   {400, 0, true, true, 400}, {3600, 0, true, true, 3600},
      {10, 5, false, true, 5},     {3, 5, false, true, 3},    {0, 0, true, true, 0},
      {0, 5, false, true, 5},      {10, 5, true, true, 10},   {10, 5, false, false, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTarget::OpenFileMonitorTimerInterval(c.cache, c.flush, c.autoFlush, c.keepOpen), c.expected)
        << c.cache << "/" << c.flush;
  }
  // Seconds become milliseconds: 300 gives 300000. A result too large for the timer is clamped to
  // the value shown.
  EXPECT_EQ(FileTarget::MonitorTimerDueTime(300), 300000);
  EXPECT_EQ(FileTarget::MonitorTimerDueTime(10000000), 4294967294);
}

class FileTargetCacheTest : public FileTargetTest {
 protected:
  // The file name comes from the logger, so each Log call can pick its own file. The footer "F"
  // shows which closes write footers. The manual timer factory keeps the monitor timer from firing
  // on its own.
  std::shared_ptr<FileTarget> MakeCachedTarget(const std::function<void(FileTarget&)>& setUp) {
    auto target = std::make_shared<FileTarget>("logfile");
    target->SetFileName(Layout::FromString("${logger}"));
    target->SetLayout(Layout::FromString("${message}"));
    target->SetFooter(Layout::FromString("F"));
    target->SetTimerFactory(timers_);
    setUp(*target);
    target->Initialize(nullptr);
    return target;
  }

  // Starts the clock at a fixed date-time, so tests can advance time by exact seconds.
  FixedClock clock_{Platform::DateTime(2024, 3, 5, 12, 0, 0, Platform::DateTimeKind::Utc)};
  // Fixes the tick count at 1000 for as long as the fixture lives.
  FixedTickCount ticks_{1000};
  std::shared_ptr<ManualTimerFactory> timers_ = std::make_shared<ManualTimerFactory>();
};

TEST_F(FileTargetCacheTest, TheTimerFlushesRecentFilesOnly) {
  auto target = MakeCachedTarget([](FileTarget& t) {
    t.SetAutoFlush(false);
    // A 5 s flush timeout with AutoFlush off gives a 5 s timer interval.
    t.SetOpenFileFlushTimeout(5);  // 5 s timer; flush cut-off 9 s
  });
  ASSERT_TRUE(target->HasMonitorTimer());
  EXPECT_EQ(Log(*target, "old", folder_.File("old.txt")), nullptr);
  clock_.Advance(Platform::TimeSpan::FromSeconds(2));
  EXPECT_EQ(Log(*target, "new", folder_.File("new.txt")), nullptr);
  clock_.Advance(Platform::TimeSpan::FromSeconds(8));
  // At 4999 ms the timer has not fired, so nothing has been flushed yet.
  timers_->Advance(4999);
  EXPECT_EQ(Read("new.txt"), "");
  // Per the noted cut-off, new.txt, written 8 s ago, is flushed. old.txt, written 10 s ago, is
  // left buffered.
  timers_->Advance(1);  // old written 10 s ago, new 8 s ago
  EXPECT_EQ(Read("new.txt"), "new\n");
  EXPECT_EQ(Read("old.txt"), "");
  target->Close();
  // Close flushes old.txt and then appends its footer.
  EXPECT_EQ(Read("old.txt"), "old\nF\n");
}

TEST_F(FileTargetCacheTest, IdleFilesCloseWithoutFooterAndTheTimerStopsWhenNoneRemain) {
  auto target = MakeCachedTarget([](FileTarget& t) { t.SetOpenFileCacheTimeout(10); });
  EXPECT_EQ(Log(*target, "a", folder_.File("a.txt")), nullptr);
  clock_.Advance(Platform::TimeSpan::FromSeconds(5));
  // Written 5 s ago against a 10 s cache timeout, the file is kept and the timer is armed again.
  timers_->Advance(10000);  // not idle yet: re-armed
  EXPECT_EQ(target->OpenFileCount(), 1u);
  clock_.Advance(Platform::TimeSpan::FromSeconds(6));
  timers_->Advance(10000);
  // Idle for 11 s, the file is closed without the footer, so only "a\n" remains.
  EXPECT_EQ(target->OpenFileCount(), 0u);
  EXPECT_EQ(Read("a.txt"), "a\n");
  // A new first file arms the timer again.
  EXPECT_EQ(Log(*target, "b", folder_.File("b.txt")), nullptr);
  clock_.Advance(Platform::TimeSpan::FromSeconds(11));
  timers_->Advance(10000);
  EXPECT_EQ(target->OpenFileCount(), 0u);
}

TEST_F(FileTargetCacheTest, ASixthFileClosesTheOldestWithFooter) {
  auto target = MakeCachedTarget([](FileTarget&) {});
  for (int i = 1; i <= 6; ++i) {
    // The cache holds five files by default. The clock steps 1 s per file, so the first file is
    // the least recently used.
    EXPECT_EQ(Log(*target, "m", folder_.File(std::to_string(i) + ".txt")), nullptr);
    clock_.Advance(Platform::TimeSpan::FromSeconds(1));
  }
  EXPECT_EQ(target->OpenFileCount(), 5u);
  // Opening the sixth file evicts 1.txt with its footer. 2.txt is still open, so it has no footer
  // yet.
  EXPECT_EQ(Read("1.txt"), "m\nF\n");
  EXPECT_EQ(Read("2.txt"), "m\n");
}

TEST_F(FileTargetCacheTest, ClosingWritesEveryFooterAndDisposesTheTimer) {
  auto target = MakeCachedTarget([](FileTarget& t) { t.SetOpenFileCacheTimeout(60); });
  EXPECT_EQ(Log(*target, "a", folder_.File("a.txt")), nullptr);
  EXPECT_EQ(Log(*target, "b", folder_.File("b.txt")), nullptr);
  // Close writes each open file's footer and disposes the monitor timer.
  target->Close();
  EXPECT_EQ(Read("a.txt"), "a\nF\n");
  EXPECT_EQ(Read("b.txt"), "b\nF\n");
  EXPECT_EQ(target->OpenFileCount(), 0u);
  EXPECT_FALSE(target->HasMonitorTimer());
  // Advancing past the 60 s timeout afterwards must not run a timer on the closed target.
  timers_->Advance(100000);  // nothing runs any more
}

TEST_F(FileTargetCacheTest, AFileDeletedBySomeoneElseIsClosedBeforeTheNextOpen) {
  for (const bool keepOpen : {true, false}) {
    auto target = MakeCachedTarget([&](FileTarget& t) { t.SetKeepFileOpen(keepOpen); });
    EXPECT_EQ(Log(*target, "a", folder_.File("a.txt")), nullptr);
    // With either KeepFileOpen setting, the next write notices that a.txt is gone and drops its
    // appender before opening b.txt.
    std::filesystem::remove(folder_.File("a.txt"));
    EXPECT_EQ(Log(*target, "b", folder_.File("b.txt")), nullptr);
    EXPECT_EQ(target->OpenFileCount(), 1u) << keepOpen;
    // Writing a footer to the dropped file would recreate a.txt, so its absence shows no footer
    // was written.
    EXPECT_FALSE(Exists("a.txt"));  // closed without a footer
    target->Close();
  }
}

TEST_F(FileTargetCacheTest, FlushWritesBufferedFiles) {
  InternalLogCapture log(LogLevel::Trace);
  // With AutoFlush off, the message stays buffered until the flush.
  auto target = MakeCachedTarget([](FileTarget& t) { t.SetAutoFlush(false); });
  EXPECT_EQ(Log(*target, "a", folder_.File("a.txt")), nullptr);
  EXPECT_EQ(Read("a.txt"), "");
  // Starts as "not called", so a continuation that never runs fails the null check.
  std::exception_ptr received = std::make_exception_ptr(std::runtime_error("not called"));
  target->Flush([&](const std::exception_ptr& error) { received = error; });
  EXPECT_EQ(received, nullptr);
  EXPECT_EQ(Read("a.txt"), "a\n");
  // Flush reports success to its continuation and logs its completion at Trace level.
  EXPECT_TRUE(log.Contains("FileTarget(Name=logfile): FlushAsync Done"));
}

}  // namespace
}  // namespace TestSupport::FileTargetTests
