#include "platform/FileSystemAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/FailingFileSystem.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Bytes;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::FileHandle;
using Platform::FileSystemAccess;
using TestSupport::ExpectedError;
using TestSupport::FailingFileSystem;
using TestSupport::FileCall;
using TestSupport::Raises;
using TestSupport::ScratchFolder;
namespace Wordings = Platform::Wordings;

std::string Quoted(const char* text, const std::string& path) {
  std::string result = text;
  return result.replace(result.find("{0}"), 3, path);
}

ExpectedError SystemError(const char* text, const std::string& path) {
  return {"System.IO.IOException", std::string(text) + " : '" + path + "'"};
}

// Every name in folder, dot-files included (leftover temporaries show up here).
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What FileStream raised (type name and message), or nothing.
std::optional<ExpectedError> Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const Platform::Exception& e) {
    return ExpectedError{e.TypeName(), e.Message()};
  }
  return std::nullopt;
}

class FileSystemAccessTest : public ::testing::Test {
 protected:
  // The layer installed now (a decorator a test installed, else the system's).
  static std::shared_ptr<FileSystemAccess> Layer() { return FileSystemAccess::Current(); }

  ScratchFolder folder_;
};

TEST_F(FileSystemAccessTest, OpenFailsExactlyAsFileStreamForTheSameCondition) {
  using Platform::FileAccess;
  using Platform::FileMode;
  using Platform::FileStream;
  const std::string existing = folder_.WriteFile("existing", Bytes{1});
  const std::string missing = folder_.File("missing");
  const std::string inMissingFolder = folder_.File("nowhere/file");
  const std::string underFile = existing + "/file";
  const std::string tooLong = folder_.File(std::string(300, 'n'));

  struct Case {
    const char* what;
    std::string path;
    FileMode mode;
    FileAccess access;
    int flags;
    const char* typeName;
  };
  const Case cases[] = {
      {"missing file", missing, FileMode::Open, FileAccess::Read, O_RDONLY, "System.IO.FileNotFoundException"},
      {"missing folder", inMissingFolder, FileMode::Open, FileAccess::Read, O_RDONLY,
       "System.IO.DirectoryNotFoundException"},
      {"missing folder, creating", inMissingFolder, FileMode::Append, FileAccess::Write, O_WRONLY | O_CREAT | O_APPEND,
       "System.IO.DirectoryNotFoundException"},
      {"file as folder", underFile, FileMode::Open, FileAccess::Read, O_RDONLY, "System.IO.DirectoryNotFoundException"},
      {"folder as file", folder_.Path(), FileMode::Open, FileAccess::Write, O_WRONLY,
       "System.UnauthorizedAccessException"},
      {"name too long", tooLong, FileMode::Open, FileAccess::Read, O_RDONLY, "System.IO.IOException"},
      {"exists", existing, FileMode::CreateNew, FileAccess::Write, O_WRONLY | O_CREAT | O_EXCL,
       "System.IO.IOException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ExpectedError> streamError = Raised([&] { FileStream(c.path, c.mode, c.access); });
    ASSERT_TRUE(streamError.has_value());
    EXPECT_EQ(streamError->typeName, c.typeName);
    EXPECT_TRUE(Raises(*streamError, [&] { Layer()->Open(c.path, c.flags); }));
  }
}

TEST_F(FileSystemAccessTest, EveryErrnoRaisesTheTableEntryNamingThePath) {
  const std::string path = folder_.File("log.txt");
  struct Case {
    int error;
    ExpectedError expected;
  };
  const Case cases[] = {
      {EACCES, {"System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, path)}},
      {EPERM, {"System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, path)}},
      {EISDIR, {"System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, path)}},
      {ENOENT, {"System.IO.FileNotFoundException", Quoted(Wordings::FileNotFound, path)}},
      {ENOTDIR, {"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, path)}},
      {EWOULDBLOCK, {"System.IO.IOException", Quoted(Wordings::SharingViolation, path)}},
      {ENOSPC, SystemError("No space left on device", path)},
      {EDQUOT, SystemError("Disk quota exceeded", path)},
      {EFBIG, SystemError("File too large", path)},
      {EROFS, SystemError("Read-only file system", path)},
      {EMFILE, SystemError("Too many open files", path)},
      {EIO, SystemError("Input/output error", path)},
  };
  FailingFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    files.Fail(FileCall::Open, c.error);
    EXPECT_TRUE(Raises(c.expected, [&] { Layer()->Open(path, O_RDONLY); }));
  }
  // O_CREAT blames the folder for ENOENT.
  files.Fail(FileCall::Open, ENOENT);
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, path)},
                     [&] { Layer()->Open(path, O_WRONLY | O_CREAT); }));
}

TEST_F(FileSystemAccessTest, InterruptedCallsAreRepeatedNotReported) {
  const std::string path = folder_.File("log.txt");
  FailingFileSystem files;
  files.Fail(FileCall::Open, EINTR, 1, 3).Fail(FileCall::Write, EINTR, 1, 2).Fail(FileCall::Sync, EINTR);
  FileHandle file = Layer()->Open(path, O_WRONLY | O_CREAT | O_APPEND);
  Layer()->Write(file, Bytes{'a', 'b'});
  Layer()->Sync(file);
  EXPECT_EQ(files.Calls(FileCall::Open), 4);
  EXPECT_EQ(files.Calls(FileCall::Write), 3);
  EXPECT_EQ(ScratchFolder::ReadFile(path), (Bytes{'a', 'b'}));
}

TEST_F(FileSystemAccessTest, WriteGoesOnAfterShortWritesAndCountsWhatLandedBeforeAFailure) {
  const std::string path = folder_.File("log.txt");
  const Bytes line{'o', 'n', 'e', ' ', 'l', 'i', 'n', 'e', '\n'};
  FailingFileSystem files;
  FileHandle file = Layer()->Open(path, O_WRONLY | O_CREAT | O_APPEND);

  files.ShortWrite(2).ShortWrite(1, 0, 2);
  size_t written = 0;
  Layer()->Write(file, line, written);
  EXPECT_EQ(written, line.size());
  EXPECT_EQ(files.Calls(FileCall::Write), 3);
  EXPECT_EQ(ScratchFolder::ReadFile(path), line);

  // A disk that fills up inside the buffer: part of it lands, then ENOSPC.
  files.ShortWrite(3, ENOSPC);
  EXPECT_TRUE(Raises(SystemError("No space left on device", path), [&] { Layer()->Write(file, line, written); }));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(ScratchFolder::ReadFile(path).size(), line.size() + 3);
}

TEST_F(FileSystemAccessTest, StatGivesSizeLinksAndBirthTimeAsTheLayerBelowReportsThem) {
  const std::string path = folder_.WriteFile("log.txt", Bytes(10, 'x'));
  FileHandle file = Layer()->Open(path, O_RDONLY);
  EXPECT_EQ(Layer()->Stat(file).size, 10);
  EXPECT_EQ(Layer()->Stat(file).linkCount, 1u);
  std::optional<Platform::FileStatus> byPath = Layer()->Stat(path);
  ASSERT_TRUE(byPath.has_value());
  EXPECT_TRUE(byPath->isRegularFile);
  EXPECT_EQ(byPath->lastWriteTimeUtc.Kind(), DateTimeKind::Utc);
  EXPECT_FALSE(Layer()->Stat(folder_.File("missing")).has_value());
  EXPECT_FALSE(Layer()->Stat(path + "/below").has_value()) << "ENOTDIR reads as nothing there";

  const DateTime born(2024, 3, 5, 14, 7, 9, DateTimeKind::Utc);
  {
    FailingFileSystem files;
    files.SetBirthTime(path, born).SetSize(path, 99999);
    EXPECT_EQ(Layer()->Stat(path)->birthTimeUtc, born);
    EXPECT_EQ(Layer()->Stat(path)->size, 99999);
    EXPECT_EQ(Layer()->Stat(file).size, 99999) << "a descriptor opened on the path sees the size too";
    files.SetBirthTime(path, std::nullopt);
    EXPECT_FALSE(Layer()->Stat(path)->birthTimeUtc.has_value());
  }
  EXPECT_EQ(Layer()->Stat(path)->size, 10) << "the real layer is back";

  // An unlinked file's descriptor reports no names left.
  Layer()->Unlink(path);
  EXPECT_EQ(Layer()->Stat(file).linkCount, 0u);
}

TEST_F(FileSystemAccessTest, TruncateLockAndUnlink) {
  const std::string path = folder_.WriteFile("log.txt", Bytes(10, 'x'));
  FileHandle owner = Layer()->Open(path, O_RDWR);
  FileHandle other = Layer()->Open(path, O_RDONLY);

  EXPECT_EQ(Layer()->Lock(owner, Platform::FileLockKind::Shared), Platform::LockResult::Locked);
  EXPECT_EQ(Layer()->Lock(other, Platform::FileLockKind::Shared), Platform::LockResult::Locked);
  EXPECT_EQ(Layer()->Lock(owner, Platform::FileLockKind::Exclusive), Platform::LockResult::Conflict);
  EXPECT_EQ(Layer()->Lock(other, Platform::FileLockKind::Unlock), Platform::LockResult::Locked);
  EXPECT_EQ(Layer()->Lock(owner, Platform::FileLockKind::Exclusive), Platform::LockResult::Locked);
  {
    FailingFileSystem files;
    files.Fail(FileCall::Lock, ENOLCK);
    EXPECT_EQ(Layer()->Lock(other, Platform::FileLockKind::Shared), Platform::LockResult::Unsupported);
  }

  Layer()->Truncate(owner, 4);
  EXPECT_EQ(ScratchFolder::ReadFile(path).size(), 4u);
  const ExpectedError negative{"System.ArgumentOutOfRangeException",
                               TestSupport::WithParameter(Wordings::NeedNonNegative, "length")};
  EXPECT_TRUE(Raises(negative, [&] { Layer()->Truncate(owner, -1); }));

  Layer()->Unlink(path);
  EXPECT_TRUE(Raises({"System.IO.FileNotFoundException", Quoted(Wordings::FileNotFound, path)},
                     [&] { Layer()->Unlink(path); }));
  const std::string inMissing = folder_.File("gone/log.txt");
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, inMissing)},
                     [&] { Layer()->Unlink(inMissing); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", TestSupport::WithParameter(Wordings::NullCharInPath, "path")},
                     [&] { Layer()->Unlink(folder_.File(std::string("a\0b", 3))); }));
}

TEST_F(FileSystemAccessTest, CreateDirectoriesMakesEveryMissingLevelLessTheUmask) {
  mode_t previous = ::umask(027);
  const std::string deep = folder_.File("a/b/c");
  Layer()->CreateDirectories(deep);
  Layer()->CreateDirectories(deep + "/");  // already there
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0750u);

  const std::string file = folder_.WriteFile("plain", Bytes{1});
  EXPECT_TRUE(Raises({"System.IO.IOException", Quoted(Wordings::FileExists, file)},
                     [&] { Layer()->CreateDirectories(file); }));
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, file + "/sub")},
                     [&] { Layer()->CreateDirectories(file + "/sub"); }));
}

