// Moving archives and deleting old files: names taken meanwhile, moves across file systems,
// appending to an existing archive, and deletes that keep failing.
#include "logging/targets/archive/LegacyArchiveFileNameHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "testing/FailingFileSystem.h"
#include "testing/FixedClock.h"
#include "testing/InternalLogCapture.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::FileTarget;
using Inkwell::Targets::LegacyArchiveFileNameHandler;
using Platform::DateTime;
using Platform::DateTimeKind;

// Turns text into the byte buffer that ScratchFolder writes; Text below reverses it, so file
// contents can be compared as strings.
Platform::Bytes Bytes(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }
std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each test starts with a file target writing app.txt and archiving to logs/app_{#}.txt once the
// file exceeds 8 bytes. Every message is written with a trailing newline, so "first line" (11
// bytes) already exceeds the limit, and the next write archives it.
class MovingArchives : public testing::Test {
 protected:
  MovingArchives() {
    // Installed before the target is built; the destructor puts the default time source back, so
    // no other test runs with this one.
    Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>());
    target_ = std::make_shared<FileTarget>("logfile");
    target_->SetFileName(Inkwell::Layouts::Layout::FromString(folder_.File("app.txt")));
    target_->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    target_->SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder_.File("logs/app_{#}.txt")));
    target_->SetArchiveAboveSize(8);
  }
  ~MovingArchives() override {
    // The target is closed before the time source is reset, so closing still runs under the time
    // source the test used.
    target_->Close();
    Inkwell::Time::TimeSource::ResetForTesting();
  }

  // Initializes the target on first use and stamps each event with the fixed clock. Only an error
  // that the continuation reports before WriteAsyncLogEvent returns is caught by the check below.
  void Write(const std::string& message) {
    if (!target_->IsInitialized()) target_->Initialize(nullptr);
    auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "Quillon.MyLog", message);
    event->SetTimeStamp(clock_.UtcNow());
    std::exception_ptr failure;
    target_->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(event, [&](const std::exception_ptr& error) { failure = error; }));
    EXPECT_FALSE(failure) << message;
  }

  std::vector<std::string> Files(const std::string& sub) const {
    return TestSupport::ScratchFolder::FileNames((std::filesystem::path(folder_.Path()) / sub).string());
  }
  std::string Read(const std::string& name) const { return Text(TestSupport::ScratchFolder::ReadFile(folder_.File(name))); }

  TestSupport::ScratchFolder folder_;
  // The tests use this to make file calls fail, to create a file just before a move, or to put
  // folders on separate file systems.
  TestSupport::FailingFileSystem files_;
  TestSupport::FixedClock clock_{DateTime(2024, 3, 5, 14, 0, 0, DateTimeKind::Utc)};
  std::shared_ptr<FileTarget> target_;
};

TEST_F(MovingArchives, NumbersContinueAfterTheHighestArchive) {
  Write("first line");
  Write("second line");
  // The archive folder is made; the first archive carries number 0 (the date is always given).
  EXPECT_EQ(Files("logs"), std::vector<std::string>{"app_00.txt"});
  EXPECT_EQ(Read("logs/app_00.txt"), "first line\n");
  EXPECT_EQ(Read("app.txt"), "second line\n");

  // A planted archive numbered 3 raises the next number to 3 + 1 = 4. The gap 01 and 02 is not
  // filled, and app_00 stays as it was.
  folder_.WriteFile("logs/app_03.txt", Bytes("three\n"));
  Write("third line");
  EXPECT_EQ(Files("logs"), (std::vector<std::string>{"app_00.txt", "app_03.txt", "app_04.txt"}));
  EXPECT_EQ(Read("logs/app_04.txt"), "second line\n");
  EXPECT_EQ(Read("app.txt"), "third line\n");
}

TEST_F(MovingArchives, NameTakenBeforeTheMoveIsLeftAloneAndTheNextNumberUsed) {
  std::filesystem::create_directory(folder_.File("logs"));
  folder_.WriteFile("logs/app_03.txt", Bytes("three\n"));
  Write("first line");
  // Another writer takes number 4 right before the move. The existing file keeps its content, and
  // the archive falls through to number 5.
  files_.CreateBeforeMove(folder_.File("logs/app_04.txt"), Bytes("other process\n"));
  Write("second line");
  EXPECT_EQ(Read("logs/app_04.txt"), "other process\n");
  EXPECT_EQ(Read("logs/app_05.txt"), "first line\n");
  EXPECT_EQ(Read("app.txt"), "second line\n");
}

TEST_F(MovingArchives, AcrossFileSystemsTheArchiveAppearsWholeOrNotAtAll) {
  // Moves between the two folders now need a copy, so this also exercises the copy path that the
  // first archive takes.
  files_.SeparateFolders();
  Write("first line");
  Write("second line");
  EXPECT_EQ(Files("logs"), std::vector<std::string>{"app_00.txt"});
  EXPECT_EQ(Read("logs/app_00.txt"), "first line\n");
  EXPECT_EQ(Read("app.txt"), "second line\n");

  // Every copy attempt fails: no archive and no partial copy; the file keeps its lines.
  files_.Fail(TestSupport::FileCall::Write, ENOSPC, 1, 3);
  Write("third line");
  EXPECT_EQ(Files("logs"), std::vector<std::string>{"app_00.txt"});
  // Archiving failed, so writing went on in the same file and the third line followed the second.
  EXPECT_EQ(Read("app.txt"), "second line\nthird line\n");
}

