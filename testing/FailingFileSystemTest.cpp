#include "testing/FailingFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Bytes;
using Platform::FileSystemAccess;
using TestSupport::FailingFileSystem;
using TestSupport::FileCall;
using TestSupport::ScratchFolder;

// Whether unlinking path raised (any exception).
bool UnlinkFails(const std::string& path) {
  try {
    FileSystemAccess::Current()->Unlink(path);
  } catch (const Platform::Exception&) {
    return true;
  }
  return false;
}

TEST(FailingFileSystem, CountsMatchingCallsFromInjectionAndRestoresTheLayerBelow) {
  ScratchFolder folder;
  std::shared_ptr<FileSystemAccess> before = FileSystemAccess::Current();
  {
    FailingFileSystem files;
    EXPECT_EQ(FileSystemAccess::Current(), files.Layer());
    const std::string target = folder.File("target");
    const std::string other = folder.File("other");
    // Unlinks of target: the 1st passes, the 2nd and 3rd fail, the 4th passes; other paths do not count.
    files.FailOn(FileCall::Unlink, target, EBUSY, 2, 2);
    bool outcomes[4] = {};
    for (bool& failed : outcomes) {
      folder.WriteFile("target", Bytes{1});
      folder.WriteFile("other", Bytes{1});
      EXPECT_FALSE(UnlinkFails(other));
      failed = UnlinkFails(target);
    }
    EXPECT_FALSE(outcomes[0]);
    EXPECT_TRUE(outcomes[1]);
    EXPECT_TRUE(outcomes[2]);
    EXPECT_FALSE(outcomes[3]);
    EXPECT_EQ(files.Calls(FileCall::Unlink), 8);

    // An action runs before the chosen call, which then goes ahead.
    int ran = 0;
    files.Before(FileCall::MakeDirectory, [&] { ran += std::filesystem::exists(folder.File("made")) ? 100 : 1; });
    FileSystemAccess::Current()->CreateDirectories(folder.File("made"));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("made")));
  }
  EXPECT_EQ(FileSystemAccess::Current(), before);
}

}  // namespace