// The move never replaces, whichever way the file system lets it place the name.
TEST_F(FileSystemAccessTest, MoveNeverReplacesAnExistingFile) {
  const Bytes content{'l', 'o', 'g'};
  const Bytes earlier{'o', 'l', 'd'};
  enum class Target { Free, Taken, TakenJustInTime };
  struct Case {
    const char* way;
    int renameFlagError;  // injected on renameat2 RENAME_NOREPLACE; 0: the flag works
    int linkError;        // injected on link; 0: hard links work
  };
  const Case ways[] = {
      {"renameat2 without replacing", 0, 0},
      {"link, then unlink", EINVAL, 0},
      {"check, then rename", EINVAL, EPERM},
  };
  for (const Case& way : ways) {
    for (Target target : {Target::Free, Target::Taken, Target::TakenJustInTime}) {
      SCOPED_TRACE(std::string(way.way) + ", target " + std::to_string(static_cast<int>(target)));
      ScratchFolder folder;
      const std::string source = folder.WriteFile("Quillon_log.txt", content);
      const std::string archive = folder.File("Quillon_log_01.txt");
      FailingFileSystem files;
      if (way.renameFlagError != 0) {
        files.Fail(FileCall::RenameNoReplace, way.renameFlagError);
      }
      if (way.linkError != 0) {
        files.Fail(FileCall::Link, way.linkError);
      }
      if (target == Target::Taken) {
        folder.WriteFile("Quillon_log_01.txt", earlier);
      } else if (target == Target::TakenJustInTime) {
        files.CreateBeforeMove(archive, earlier);
      }

      bool moved = Layer()->Move(source, archive);

      EXPECT_EQ(moved, target == Target::Free);
      EXPECT_EQ(ScratchFolder::ReadFile(archive), moved ? content : earlier);
      EXPECT_EQ(std::filesystem::exists(source), !moved);
      if (!moved) {
        EXPECT_EQ(ScratchFolder::ReadFile(source), content);
      }
    }
  }
}

