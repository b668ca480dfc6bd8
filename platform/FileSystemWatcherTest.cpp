/*
 * Tests a folder watcher that turns inotify records into Created, Changed, Deleted, Renamed and
 * Error notifications, from the raw record bytes up to handler delivery. Each fixture test gets
 * its own factory and scratch folder. It starts watchers through Watch, attaches a WatchRecorder,
 * changes files, and waits for the expected event. Checks that something did not happen are
 * bounded by Settle, which waits for a change on a separate marker file and relies on in-order
 * delivery. Lower-level tests feed hand-built bytes to the translator, check the kernel mask for
 * each filter kind and the errno-to-exception mapping, and check process-wide factory install and
 * restore.
 */
#include "platform/FileSystemWatcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/internal/InotifyEvents.h"
#include "testing/ExpectedError.h"
#include "testing/ScratchFolder.h"
#include "testing/TraceCapture.h"
#include "testing/WatchRecorder.h"

namespace {

namespace fs = std::filesystem;
using Platform::FileSystemWatcher;
using Platform::FileSystemWatcherFactory;
using Platform::NotifyFilters;
using Platform::WatcherChangeTypes;
using TestSupport::WatchRecorder;
using Seen = WatchRecorder::Seen;

// The kinds a configuration watcher asks for.
constexpr NotifyFilters kConfigKinds = NotifyFilters::Attributes | NotifyFilters::Size | NotifyFilters::LastWrite |
                                       NotifyFilters::CreationTime | NotifyFilters::Security;
// The watched name in most tests; the rename cases also use this name with a suffix added.
constexpr const char* kName = "Inkwell.config";

// Opening in append mode creates a missing file (a Created change for a new name) or writes to an
// existing one (a Changed change). The temporary stream closes at the end of the statement, so the
// text is on disk before the call returns.
void Append(const std::string& path, const std::string& text = "x") {
  std::ofstream(path, std::ios::app) << text;
}

// Matches a non-error event of exactly this type, name and old name. Because oldName defaults to
// empty, expectations that are not renames also require an empty old name.
std::function<bool(const Seen&)> Is(WatcherChangeTypes type, const std::string& name, const std::string& oldName = {}) {
  return [=](const Seen& e) { return !e.isError && e.type == type && e.name == name && e.oldName == oldName; };
}

bool IsError(const Seen& e) { return e.isError; }

// Each test has its own factory, so its reader thread sees only this test's folders.
class FileSystemWatcherTest : public ::testing::Test {
 protected:
  // The watcher is already enabled when returned, so callers only attach a recorder and then act.
  std::shared_ptr<FileSystemWatcher> Watch(const std::string& filter, NotifyFilters kinds = kConfigKinds) {
    auto watcher = factory_->Create(folder_.Path(), filter, kinds);
    watcher->SetEnableRaisingEvents(true);
    return watcher;
  }
  std::string File(const std::string& name) const { return folder_.File(name); }

  // Settle: every change made before the call has been delivered when it returns (the reader
  // delivers in order, and a watcher of its own sees a later change).
  void Settle() {
    // The marker watcher is made on first use and filters on the marker name alone. A test's own
    // empty-filter watcher still sees the marker's writes.
    if (!marker_) {
      marker_ = Watch(".settle", NotifyFilters::LastWrite);
      markerSeen_ = std::make_unique<WatchRecorder>(*marker_);
    }
    // One new marker event means every change made before the append was delivered first, because
    // the reader delivers in order.
    size_t before = markerSeen_->Count();
    Append(File(".settle"));
    ASSERT_TRUE(markerSeen_->WaitForCount(before + 1));
  }

