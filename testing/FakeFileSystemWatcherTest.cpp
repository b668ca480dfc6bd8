/*
 * Tests that the fake watchers deliver events only while enabled and not disposed, and that
 * disposing clears the handlers. They also check that the factory's forced create and start
 * failures behave as documented, and that a throwing handler is traced without stopping the next
 * one. WatchRecorder captures what reached the handlers.
 */
#include "testing/FakeFileSystemWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/TraceCapture.h"
#include "testing/WatchRecorder.h"

namespace TestSupport {
namespace {

using Platform::NotifyFilters;
using Platform::WatcherChangeTypes;

TEST(FakeFileSystemWatcher, RaisesOnlyWhileEnabledAndKeepsTheRealRules) {
  auto watchers = std::make_shared<FakeFileSystemWatcherFactory>();
  ScopedFileSystemWatcherFactory installed(watchers);
  // The trailing "/" in the folder still lets the factory's RaiseChanged on "/etc/quillon/..."
  // match, because both sides lose trailing slashes before comparing.
  auto watcher = Platform::IFileSystemWatcherFactory::Current()->Create("/etc/quillon/", "Inkwell.config",
                                                                         NotifyFilters::LastWrite);
  // The recorder is attached before events are enabled, so it sees every delivered event.
  WatchRecorder seen(*watcher);
  // The factory's record is the same object the code under test received, so raising on it reaches
  // the recorder.
  auto fake = watchers->Watchers().at(0);
  EXPECT_EQ(fake->Path(), "/etc/quillon/");
  // The call returns false and delivers nothing, so this event is not among the four counted
  // below.
  EXPECT_FALSE(fake->RaiseChanged("Inkwell.config"));  // not enabled yet

  watcher->SetEnableRaisingEvents(true);
  EXPECT_EQ(fake->Starts(), 1);
  EXPECT_TRUE(fake->RaiseCreated("Inkwell.config"));
  EXPECT_TRUE(fake->RaiseRenamed("Inkwell.config", "Inkwell.config.tmp"));
  // Folder and filter both match the one enabled watcher, so the count is 1.
  EXPECT_EQ(watchers->RaiseChanged("/etc/quillon/Inkwell.config"), 1u);
  // The folder matches but "other.config" is not the filter, so no watcher raises it.
  EXPECT_EQ(watchers->RaiseChanged("/etc/quillon/other.config"), 0u);
  EXPECT_TRUE(fake->RaiseError(std::make_exception_ptr(Platform::IOException("lost"))));
  std::vector<WatchRecorder::Seen> events = seen.Events();
  // The four events are Created, Renamed, Changed and Error, in that order. The two calls that
  // returned false or 0 add nothing.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, WatcherChangeTypes::Created);
  EXPECT_EQ(events[0].fullPath, "/etc/quillon/Inkwell.config");
  // The old full path is built from the watcher's folder plus the old name.
  EXPECT_EQ(events[1].oldFullPath, "/etc/quillon/Inkwell.config.tmp");
  EXPECT_EQ(events[2].type, WatcherChangeTypes::Changed);
  EXPECT_EQ(events[3].error, "System.IO.IOException: lost");

  watcher->Dispose();
  // Disposing removed every handler, including the recorder's.
  EXPECT_EQ(watcher->Changed().HandlerCount(), 0u);
  EXPECT_FALSE(fake->RaiseDeleted("Inkwell.config"));
  EXPECT_TRUE(watchers->ActiveWatchers().empty());
  // Re-enabling a disposed watcher throws ObjectDisposedException with the watcher type as the
  // object name.
  EXPECT_TRUE(Raises({"System.ObjectDisposedException", "Cannot access a disposed object.\nObject name: 'FileSystemWatcher'."},
                     [&] { watcher->SetEnableRaisingEvents(true); }));
}

// The factory is used directly, without installing it as Current().
TEST(FakeFileSystemWatcher, FailsCreatingAndStartingOnRequest) {
  FakeFileSystemWatcherFactory watchers;
  watchers.FailCreate(std::make_exception_ptr(Platform::IOException("no watcher")));
  EXPECT_TRUE(Raises({"System.IO.IOException", "no watcher"}, [&] { watchers.Create("/a", "x", NotifyFilters::Size); }));
  // The forced create failure was used up by the first call.
  EXPECT_NO_THROW(watchers.Create("/a", "x", NotifyFilters::Size));  // once

  watchers.FailStart(std::make_exception_ptr(Platform::UnauthorizedAccessException("denied")), "/locked");
  // The failure was set for "/locked", and this watcher's "/locked/" matches it once the trailing
  // slash is ignored.
  auto locked = watchers.Create("/locked/", "x", NotifyFilters::Size);
  auto open = watchers.Create("/open", "x", NotifyFilters::Size);
  EXPECT_TRUE(Raises({"System.UnauthorizedAccessException", "denied"}, [&] { locked->SetEnableRaisingEvents(true); }));
  // A failed start leaves events disabled.
  EXPECT_FALSE(locked->EnableRaisingEvents());
  open->SetEnableRaisingEvents(true);
  EXPECT_EQ(watchers.ActiveWatchers().size(), 1u);
}

// The failing handler is added before the recorder, so the recorder's run proves delivery
// continued after the exception.
TEST(FakeFileSystemWatcher, AFailingHandlerIsTracedAndTheNextRuns) {
  TraceCapture trace;
  FakeFileSystemWatcherFactory watchers;
  auto watcher = watchers.Create("/a", "x", NotifyFilters::Size);
  Platform::ScopedEventConnection failing = watcher->Changed().Add(
      [](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) { throw Platform::IOException("broke"); });
  WatchRecorder seen(*watcher);
  watcher->SetEnableRaisingEvents(true);
  EXPECT_EQ(watchers.RaiseChanged("/a/x"), 1u);
  EXPECT_EQ(seen.Count(), 1u);
  ASSERT_EQ(trace.Lines().size(), 1u);
  // An rfind from position 0 that returns 0 checks that the trace line starts with the expected
  // text.
  EXPECT_EQ(trace.Lines()[0].rfind("FileSystemWatcher: a handler raised an exception: System.IO.IOException: broke", 0), 0u);
}

}  // namespace
}  // namespace TestSupport