TEST_F(FileSystemAccessTest, MoveNamesTheMissingSideOrTheSource) {
  const std::string source = folder_.WriteFile("log.txt", Bytes{1});
  const std::string missingSource = folder_.File("missing.txt");
  const std::string intoMissingFolder = folder_.File("archive/log_01.txt");
  EXPECT_TRUE(Raises({"System.IO.FileNotFoundException", Quoted(Wordings::FileNotFound, missingSource)},
                     [&] { (void)Layer()->Move(missingSource, folder_.File("x.txt")); }));
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, intoMissingFolder)},
                     [&] { (void)Layer()->Move(source, intoMissingFolder); }));
  FailingFileSystem files;
  files.Fail(FileCall::RenameNoReplace, EACCES);
  EXPECT_TRUE(Raises({"System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, source)},
                     [&] { (void)Layer()->Move(source, folder_.File("x.txt")); }));
}

class CrossDeviceMoveTest : public FileSystemAccessTest {
 protected:
  CrossDeviceMoveTest() {
    std::filesystem::create_directory(from_);
    std::filesystem::create_directory(to_);
    files_.SeparateFolders();
  }

  // Large enough for several reads and writes of the copy.
  const Bytes content_ = [] {
    Bytes bytes(200 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(i * 7);
    }
    return bytes;
  }();
  const std::string from_ = folder_.File("current");
  const std::string to_ = folder_.File("archive");
  const std::string source_ = from_ + "/app.txt";
  const std::string archive_ = to_ + "/app_00.txt";
  FailingFileSystem files_;
};