  std::shared_ptr<FileSystemWatcherFactory> factory_ = std::make_shared<FileSystemWatcherFactory>();
  TestSupport::ScratchFolder folder_;
  // Declared before markerSeen_, so members are destroyed in reverse order: the recorder, which
  // refers to this watcher, goes first, and factory_ outlives every watcher.
  std::shared_ptr<FileSystemWatcher> marker_;
  std::unique_ptr<WatchRecorder> markerSeen_;
};

// Each case starts from an emptied folder, watches only the one name, and then checks every
// recorded event, not just the awaited one.
TEST_F(FileSystemWatcherTest, ReportsWhatHappensToTheWatchedName) {
  const std::string dir = folder_.Path();
  fs::create_directory(dir + "/elsewhere");
  struct Case {
    const char* what;
    bool fileFirst;  // the watched file exists before watching starts
    std::function<void()> act;
    std::function<bool(const Seen&)> expected;
  };
  const std::string file = File(kName);
  const std::vector<Case> cases = {
      {"write", true, [&] { Append(file); }, Is(WatcherChangeTypes::Changed, kName)},
      {"attributes", true, [&] { ::chmod(file.c_str(), 0600); }, Is(WatcherChangeTypes::Changed, kName)},
      {"rename over",
       true,
       [&] {
         // The temporary name does not match the filter, yet the rename onto the watched name is
         // reported as Renamed, with the temporary name as the old name.
         Append(File("Inkwell.config.tmp"), "new");
         fs::rename(File("Inkwell.config.tmp"), file);
       },
       Is(WatcherChangeTypes::Renamed, kName, "Inkwell.config.tmp")},
      {"rename away", true, [&] { fs::rename(file, File("Inkwell.config.bak")); },
       Is(WatcherChangeTypes::Renamed, "Inkwell.config.bak", kName)},
      {"move to another folder", true, [&] { fs::rename(file, dir + "/elsewhere/" + kName); },
       Is(WatcherChangeTypes::Deleted, kName)},
      {"move in from another folder", false,
       [&] {
         // The file is made in the unwatched subfolder, so the watched folder sees only its
         // arrival, which is reported as Created.
         Append(dir + "/elsewhere/in");
         fs::rename(dir + "/elsewhere/in", file);
       },
       Is(WatcherChangeTypes::Created, kName)},
      {"delete", true, [&] { fs::remove(file); }, Is(WatcherChangeTypes::Deleted, kName)},
      {"create", false, [&] { Append(file); }, Is(WatcherChangeTypes::Created, kName)},
  };
  // Clearing the top folder except the subfolder, and then the subfolder itself, removes whatever
  // the previous case left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename() != "elsewhere") fs::remove(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(dir + "/elsewhere")) fs::remove(entry.path());
    if (c.fileFirst) Append(file, "old");
    Append(File("other.txt"));  // before the watch: the folder is the same, the name is not
    auto watcher = Watch(kName);
    WatchRecorder seen(*watcher);
    // This write happens while watching, and the name check below proves that it produces no event
    // for this filter.
    Append(File("other.txt"));
    c.act();
    ASSERT_TRUE(seen.WaitFor(c.expected));
    // Disposing first ensures no later event reaches the recorder while its list is checked.
    watcher->Dispose();
    for (const Seen& e : seen.Events()) {
      EXPECT_FALSE(e.isError) << e.error;
      // Extra events are allowed, but each must concern the watched name, either as the new name
      // or the old one.
      EXPECT_TRUE(e.name == kName || e.oldName == kName) << e.name;
      EXPECT_EQ(e.fullPath, dir + "/" + e.name);
      if (e.type == WatcherChangeTypes::Renamed) {
        EXPECT_EQ(e.oldFullPath, dir + "/" + e.oldName);
      }
    }
  }
}

// Three watchers on one folder share a single kernel watch, yet each passes on only the kinds it
// chose.
TEST_F(FileSystemWatcherTest, ChangedFollowsTheChosenKindsOnASharedFolderWatch) {
  Append(File(kName));
  auto writes = Watch(kName, NotifyFilters::LastWrite);
  auto attributes = Watch(kName, NotifyFilters::Attributes);
  auto everything = Watch("");  // an empty filter: every name
  WatchRecorder writesSeen(*writes);
  WatchRecorder attributesSeen(*attributes);
  WatchRecorder everythingSeen(*everything);

  Append(File(kName));
  Append(File("other.txt"));
  ASSERT_TRUE(writesSeen.WaitFor(Is(WatcherChangeTypes::Changed, kName)));
  ASSERT_TRUE(everythingSeen.WaitFor(Is(WatcherChangeTypes::Created, "other.txt")));
  // After settling, the write and the new file have both been delivered, and the attributes-only
  // watcher must still have nothing.
  Settle();
  EXPECT_EQ(attributesSeen.Count(), 0u);

  ::chmod(File(kName).c_str(), 0600);
  ASSERT_TRUE(attributesSeen.WaitFor(Is(WatcherChangeTypes::Changed, kName)));
  // The folder's one kernel watch is counted: stopping two of its watchers leaves the third.
  const size_t writesBefore = writesSeen.Count();
  // Disabling one watcher and releasing the last reference to another both stop watchers. The
  // remaining watcher must still get the second chmod, seen as its second event.
  writes->SetEnableRaisingEvents(false);
  everything.reset();
  ::chmod(File(kName).c_str(), 0644);
  ASSERT_TRUE(attributesSeen.WaitForCount(2));
  Settle();
  // Nothing new may reach the disabled write watcher, even though the folder watch is still live.
  EXPECT_EQ(writesSeen.Count(), writesBefore);
}

