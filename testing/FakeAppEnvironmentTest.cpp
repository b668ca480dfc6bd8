/*
 * Tests that FakeAppEnvironment derives its process and folder facts from a FakeEnvironment until
 * a test overrides them, and that it serves files from disk and from memory. The file tests also
 * cover forced open failures and the record of every probed path. Each test builds its own
 * FakeAppEnvironment, so no state carries between them.
 */
#include "testing/FakeAppEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Exception.h"
#include "testing/ScratchFolder.h"

namespace {

using TestSupport::FakeAppEnvironment;
using TestSupport::FakeEnvironment;

// The raw process path ends in " (deleted)", and every derived fact shown here is read with that
// suffix removed. The base name also drops the extension ("tool.bin" gives "tool"). The base
// directory keeps a trailing "/", and the temp path is TMPDIR with a "/" appended.
TEST(FakeAppEnvironment, FactsFollowTheFakeEnvironmentUntilSet) {
  auto environment = std::make_shared<FakeEnvironment>();
  // The setters return the fake itself, so the three calls chain on one line.
  environment->SetRawProcessPath("/srv/tool/bin/tool.bin (deleted)").SetProcessId(77).SetVariable("TMPDIR", "/scratch");
  FakeAppEnvironment app(environment);
  EXPECT_EQ(app.CurrentProcessFilePath(), "/srv/tool/bin/tool.bin");
  EXPECT_EQ(app.CurrentProcessBaseName(), "tool");
  EXPECT_EQ(app.CurrentProcessId(), 77);
  EXPECT_EQ(app.EntryAssemblyLocation(), "/srv/tool/bin");
  EXPECT_EQ(app.EntryAssemblyFileName(), "tool.bin");
  EXPECT_EQ(app.AppDomainBaseDirectory(), "/srv/tool/bin/");
  EXPECT_EQ(app.UserTempFilePath(), "/scratch/");

  // Explicit values replace the derived ones from here on.
  app.SetEntryAssemblyLocation("/entry").SetAppDomainBaseDirectory("/base/");
  EXPECT_EQ(app.EntryAssemblyLocation(), "/entry");
  EXPECT_EQ(app.AppDomainBaseDirectory(), "/base/");
}

// Files can live on disk or only in memory. A failure can be forced for one path or for every
// path, and each existence check and load is recorded in ProbedFiles.
TEST(FakeAppEnvironment, FilesInMemoryOnDiskAndFailingToOpen) {
  TestSupport::ScratchFolder scratch;
  // Writes the four bytes "disk" to a real scratch file and returns its full path.
  const std::string onDisk = scratch.WriteFile("a.config", std::span<const uint8_t>(
                                                                reinterpret_cast<const uint8_t*>("disk"), 4));
  FakeAppEnvironment app;
  // The in-memory text starts with a UTF-8 byte-order mark, which LoadTextFile drops, so only
  // "memory" comes back.
  app.AddFile("/nowhere/b.config", "\xEF\xBB\xBFmemory");
  EXPECT_TRUE(app.FileExists(onDisk));
  EXPECT_TRUE(app.FileExists("/nowhere/b.config"));
  EXPECT_FALSE(app.FileExists("/nowhere/c.config"));
  EXPECT_EQ(app.LoadTextFile(onDisk)->ReadToEnd(), "disk");
  EXPECT_EQ(app.LoadTextFile("/nowhere/b.config")->ReadToEnd(), "memory");

  // A failure set for one path leaves other paths loading normally.
  app.FailFileOpening(FakeAppEnvironment::OpenFailure::UnauthorizedAccess, onDisk);
  EXPECT_THROW(app.LoadTextFile(onDisk), Platform::UnauthorizedAccessException);
  EXPECT_EQ(app.LoadTextFile("/nowhere/b.config")->ReadToEnd(), "memory");
  // With no path, the failure applies to every file, including in-memory ones.
  app.FailFileOpening(FakeAppEnvironment::OpenFailure::IO);
  EXPECT_THROW(app.LoadTextFile("/nowhere/b.config"), Platform::IOException);
  // Clears both the any-file failure and the one set for onDisk; the load below succeeds only
  // after both are None.
  app.FailFileOpening(FakeAppEnvironment::OpenFailure::None).FailFileOpening(FakeAppEnvironment::OpenFailure::None, onDisk);
  EXPECT_EQ(app.LoadTextFile(onDisk)->ReadToEnd(), "disk");

  // Counts three FileExists calls and six LoadTextFile calls, including the two that threw, giving
  // 9. The missing c.config is recorded too.
  EXPECT_EQ(app.ProbedFiles().size(), 9u);
  EXPECT_EQ(app.ProbedFiles().front(), onDisk);
}

}  // namespace