TEST_F(CrossDeviceMoveTest, CopiesSyncsPlacesThenRemovesTheSource) {
  folder_.WriteFile("current/app.txt", content_);
  ::chmod(source_.c_str(), 0640);

  EXPECT_TRUE(Layer()->Move(source_, archive_));

  EXPECT_EQ(ScratchFolder::ReadFile(archive_), content_);
  EXPECT_FALSE(std::filesystem::exists(source_));
  EXPECT_EQ(NamesIn(to_), std::vector<std::string>{"app_00.txt"}) << "no temporary left";
  EXPECT_GE(files_.Calls(FileCall::Sync), 1);
  struct stat info {};
  ASSERT_EQ(::stat(archive_.c_str(), &info), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0640u & ~mask) << "the source's permissions (less the umask)";
}

TEST_F(CrossDeviceMoveTest, AFailureAnywhereKeepsTheSourceAndLeavesNoCopy) {
  // Writes and syncs of the copy name it: a hidden name beside the archive.
  const std::string copy = to_ + "/.app_00.txt.";
  struct Case {
    const char* what;
    std::function<void()> inject;
    const char* typeName;
    std::string messageStart;
  };
  const Case cases[] = {
      {"disk full mid-copy", [&] { files_.ShortWrite(1000, ENOSPC, 2); }, "System.IO.IOException",
       "No space left on device : '" + copy},
      {"sync fails", [&] { files_.Fail(FileCall::Sync, EIO); }, "System.IO.IOException",
       "Input/output error : '" + copy},
      {"read fails", [&] { files_.Fail(FileCall::Read, EIO, 2); }, "System.IO.IOException",
       SystemError("Input/output error", source_).message},
      {"source cannot be removed", [&] { files_.FailOn(FileCall::Unlink, source_, EACCES); },
       "System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, source_)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.WriteFile("current/app.txt", content_);
    c.inject();
    std::optional<ExpectedError> raised = Raised([&] { (void)Layer()->Move(source_, archive_); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->typeName, c.typeName);
    EXPECT_EQ(raised->message.substr(0, c.messageStart.size()), c.messageStart);
    EXPECT_EQ(ScratchFolder::ReadFile(source_), content_);
    EXPECT_TRUE(NamesIn(to_).empty()) << "neither the archive nor a temporary may stay";
  }
}

TEST_F(CrossDeviceMoveTest, ANameTakenBeforeOrDuringTheCopyIsNotReplaced) {
  const Bytes earlier{'o', 'l', 'd'};
  folder_.WriteFile("current/app.txt", content_);
  folder_.WriteFile("archive/app_00.txt", earlier);
  EXPECT_FALSE(Layer()->Move(source_, archive_));
  EXPECT_EQ(NamesIn(to_), std::vector<std::string>{"app_00.txt"});

  std::filesystem::remove(archive_);
  // The name is taken while the copy is made: just before the copy is placed.
  files_.Before(FileCall::RenameNoReplace, [&] { folder_.WriteFile("archive/app_00.txt", earlier); }, 2);
  EXPECT_FALSE(Layer()->Move(source_, archive_));
  EXPECT_EQ(ScratchFolder::ReadFile(archive_), earlier);
  EXPECT_EQ(ScratchFolder::ReadFile(source_), content_);
  EXPECT_EQ(NamesIn(to_), std::vector<std::string>{"app_00.txt"}) << "the copy is removed";
}

TEST_F(FileSystemAccessTest, CopyLeavesTheSourceAndNeverReplaces) {
  const std::string source = folder_.WriteFile("a.txt", Bytes{1, 2, 3});
  const std::string target = folder_.File("b.txt");
  EXPECT_TRUE(Layer()->Copy(source, target));
  EXPECT_EQ(ScratchFolder::ReadFile(target), (Bytes{1, 2, 3}));
  EXPECT_EQ(ScratchFolder::ReadFile(source), (Bytes{1, 2, 3}));
  folder_.WriteFile("b.txt", Bytes{9});
  EXPECT_FALSE(Layer()->Copy(source, target));
  EXPECT_EQ(ScratchFolder::ReadFile(target), (Bytes{9}));
  EXPECT_EQ(NamesIn(folder_.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileSystemAccessTest, ListFilesMatchesFilesByWildcardInOrdinalOrder) {
  for (const char* name : {"a.txt", "A.txt", "b.txt", ".hidden.txt", "ab.log", "é.txt", "😀.txt", "Ａ.txt"}) {
    folder_.WriteFile(name, Bytes{1});
  }
  std::filesystem::create_directory(folder_.File("folder.txt"));
  std::filesystem::create_symlink(folder_.File("a.txt"), folder_.File("link.txt"));
  std::filesystem::create_symlink(folder_.File("folder.txt"), folder_.File("folderlink.txt"));
  std::filesystem::create_symlink(folder_.File("gone"), folder_.File("dangling.txt"));

  using Names = std::vector<std::string>;
  struct Case {
    const char* wildcard;
    Names expected;
  };
  const Case cases[] = {
      // UTF-16 order puts the surrogate pair of 😀 (D83D) before Ａ (FF21), unlike byte order.
      {"*.txt", {".hidden.txt", "A.txt", "a.txt", "b.txt", "link.txt", "é.txt", "😀.txt", "Ａ.txt"}},
      {"?.txt", {"A.txt", "a.txt", "b.txt", "é.txt", "Ａ.txt"}},
      {"??.txt", {"😀.txt"}},
      {"a*", {"a.txt", "ab.log"}},
      {"*b*", {"ab.log", "b.txt"}},
      {"*.*.*", {".hidden.txt"}},
      {"*", {".hidden.txt", "A.txt", "a.txt", "ab.log", "b.txt", "link.txt", "é.txt", "😀.txt", "Ａ.txt"}},
      {"folder*", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wildcard);
    EXPECT_EQ(Layer()->ListFiles(folder_.Path(), c.wildcard), c.expected);
  }

  const std::string missing = folder_.File("missing");
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", Quoted(Wordings::PathNotFound, missing)},
                     [&] { Layer()->ListFiles(missing, "*"); }));
}

TEST_F(FileSystemAccessTest, FullPathIsFileStreamsAndResolvesNoLink) {
  std::filesystem::create_symlink(folder_.Path(), folder_.File("link"));
  const std::string path = folder_.File("link/./sub/../log.txt");
  EXPECT_EQ(FileSystemAccess::FullPath(path), folder_.File("link/log.txt"));
  Platform::FileStream stream(folder_.File("link/./log.txt"), Platform::FileMode::Create, Platform::FileAccess::Write);
  EXPECT_EQ(stream.Name(), FileSystemAccess::FullPath(folder_.File("link/./log.txt")));
  EXPECT_EQ(FileSystemAccess::FullPath("log.txt"), (std::filesystem::current_path() / "log.txt").string());
}

}  // namespace