TEST_F(FileSystemWatcherTest, DisabledAndDisposedWatchersReportNothing) {
  Append(File(kName));
  auto watcher = Watch(kName);
  WatchRecorder seen(*watcher);

  // The marker watcher used by Settle is separate, so settling works while this watcher is
  // disabled.
  watcher->SetEnableRaisingEvents(false);
  Append(File(kName));
  Settle();
  EXPECT_EQ(seen.Count(), 0u);

  watcher->SetEnableRaisingEvents(true);
  Append(File(kName));
  ASSERT_TRUE(seen.WaitFor(Is(WatcherChangeTypes::Changed, kName)));

  // Disposing also disables the watcher and detaches every handler, so all three handler counts
  // sum to zero.
  watcher->Dispose();
  EXPECT_TRUE(watcher->IsDisposed());
  EXPECT_FALSE(watcher->EnableRaisingEvents());
  EXPECT_EQ(watcher->Changed().HandlerCount() + watcher->Renamed().HandlerCount() + watcher->Error().HandlerCount(), 0u);
  Settle();
  const size_t before = seen.Count();
  Append(File(kName));
  Settle();
  EXPECT_EQ(seen.Count(), before);
  // Disabling a disposed watcher does nothing, but enabling it raises ObjectDisposedException.
  watcher->SetEnableRaisingEvents(false);  // nothing on a disposed watcher
  EXPECT_TRUE(TestSupport::Raises({"System.ObjectDisposedException",
                                   "Cannot access a disposed object.\nObject name: 'FileSystemWatcher'."},
                                  [&] { watcher->SetEnableRaisingEvents(true); }));
}

// Deleting or moving the watched folder itself yields one error with the folder's path. Toggling
// the watcher off and on then watches whatever folder now sits at that path.
TEST_F(FileSystemWatcherTest, TheFolderItselfEndingIsAnError) {
  const std::string inner = folder_.Path() + "/inner";
  for (const char* end : {"delete", "move"}) {
    SCOPED_TRACE(end);
    fs::create_directory(inner);
    auto watcher = factory_->Create(inner, kName, kConfigKinds);
    WatchRecorder seen(*watcher);
    watcher->SetEnableRaisingEvents(true);
    if (std::string(end) == "delete") {
      fs::remove_all(inner);
    } else {
      fs::rename(inner, folder_.Path() + "/moved");
    }
    ASSERT_TRUE(seen.WaitFor(IsError));
    EXPECT_EQ(seen.Events().back().error,
              "System.IO.IOException: The watched directory '" + inner + "' was deleted, moved or unmounted.");

    // Nothing more comes from the old folder; watching again follows the folder now at the path.
    if (std::string(end) == "move") Append(folder_.Path() + "/moved/" + kName);
    fs::create_directory(inner);
    watcher->SetEnableRaisingEvents(false);
    watcher->SetEnableRaisingEvents(true);
    Append(inner + "/" + kName);
    ASSERT_TRUE(seen.WaitFor(Is(WatcherChangeTypes::Created, kName)));
    const std::vector<Seen> events = seen.Events();
    // Error events carry an empty full path; every other event must name the file in the new
    // folder.
    for (const Seen& e : events) EXPECT_EQ(e.fullPath, e.isError ? "" : inner + "/" + kName);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), IsError), 1);
    // Cleanup lets the next iteration create the inner folder again.
    watcher->Dispose();
    fs::remove_all(inner);
    fs::remove_all(folder_.Path() + "/moved");
  }
}

