#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/FailingFileSystem.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::AtomicFile::Write;
using Platform::AtomicFile::WriteAllBytes;
using TestSupport::FileCall;
using TestSupport::Raises;
using TestSupport::ScratchFolder;

Platform::ByteSpan Span(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Read(const std::string& path) {
  Platform::Bytes bytes = ScratchFolder::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, CreatesAndReplacesFilesLeavingNothingElse) {
  ScratchFolder folder;
  const std::string target = folder.File("settings.json");
  WriteAllBytes(target, Span("first"));
  EXPECT_EQ(Read(target), "first");
  Write(target, [](Platform::Stream& file) {
    file.Write(Span("sec"));
    file.Write(Span("ond"));
  });
  EXPECT_EQ(Read(target), "second");
  WriteAllBytes(target, {});
  EXPECT_EQ(Read(target), "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"settings.json"});
}

// The temporary's name does not grow with the target's: a target of 255 bytes (the limit) works.
TEST(AtomicFile, WritesATargetWhoseNameIsAsLongAsTheFileSystemAllows) {
  ScratchFolder folder;
  const std::string name(251, 'n');
  WriteAllBytes(folder.File(name + ".eml"), Span("body"));
  EXPECT_EQ(Read(folder.File(name + ".eml")), "body");
  EXPECT_EQ(Names(folder), std::vector<std::string>{name + ".eml"});
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileOrNoneAndNoTemporary) {
  ScratchFolder folder;
  const std::string existing = folder.WriteFile("old.txt", Span("old content"));
  const std::string absent = folder.File("new.txt");
  for (const std::string& target : {existing, absent}) {
    EXPECT_THROW(Write(target,
                       [](Platform::Stream& file) {
                         file.Write(Span("half of the"));
                         throw Platform::IOException("disk full");
                       }),
                 Platform::IOException);
  }
  {
    // The disk fills up inside the buffer, and a rename that fails.
    TestSupport::FailingFileSystem files;
    files.ShortWrite(3, ENOSPC);
    EXPECT_THROW(WriteAllBytes(existing, Span("new content")), Platform::IOException);
    files.Fail(FileCall::Rename, EIO);
    EXPECT_THROW(WriteAllBytes(existing, Span("new content")), Platform::IOException);
  }
  EXPECT_EQ(Read(existing), "old content");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"old.txt"});
}

TEST(AtomicFile, RefusesAFolderInPlaceOfTheTargetAndAMissingFolderNamingTheTarget) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.File("taken"));
  EXPECT_TRUE(Raises({"System.UnauthorizedAccessException", "Access to the path '" + folder.File("taken") + "' is denied."},
                     [&] { WriteAllBytes(folder.File("taken"), Span("x")); }));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken")));
  const std::string missing = folder.File("missing/file.txt");
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", "Could not find a part of the path '" + missing + "'."},
                     [&] { WriteAllBytes(missing, Span("x")); }));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, KeepsTheTargetsPermissionBits) {
  ScratchFolder folder;
  const std::string target = folder.WriteFile("private.txt", Span("a"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  WriteAllBytes(target, Span("b"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
