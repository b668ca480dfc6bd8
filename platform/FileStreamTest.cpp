/*
 * Tests FileStream in two ways: through the shared StreamContract suite, and in cases of its own
 * for opening (mode and access, bad arguments, error texts, permissions, file mode, sharing),
 * Append, buffering, FIFOs and failing flushes. Each test works in a ScratchFolder, and most build
 * expected errors from the Wordings texts with the full path filled in. Because DescriptorsOpenOn
 * reads /proc/self/fd, the descriptor checks need Linux. One test changes the working directory
 * and puts it back when it ends.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/ScratchFolder.h"
#include "testing/StreamContract.h"

namespace {

using Platform::Bytes;
using Platform::FileAccess;
using Platform::FileMode;
using Platform::FileShare;
using Platform::FileStream;
using Platform::SeekOrigin;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::ScratchFolder;
using TestSupport::WithParameter;
namespace Wordings = Platform::Wordings;

// The text must contain "{0}"; the first one is replaced by the path.
std::string Quoted(const char* text, const std::string& path) {
  std::string result = text;
  return result.replace(result.find("{0}"), 3, path);
}

// The descriptors of this process open on `path`.
std::vector<int> DescriptorsOpenOn(const std::string& path) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With the error_code overload an entry that cannot be read gives an empty path instead of
    // throwing.
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == path) {
      // The entry's file name is the descriptor number.
      found.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return found;
}

struct FileStreamTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    // Each Open writes a new numbered file, so streams opened by the contract never share a file
    // or a lock.
    std::string path = folder_.WriteFile("contract" + std::to_string(++files_), content);
    return std::make_unique<FileStream>(path, FileMode::Open, FileAccess::ReadWrite);
  }
  static TestSupport::StreamContractProfile Profile() {
    const ExpectedError negativeOffset{"System.ArgumentOutOfRangeException",
                                       WithParameter(Wordings::NeedNonNegative, "offset")};
    const ExpectedError negativeCount{"System.ArgumentOutOfRangeException",
                                      WithParameter(Wordings::NeedNonNegative, "count")};
    const ExpectedError pastEnd{"System.ArgumentException", Wordings::InvalidOffLen};
    TestSupport::StreamContractProfile profile;
    // The texts are matched by position: the negative offset, negative count and past-end errors
    // are listed twice, then the seek, origin, length, write and closed-stream errors follow.
    profile.texts = {
        negativeOffset,
        negativeCount,
        pastEnd,
        negativeOffset,
        negativeCount,
        pastEnd,
        {"System.IO.IOException", Wordings::SeekBeforeBegin},
        {"System.ArgumentException", WithParameter(Wordings::InvalidSeekOrigin, "origin")},
        {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "value")},
        {"System.NotSupportedException", Wordings::StreamNoWrite},
        {"System.ObjectDisposedException", Wordings::FileClosed},
    };
    return profile;
  }

  ScratchFolder folder_;
  int files_ = 0;
};

}  // namespace

namespace TestSupport {
// Runs every StreamContract test on FileStream through FileStreamTraits, with FileStream as the
// instance name.
INSTANTIATE_TYPED_TEST_SUITE_P(FileStream, StreamContract, ::testing::Types<FileStreamTraits>);
}  // namespace TestSupport

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  std::string Existing(const std::string& name, const Bytes& content = {1, 2, 3}) {
    return folder_.WriteFile(name, content);
  }

  ScratchFolder folder_;
};

TEST_F(FileStreamTest, ModeAndAccessTable) {
  const std::string existing = folder_.File("existing");
  const std::string missing = folder_.File("missing");
  const Bytes content{1, 2, 3};
  // Builds the error for an invalid mode and access pair, with "access" as the parameter name.
  auto combo = [](const char* mode, const char* access) {
    return ExpectedError{"System.ArgumentException",
                         WithParameter(std::string("Combining FileMode: ") + mode + " with FileAccess: " + access +
                                           " is invalid.",
                                       "access")};
  };
  const ExpectedError notFound{"System.IO.FileNotFoundException", Quoted(Wordings::FileNotFound, missing)};
  const ExpectedError exists{"System.IO.IOException", Quoted(Wordings::FileExists, existing)};
  const ExpectedError appendRead{"System.ArgumentException", WithParameter(Wordings::InvalidAppendMode, "access")};

  struct Case {
    FileMode mode;
    FileAccess access;
    bool onExisting;
    std::optional<ExpectedError> error;
    int64_t length;  // afterwards, when it opened
    int64_t position;
  };
  // On the existing 3-byte file, Open and OpenOrCreate keep length 3, Create and Truncate cut it
  // to 0, and Append opens with both length and position at 3.
  const Case cases[] = {
      {FileMode::CreateNew, FileAccess::Write, false, {}, 0, 0},
      {FileMode::CreateNew, FileAccess::ReadWrite, true, exists, 0, 0},
      {FileMode::CreateNew, FileAccess::Read, false, combo("CreateNew", "Read"), 0, 0},
      {FileMode::Create, FileAccess::Write, true, {}, 0, 0},
      {FileMode::Create, FileAccess::ReadWrite, false, {}, 0, 0},
      {FileMode::Create, FileAccess::Read, true, combo("Create", "Read"), 0, 0},
      {FileMode::Open, FileAccess::Read, true, {}, 3, 0},
      {FileMode::Open, FileAccess::ReadWrite, false, notFound, 0, 0},
      {FileMode::OpenOrCreate, FileAccess::Read, false, {}, 0, 0},
      {FileMode::OpenOrCreate, FileAccess::Write, true, {}, 3, 0},
      {FileMode::Truncate, FileAccess::Write, true, {}, 0, 0},
      {FileMode::Truncate, FileAccess::Write, false, notFound, 0, 0},
      {FileMode::Truncate, FileAccess::Read, true, combo("Truncate", "Read"), 0, 0},
      {FileMode::Append, FileAccess::Write, true, {}, 3, 3},
      {FileMode::Append, FileAccess::Write, false, {}, 0, 0},
      {FileMode::Append, FileAccess::Read, true, combo("Append", "Read"), 0, 0},
      {FileMode::Append, FileAccess::ReadWrite, true, appendRead, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", access "
                                      << static_cast<int>(c.access) << (c.onExisting ? ", existing" : ", missing"));
    // Each case starts from the same state, because earlier cases create "missing" or cut
    // "existing".
    std::filesystem::remove(existing);
    std::filesystem::remove(missing);
    folder_.WriteFile("existing", content);
    const std::string& path = c.onExisting ? existing : missing;
    if (c.error) {
      // The stream is a temporary inside the lambda, so a stream that opens is closed again at
      // once.
      EXPECT_TRUE(Raises(*c.error, [&] { FileStream(path, c.mode, c.access); }));
      // Checked only for refused opens: neither the missing file nor the existing content may
      // change.
      EXPECT_EQ(std::filesystem::exists(missing), false) << "a refused open creates nothing";
      EXPECT_EQ(ScratchFolder::ReadFile(existing), content) << "a refused open changes nothing";
      continue;
    }
    FileStream stream(path, c.mode, c.access);
    EXPECT_EQ(stream.Name(), path);
    EXPECT_EQ(stream.CanRead(), c.access != FileAccess::Write);
    EXPECT_EQ(stream.CanWrite(), c.access != FileAccess::Read);
    EXPECT_TRUE(stream.CanSeek());
    EXPECT_EQ(stream.Length(), c.length);
    EXPECT_EQ(stream.Position(), c.position);
  }
}

TEST_F(FileStreamTest, ArgumentsOutsideTheEnumerations) {
  const std::string path = Existing("file");
  const ExpectedError badEnum[] = {
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::EnumOutOfRange, "mode")},
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::EnumOutOfRange, "access")},
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::EnumOutOfRange, "share")},
  };
  // 7 lies past Append, 0 below Read, and 8 is a bit that no FileShare value uses.
  EXPECT_TRUE(Raises(badEnum[0], [&] { FileStream(path, static_cast<FileMode>(7), FileAccess::Read); }));
  EXPECT_TRUE(Raises(badEnum[1], [&] { FileStream(path, FileMode::Open, static_cast<FileAccess>(0)); }));
  EXPECT_TRUE(
      Raises(badEnum[2], [&] { FileStream(path, FileMode::Open, FileAccess::Read, static_cast<FileShare>(8)); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "bufferSize")},
                     [&] { FileStream(path, FileMode::Open, FileAccess::Read, FileShare::Read, -1); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter(Wordings::EmptyPath, "path")},
                     [&] { FileStream("", FileMode::Open, FileAccess::Read); }));
  // The NUL is added as a std::string, because a string literal would end at the NUL.
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter(Wordings::NullCharInPath, "path")},
                     [&] { FileStream(path + std::string(1, '\0') + "x", FileMode::Open, FileAccess::Read); }));
}

TEST_F(FileStreamTest, OpenErrorsNameTheFullPath) {
  std::filesystem::path previous = std::filesystem::current_path();
  // Relative paths in the cases resolve inside the scratch folder; the old directory is put back
  // at the end.
  std::filesystem::current_path(folder_.Path());
  std::filesystem::create_directory(folder_.File("sub"));
  Existing("plain");
  struct Case {
    const char* path;  // relative to the scratch folder
    FileMode mode;
    FileAccess access;
    const char* typeName;
    const char* text;
    const char* fullPath;
  };
  // "sub/../missing" is normalised before it is reported, a path through a plain file counts as a
  // missing folder, and a folder opened as a file is access denied, whether read or written.
  const Case cases[] = {
      {"sub/../missing", FileMode::Open, FileAccess::Read, "System.IO.FileNotFoundException", Wordings::FileNotFound,
       "missing"},
      {"nowhere/file", FileMode::Open, FileAccess::Read, "System.IO.DirectoryNotFoundException",
       Wordings::PathNotFound, "nowhere/file"},
      {"nowhere/file", FileMode::Create, FileAccess::Write, "System.IO.DirectoryNotFoundException",
       Wordings::PathNotFound, "nowhere/file"},
      {"plain/file", FileMode::OpenOrCreate, FileAccess::Write, "System.IO.DirectoryNotFoundException",
       Wordings::PathNotFound, "plain/file"},
      {"./sub", FileMode::Open, FileAccess::Read, "System.UnauthorizedAccessException", Wordings::AccessDenied,
       "sub"},
      {"sub", FileMode::Open, FileAccess::Write, "System.UnauthorizedAccessException", Wordings::AccessDenied,
       "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string full = folder_.File(c.fullPath);
    EXPECT_TRUE(Raises({c.typeName, Quoted(c.text, full)}, [&] { FileStream(c.path, c.mode, c.access); }));
  }
  try {
    FileStream("missing", FileMode::Open, FileAccess::Read);
    ADD_FAILURE() << "opened a missing file";
  } catch (const Platform::FileNotFoundException& e) {
    // FileName carries the full path, not the relative one.
    EXPECT_EQ(e.FileName(), folder_.File("missing"));
  }
  FileStream relative("./sub/../plain", FileMode::Open, FileAccess::Read);
  // Name gives the absolute, normalised path.
  EXPECT_EQ(relative.Name(), folder_.File("plain"));
  std::filesystem::current_path(previous);
}

// Permissions do not bind the superuser: run as root (as CI does), the check runs in a forked child
// that first drops to the unprivileged user and group 65534 and reports through its exit status.
TEST_F(FileStreamTest, AccessDeniedWithoutPermission) {
  std::string path = Existing("locked");
  // The file keeps no permission bits, so only the superuser could open it.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  auto check = [&] {
    return Raises({"System.UnauthorizedAccessException", Quoted(Wordings::AccessDenied, path)},
                  [&] { FileStream(path, FileMode::Open, FileAccess::Read); });
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // The folder may be searched by anyone, so that only the file's own permissions refuse the open.
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
  enum Status { kRefused = 0, kNotRefused = 1, kCannotDrop = 2 };
  // Only the exit status comes back from the child; gtest failures inside it would not reach the
  // parent.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Supplementary groups and the group are dropped first, because once the user is no longer
    // root they can no longer be changed; the geteuid check confirms the drop.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
        ::geteuid() == 0) {
      ::_exit(kCannotDrop);
    }
    // _exit ends the child without running atexit handlers or static destructors.
    const ::testing::AssertionResult result = check();
    // The parent sees only the status, so the reason for the failure is printed here.
    if (!result) std::fprintf(stderr, "%s\n", result.message());
    ::_exit(result ? kRefused : kNotRefused);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended abnormally: " << status;
  EXPECT_NE(WEXITSTATUS(status), kCannotDrop) << "the child could not drop to user 65534";
  // Exit status 0 means the open raised UnauthorizedAccessException with the expected text.
  EXPECT_EQ(WEXITSTATUS(status), kRefused) << "an unprivileged open of a file without permissions was not refused as expected";
}

TEST_F(FileStreamTest, NewFilesGetReadWriteLessTheUmaskAndCloseOnExec) {
  // With umask 022 a new file's mode is 0666 less 022, which is 0644. The old mask is put back
  // after the stream closes.
  mode_t mask = ::umask(022);
  std::string path = folder_.File("new");
  {
    FileStream stream(path, FileMode::CreateNew, FileAccess::Write);
    std::vector<int> descriptors = DescriptorsOpenOn(path);
    // Exactly one descriptor, the stream's own, is open on the new file.
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_NE(::fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, 0);
  }
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  // Leaving the scope closed the descriptor.
  EXPECT_TRUE(DescriptorsOpenOn(path).empty());
}

TEST_F(FileStreamTest, SharingConflictsAreRefusedWithoutTouchingTheFile) {
  const Bytes content{7, 8, 9};
  std::string path = Existing("shared", content);
  const ExpectedError conflict{"System.IO.IOException", Quoted(Wordings::SharingViolation, path)};
  {
    // FileShare::None takes the exclusive lock, so every later open is refused, whatever it asks
    // for itself.
    FileStream owner(path, FileMode::Open, FileAccess::ReadWrite, FileShare::None);
    EXPECT_TRUE(Raises(conflict, [&] { FileStream(path, FileMode::Open, FileAccess::Read, FileShare::Read); }));
    EXPECT_TRUE(Raises(conflict, [&] { FileStream(path, FileMode::Create, FileAccess::Write, FileShare::ReadWrite); }));
    EXPECT_TRUE(Raises(conflict, [&] { FileStream(path, FileMode::Open, FileAccess::Read, FileShare::None); }));
    // The refused Create must fail on the lock before any truncation, so the owner's bytes
    // survive.
    EXPECT_EQ(ScratchFolder::ReadFile(path), content) << "a refused Create must not cut the owner's file";
  }
  {
    // Two shared locks can be held together, but an exclusive open fails while either is held.
    FileStream reader(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    FileStream secondReader(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
    EXPECT_TRUE(Raises(conflict, [&] { FileStream(path, FileMode::Open, FileAccess::Write, FileShare::None); }));
  }
  // Once the owners are gone the file opens exclusively.
  FileStream alone(path, FileMode::Open, FileAccess::Read, FileShare::None);
}

TEST_F(FileStreamTest, AppendWritesAtTheEndAndGuardsTheOldContent) {
  std::string path = Existing("log", {1, 2, 3});
  {
    // The stream opens with length 3 and position 3; appendStart_ is 3.
    FileStream stream(path, FileMode::Append, FileAccess::Write);
    const uint8_t more[] = {4, 5};
    stream.Write(more);
    EXPECT_EQ(stream.Length(), 5);
    // Seek(-3, End) would reach 2, before the end at opening (3), so it is refused and the
    // position stays 5.
    EXPECT_TRUE(Raises({"System.IO.IOException", Wordings::SeekAppendOverwrite},
                       [&] { stream.Seek(-3, SeekOrigin::End); }));
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_TRUE(Raises({"System.IO.IOException", Wordings::SetLengthAppendTruncate}, [&] { stream.SetLength(2); }));
    // Offset 3 is not before the end at opening but is before the current end (5), so writes go to
    // the position: 9 replaces the 4 at offset 3.
    stream.Seek(3, SeekOrigin::Begin);
    stream.WriteByte(9);
  }
  EXPECT_EQ(ScratchFolder::ReadFile(path), (Bytes{1, 2, 3, 9, 5}));
}

TEST_F(FileStreamTest, TwoAppendingStreamsKeepEachOthersLines) {
  // Two writers of one log (two processes, or two opens in one) each opened the file at the same
  // end: every write still lands at the end of the file as it is then.
  std::string path = Existing("shared.log", Bytes{'0', '\n'});
  // ReadWrite sharing lets both shared locks coexist; both streams open at position 2.
  FileStream first(path, FileMode::Append, FileAccess::Write, FileShare::ReadWrite, 1024);
  FileStream second(path, FileMode::Append, FileAccess::Write, FileShare::ReadWrite, 1024);
  const auto write = [](FileStream& stream, std::string_view line) {
    stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    // Each line is flushed straight away, so the writes reach the descriptors in the order of the
    // calls.
    stream.Flush();
  };
  write(first, "first 1\n");
  write(second, "second 1\n");
  write(first, "first 2\n");
  // O_APPEND put "first 2" after "second 1", so first's position counts second's 9 bytes as well:
  // 2 + 8 + 9 + 8 = 27.
  EXPECT_EQ(first.Position(), 2 + 8 + 9 + 8);  // the end its own last write reached
  write(second, "second 2\n");
  first.Dispose();
  second.Dispose();
  const Bytes content = ScratchFolder::ReadFile(path);
  EXPECT_EQ(std::string(content.begin(), content.end()), "0\nfirst 1\nsecond 1\nfirst 2\nsecond 2\n");
}

TEST_F(FileStreamTest, WriteAfterReadLandsAtTheLogicalPosition) {
  std::string path = Existing("mixed", Bytes{0, 1, 2, 3, 4, 5, 6, 7});
  {
    FileStream stream(path, FileMode::Open, FileAccess::ReadWrite);
    // With the default buffer the read takes in the whole 8-byte file and delivers 1 byte; 7 stay
    // unread.
    EXPECT_EQ(stream.ReadByte(), 0);  // fills the buffer with all eight bytes
    // The 7 unread bytes are given back first, so 0xF1 lands at offset 1 and not at 8.
    stream.WriteByte(0xF1);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.ReadByte(), 2);
    stream.Seek(-1, SeekOrigin::End);
    // Seek(-1, End) puts the position at 7, so 0xF7 replaces 7 and 0xF8 grows the file to 9 bytes.
    stream.WriteByte(0xF7);
    stream.WriteByte(0xF8);  // still buffered: Length and Seek must see it
    EXPECT_EQ(stream.Length(), 9);
    EXPECT_EQ(stream.Seek(0, SeekOrigin::End), 9);
  }
  EXPECT_EQ(ScratchFolder::ReadFile(path), (Bytes{0, 0xF1, 2, 3, 4, 5, 6, 0xF7, 0xF8}));
}

TEST_F(FileStreamTest, FifoCannotSeek) {
  std::string path = folder_.File("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Read and write access opens a FIFO without waiting for a partner.
  FileStream stream(path, FileMode::Open, FileAccess::ReadWrite);
  EXPECT_FALSE(stream.CanSeek());
  const ExpectedError noSeek{"System.NotSupportedException", Wordings::StreamNoSeek};
  EXPECT_TRUE(Raises(noSeek, [&] { stream.Length(); }));
  EXPECT_TRUE(Raises(noSeek, [&] { stream.Position(); }));
  EXPECT_TRUE(Raises(noSeek, [&] { stream.Seek(0, SeekOrigin::Begin); }));
  EXPECT_TRUE(Raises(noSeek, [&] { stream.SetPosition(0); }));
  EXPECT_TRUE(Raises(noSeek, [&] { stream.SetLength(0); }));

  const uint8_t message[] = {'p', 'i', 'p', 'e'};
  stream.Write(message);
  Bytes received(4);
  // If the 4 written bytes stayed in the buffer, this read would wait on an empty pipe forever.
  stream.ReadExactly(received);  // the read sends the buffered bytes first
  EXPECT_EQ(received, Bytes(std::begin(message), std::end(message)));
}

TEST_F(FileStreamTest, FullDeviceFailsAtFlushOrDisposeAndStillCloses) {
  const char* device = "/dev/full";
  if (::access(device, W_OK) != 0) {
    GTEST_SKIP() << device << " is not available";
  }
  // The system's text, then the path in quotes.
  const ExpectedError full{"System.IO.IOException", std::string("No space left on device : '") + device + "'"};
  const uint8_t bytes[] = {1, 2, 3};
  {
    FileStream stream(device, FileMode::Open, FileAccess::Write);
    stream.Write(bytes);  // buffered
    // Flush fails with ENOSPC, and the 3 bytes stay in the buffer because none were written.
    EXPECT_TRUE(Raises(full, [&] { stream.Flush(); }));
    // Dispose tries the kept bytes again and fails, but only after closing the descriptor.
    EXPECT_TRUE(Raises(full, [&] { stream.Dispose(); })) << "the unwritten bytes are tried again";
    EXPECT_TRUE(DescriptorsOpenOn(device).empty());
    EXPECT_FALSE(stream.CanWrite());
    // A second Dispose on a closed stream must not raise, or the test fails with an uncaught
    // exception.
    stream.Dispose();
  }
  {
    FileStream stream(device, FileMode::Open, FileAccess::Write);
    stream.Write(bytes);
    // Without an earlier Flush, the first failure comes from Dispose, which still closes the
    // descriptor.
    EXPECT_TRUE(Raises(full, [&] { stream.Dispose(); }));
    EXPECT_TRUE(DescriptorsOpenOn(device).empty());
  }
  {
    // Destroyed without Dispose: the failure is swallowed, the descriptor still closed.
    FileStream stream(device, FileMode::Open, FileAccess::Write);
    stream.Write(bytes);
  }
  // The destructor ran into the same failure, did not raise it, and closed the descriptor.
  EXPECT_TRUE(DescriptorsOpenOn(device).empty());
}

}  // namespace