// Both a missing path and a path to a regular file fail at enabling with
// DirectoryNotFoundException, and the watcher stays disabled.
TEST_F(FileSystemWatcherTest, StartingFailsClearlyAndLeavesTheWatcherDisabled) {
  Append(File(kName));
  const std::string missing = folder_.Path() + "/missing";
  const std::string notAFolder = File(kName);
  struct Case {
    std::string path;
    TestSupport::ExpectedError error;
  };
  for (const Case& c : {Case{missing, {"System.IO.DirectoryNotFoundException",
                                       "Could not find a part of the path '" + missing + "'."}},
                        Case{notAFolder, {"System.IO.DirectoryNotFoundException",
                                          "Could not find a part of the path '" + notAFolder + "'."}}}) {
    auto watcher = factory_->Create(c.path, kName, kConfigKinds);
    EXPECT_TRUE(TestSupport::Raises(c.error, [&] { watcher->SetEnableRaisingEvents(true); }));
    EXPECT_FALSE(watcher->EnableRaisingEvents());
  }
  // After failures the factory still watches.
  auto watcher = Watch(kName);
  WatchRecorder seen(*watcher);
  Append(File(kName));
  EXPECT_TRUE(seen.WaitFor(Is(WatcherChangeTypes::Changed, kName)));

  // Bad arguments are rejected at creation time, before any enabling: an empty path, or a filter
  // containing '/'.
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", TestSupport::WithParameter("Empty path name is not legal.", "path")},
                                  [&] { factory_->Create("", kName, kConfigKinds); }));
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentException",
       TestSupport::WithParameter("The filter must be a file name without '/' or NUL: 'sub/Inkwell.config'", "filter")},
      [&] { factory_->Create(folder_.Path(), "sub/Inkwell.config", kConfigKinds); }));
}