TEST_F(MovingArchives, DatedArchiveThatExistsGetsTheFileAppended) {
  // Archived by the day, without a size limit, the file joins the day's archive.
  target_->SetArchiveFileName(Inkwell::Layouts::Layout::FromString(folder_.File("logs/app.txt")));
  target_->SetArchiveSuffixFormat("_{1:yyyyMMdd}");
  target_->SetArchiveAboveSize(0);
  target_->SetArchiveEvery(Inkwell::Targets::FileArchivePeriod::Day);
  // Dates the active file to the clock's current day, so advancing a day below makes the daily
  // archive due.
  files_.SetBirthTime(folder_.File("app.txt"), clock_.UtcNow());
  std::filesystem::create_directory(folder_.File("logs"));
  folder_.WriteFile("logs/app_20240305.txt", Bytes("old\n"));
  Write("first line");
  clock_.Advance(Platform::TimeSpan::FromDays(1));
  Write("second line");
  EXPECT_EQ(Files("logs"), std::vector<std::string>{"app_20240305.txt"});
  // No new name or number was made: the day's existing archive got the file appended after its old
  // content.
  EXPECT_EQ(Read("logs/app_20240305.txt"), "old\nfirst line\n");
  EXPECT_EQ(Read("app.txt"), "second line\n");
}

TEST_F(MovingArchives, AppendingToAnExistingArchive) {
  struct Case {
    const char* name;
    bool writeBom;
    std::string file;
    std::string archive;
  };
  // The UTF-8 byte order mark. It is skipped only when WriteBom is on and the file really starts
  // with it.
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"BOM skipped", true, bom + "new\n", "old\nnew\n"},
      {"no BOM to skip", true, "new\n", "old\nnew\n"},
      {"BOM kept without WriteBom", false, bom + "new\n", "old\n" + bom + "new\n"},
      {"large file", false, std::string(10000, 'z'), "old\n" + std::string(10000, 'z')},
  };
  TestSupport::InternalLogCapture log(LogLevel::Info);
  // The handler reads WriteBom from the target on each call, so changing it per case takes effect.
  LegacyArchiveFileNameHandler handler(*target_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target_->SetWriteBom(c.writeBom);
    // Both files are rewritten in every case, because the previous call deleted active.txt and
    // extended archive.txt.
    const std::string file = folder_.WriteFile("active.txt", Bytes(c.file));
    const std::string archive = folder_.WriteFile("archive.txt", Bytes("old\n"));
    handler.ArchiveFileAppendExisting(file, archive);
    EXPECT_EQ(Read("archive.txt"), c.archive);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  EXPECT_TRUE(log.Contains("Already exists, append to " + folder_.File("archive.txt"))) << log.Text();
  EXPECT_TRUE(log.Contains("Cleanup file archive Truncate Active File. Delete file: '" + folder_.File("active.txt") + "'."));
}

TEST_F(MovingArchives, FailedAppendLeavesArchiveAndFileAsTheyWere) {
  LegacyArchiveFileNameHandler handler(*target_);
  const std::string content(9000, 'y');
  const std::string file = folder_.WriteFile("active.txt", Bytes(content));
  const std::string archive = folder_.WriteFile("archive.txt", Bytes("old\n"));
  // The disk fills up inside the second block.
  files_.ShortWrite(100, ENOSPC, 2);
  EXPECT_THROW(handler.ArchiveFileAppendExisting(file, archive), Platform::IOException);
  // The archive was cut back to its earlier 4 bytes, and the file still holds all 9000 bytes.
  EXPECT_EQ(Read("archive.txt"), "old\n");
  EXPECT_EQ(Read("active.txt"), content);
}

TEST_F(MovingArchives, DeleteThatKeepsFailingIsTriedThreeTimes) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  LegacyArchiveFileNameHandler handler(*target_);
  std::vector<int> waits;
  target_->SetRetrySleeper([&](int milliseconds) { waits.push_back(milliseconds); });
  const std::string old = folder_.WriteFile("app_01.txt", Bytes("old\n"));
  // Every unlink of this file fails with EBUSY for the attempts that are set up to fail.
  files_.FailOn(TestSupport::FileCall::Unlink, old, EBUSY, 1, 3);

  EXPECT_FALSE(handler.DeleteOldArchiveFile(old, "MaxArchiveFiles=2"));
  // One wait follows each failed attempt, growing by 10 ms: 10, 20, 30.
  EXPECT_EQ(waits, (std::vector<int>{10, 20, 30}));
  EXPECT_TRUE(std::filesystem::exists(old));
  EXPECT_TRUE(log.Contains("Failed to delete old file, maybe file is locked: '" + old + "'")) << log.Text();

  // A file already gone counts as deleted.
  EXPECT_TRUE(handler.DeleteOldArchiveFile(folder_.File("missing.txt"), "MaxArchiveFiles=2"));
  // Once the set-up failures are used up, the same delete succeeds.
  EXPECT_TRUE(handler.DeleteOldArchiveFile(old, "MaxArchiveFiles=2"));
  EXPECT_FALSE(std::filesystem::exists(old));
}

}  // namespace
