/*
 * Tests Create and Delete against a scratch folder installed as TMPDIR through a fake environment
 * source. One test checks where the files land, their 0600 mode, that they start empty, that names
 * are unique, and that deleting twice is harmless. The other checks the exception type and message
 * when the folder is missing.
 */
#include "platform/TemporaryFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/ScratchFolder.h"

namespace {

using TestSupport::Raises;

std::shared_ptr<TestSupport::FakeEnvironment> WithTemp(const std::string& folder) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("TMPDIR", folder);
  return fake;
}

TEST(TemporaryFile, CreatesNewPrivateEmptyFilesInTheTemporaryFolder) {
  TestSupport::ScratchFolder folder;
  TestSupport::ScopedEnvironmentSource installed(WithTemp(folder.Path()));
  // With umask 0, an ordinary open would give 0666, so a 0600 result shows that Create sets the
  // mode itself.
  const mode_t previous = ::umask(0);  // the mode must not depend on the umask
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    const std::string path = Platform::TemporaryFile::Create();
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), folder.Path());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    names.insert(path);
  }
  ::umask(previous);
  // Five entries in the set show that all five paths differed.
  EXPECT_EQ(names.size(), 5u);
  for (const std::string& path : names) {
    Platform::TemporaryFile::Delete(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The second delete meets ENOENT, which Delete ignores.
    EXPECT_NO_THROW(Platform::TemporaryFile::Delete(path));  // already gone
  }
}

TEST(TemporaryFile, AMissingFolderIsReported) {
  TestSupport::ScratchFolder folder;
  // The trailing slash matters because Create appends its pattern directly; the message names this
  // folder path.
  const std::string missing = folder.File("missing") + "/";
  TestSupport::ScopedEnvironmentSource installed(WithTemp(missing));
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", "Could not find a part of the path '" + missing + "'."},
                     [] { Platform::TemporaryFile::Create(); }));
}

}  // namespace