// Only the errno-to-exception mapping is exercised. The path is just text placed in the message
// and is never opened.
TEST(FileSystemWatcherErrors, SetUpErrnosMapToTheirKinds) {
  struct Case {
    int error;
    TestSupport::ExpectedError expected;
  };
  const std::vector<Case> cases = {
      {EACCES, {"System.UnauthorizedAccessException", "Access to the path '/srv/conf' is denied."}},
      {ENOSPC,
       {"System.IO.IOException", "The limit on watched directories (fs.inotify.max_user_watches) was reached: '/srv/conf'"}},
      {EMFILE, {"System.IO.IOException", std::string(std::strerror(EMFILE)) + " : '/srv/conf'"}},
      {ENOMEM, {"System.IO.IOException", std::string(std::strerror(ENOMEM)) + " : '/srv/conf'"}},
      {ENOENT, {"System.IO.DirectoryNotFoundException", "Could not find a part of the path '/srv/conf'."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_TRUE(TestSupport::Raises(c.expected, [&] {
      std::rethrow_exception(Platform::Internal::WatchErrorFor(c.error, "/srv/conf"));
    }));
  }
}

// The throwing handler runs only for Created. Exactly one trace line shows it was reported once,
// and the recorder still sees Created and then Deleted.
TEST_F(FileSystemWatcherTest, AFailingHandlerIsTracedAndTheOthersRun) {
  TestSupport::TraceCapture trace;
  auto watcher = Watch(kName);
  Platform::ScopedEventConnection failing = watcher->Created().Add(
      [](FileSystemWatcher&, const Platform::FileSystemEventArgs&) { throw Platform::IOException("handler broke"); });
  WatchRecorder seen(*watcher);
  Append(File(kName));
  ASSERT_TRUE(seen.WaitFor(Is(WatcherChangeTypes::Created, kName)));
  fs::remove(File(kName));
  ASSERT_TRUE(seen.WaitFor(Is(WatcherChangeTypes::Deleted, kName)));
  Settle();
  std::vector<std::string> lines = trace.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Calling rfind at position 0 and comparing with 0 is a prefix test, so any detail traced after
  // the message is allowed.
  EXPECT_EQ(lines[0].rfind("FileSystemWatcher: a handler raised an exception: System.IO.IOException: handler broke", 0), 0u)
      << lines[0];
}

TEST_F(FileSystemWatcherTest, AFullQueueIsReportedAsAnError) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // A limit of 0 means the file could not be read. Very large limits would take too long to fill.
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "the queue limit is " << limit;
  // The first change holds the reader in a handler while the queue fills up behind it.
  auto watcher = Watch("", NotifyFilters::LastWrite);
  WatchRecorder seen(*watcher);
  std::latch release(1);
  std::latch entered(1);
  bool first = true;
  Platform::ScopedEventConnection hold = watcher->Created().Add([&](FileSystemWatcher&, const Platform::FileSystemEventArgs&) {
    // std::exchange returns the old value and clears the flag, so only the first Created blocks
    // the reader.
    if (!std::exchange(first, false)) return;
    entered.count_down();
    release.wait();
  });
  Append(File("first"));
  entered.wait();
  // The loop makes limit/2+2 files with at least two records each, so at least limit+4 records are
  // queued. For example, a limit of 16384 gives 8194 files and 16388 records, more than the queue
  // holds.
  for (int i = 0; i <= limit / 2 + 1; ++i) Append(File("f" + std::to_string(i)));  // created and written: two each
  release.count_down();
  ASSERT_TRUE(seen.WaitFor(IsError));
  const std::vector<Seen> events = seen.Events();
  // The overflow must be reported once, not once for each lost change.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), IsError), 1);
  auto error = std::find_if(events.begin(), events.end(), IsError);
  EXPECT_EQ(error->error,
            "System.IO.IOException: Too many changes at once: changes in the directory '" + folder_.Path() + "' were lost.");
}

// ---- Records to changes ---------------------------------------------------------------------

// Builds the bytes read(2) gives for a run of records.
struct Records {
  // Records are laid out back to back, as a single read returns them.
  std::vector<std::byte> bytes;
  Records& Add(int wd, uint32_t mask, const std::string& name = {}, uint32_t cookie = 0) {
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.cookie = cookie;
    // The name plus its NUL is rounded up to a multiple of 16 bytes: "a" gives (1+1+15)/16*16 =
    // 16, and a 16-character name gives 32. Records about the folder itself carry no name and a
    // length of 0.
    header.len = name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1 + 15) / 16 * 16);
    const auto* raw = reinterpret_cast<const std::byte*>(&header);
    bytes.insert(bytes.end(), raw, raw + sizeof header);
    // Zero filling NUL-terminates the name and clears the padding after it.
    std::vector<std::byte> padded(header.len, std::byte{0});
    if (!name.empty()) std::memcpy(padded.data(), name.data(), name.size());
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    return *this;
  }
};

TEST(InotifyTranslator, PairsMovesAndNamesEveryRecord) {
  using Platform::Internal::InotifyChange;
  using Kind = InotifyChange::Kind;
  struct Case {
    const char* what;
    std::vector<Records> reads;  // one element per read(2)
    bool flushAtEnd;
    std::vector<InotifyChange> expected;
  };
  const std::vector<Case> cases = {
      {"one change per kind bit",
       {Records()
            .Add(1, IN_MODIFY, "a")
            .Add(1, IN_CLOSE_WRITE, "a")
            .Add(1, IN_ATTRIB, "a")
            .Add(1, IN_ACCESS, "a")
            .Add(1, IN_CREATE | IN_ISDIR, "d")
            .Add(1, IN_DELETE, "a")},
       false,
       {{Kind::Content, 1, "a", {}},
        {Kind::Content, 1, "a", {}},
        {Kind::Attributes, 1, "a", {}},
        {Kind::Access, 1, "a", {}},
        {Kind::Created, 1, "d", {}},
        {Kind::Deleted, 1, "a", {}}}},
      {"a rename in one folder",
       {Records().Add(1, IN_MOVED_FROM, "a.tmp", 7).Add(1, IN_MOVED_TO, "a", 7)},
       false,
       {{Kind::Renamed, 1, "a", "a.tmp"}}},
      {"a rename split across two reads",
       {Records().Add(1, IN_MODIFY, "x").Add(1, IN_MOVED_FROM, "a", 9), Records().Add(1, IN_MOVED_TO, "b", 9)},
       false,
       {{Kind::Content, 1, "x", {}}, {Kind::Renamed, 1, "b", "a"}}},
      {"a move between two watched folders",
       {Records().Add(1, IN_MOVED_FROM, "a", 3).Add(2, IN_MOVED_TO, "a", 3)},
       false,
       {{Kind::Deleted, 1, "a", {}}, {Kind::Created, 2, "a", {}}}},
      {"moved out: released by the next record, or by the flush",
       {Records().Add(1, IN_MOVED_FROM, "a", 4).Add(1, IN_CREATE, "b").Add(1, IN_MOVED_FROM, "c", 5)},
       true,
       {{Kind::Deleted, 1, "a", {}}, {Kind::Created, 1, "b", {}}, {Kind::Deleted, 1, "c", {}}}},
      {"moved in, and a partner with another cookie",
       {Records().Add(1, IN_MOVED_FROM, "a", 4).Add(1, IN_MOVED_TO, "b", 5)},
       false,
       {{Kind::Deleted, 1, "a", {}}, {Kind::Created, 1, "b", {}}}},
      {"the queue and the folder",
       {Records().Add(-1, IN_Q_OVERFLOW).Add(1, IN_DELETE_SELF).Add(1, IN_IGNORED).Add(2, IN_MOVE_SELF).Add(3, IN_UNMOUNT)},
       false,
       {{Kind::Overflow, -1, {}, {}},
        {Kind::FolderGone, 1, {}, {}},
        {Kind::WatchRemoved, 1, {}, {}},
        {Kind::FolderGone, 2, {}, {}},
        {Kind::FolderGone, 3, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::Internal::InotifyTranslator translator;
    std::vector<InotifyChange> out;
    // Each Records is a separate Translate call, so moves whose halves arrive in different reads
    // test the state the translator keeps between calls.
    for (const Records& read : c.reads) translator.Translate(read.bytes, out);
    // A pending move-from is left only when no later record settled it. Flush releases it as
    // Deleted.
    EXPECT_EQ(translator.HasPending(), c.flushAtEnd);
    translator.Flush(out);
    EXPECT_FALSE(translator.HasPending());
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_TRUE(out[i] == c.expected[i]) << i << ": kind " << static_cast<int>(out[i].kind) << " wd " << out[i].wd
                                           << " '" << out[i].name << "' '" << out[i].oldName << "'";
    }
  }
}

// Every mask includes the name and folder-self events. IN_MASK_ADD adds to an existing watch's
// mask instead of replacing it, and IN_ONLYDIR makes the watch fail on a non-directory.
TEST(InotifyMask, AsksTheKernelOnlyForTheChosenKinds) {
  using Platform::Internal::InotifyMaskFor;
  const uint32_t always = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                          IN_MASK_ADD | IN_ONLYDIR | IN_EXCL_UNLINK;
  EXPECT_EQ(InotifyMaskFor(NotifyFilters::FileName | NotifyFilters::DirectoryName), always);
  EXPECT_EQ(InotifyMaskFor(kConfigKinds), always | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE);
  EXPECT_EQ(InotifyMaskFor(NotifyFilters::Security), always | IN_ATTRIB);
  EXPECT_EQ(InotifyMaskFor(NotifyFilters::Size), always | IN_MODIFY | IN_CLOSE_WRITE);
  EXPECT_EQ(InotifyMaskFor(NotifyFilters::LastAccess), always | IN_ACCESS);
}

// Install returns the previously installed factory, nullptr when none was set. Installing nullptr
// returns Current to the shared factory, which leaves the process as the test found it.
TEST(FileSystemWatcherFactoryInstall, InstallsForTheProcessAndRestores) {
  EXPECT_EQ(Platform::IFileSystemWatcherFactory::Current(), FileSystemWatcherFactory::Shared());
  auto mine = std::make_shared<FileSystemWatcherFactory>();
  EXPECT_EQ(Platform::IFileSystemWatcherFactory::Install(mine), nullptr);
  EXPECT_EQ(Platform::IFileSystemWatcherFactory::Current(), mine);
  EXPECT_EQ(Platform::IFileSystemWatcherFactory::Install(nullptr), mine);
  EXPECT_EQ(Platform::IFileSystemWatcherFactory::Current(), FileSystemWatcherFactory::Shared());
}

}  // namespace
