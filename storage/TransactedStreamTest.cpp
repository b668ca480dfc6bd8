/*
 * Tests transacted mode in two ways. Through RootStorage, they check that file and memory sources
 * are left unchanged, that a read-only source gets no overlay, and that a failed open leaves no
 * temporary file. Directly on TransactedStream, they use a byte-counting source to check which
 * writes copy a source sector, how a short last sector reads, how writes are split at sector
 * boundaries, and what Length and SetLength do. A fake environment points TMPDIR at a scratch
 * folder, so every overlay file the code makes can be counted.
 */
#include "storage/TransactedStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Bytes;
using Platform::FileAccess;
using Platform::FileMode;
using TestSupport::CompoundFileWriter;
using TestSupport::CountingStream;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::ScratchFolder;

// Values run from 1 to 251 and are never zero, so zero-fill stands out. The salt shifts the
// sequence, so different writes differ.
Bytes Pattern(size_t size, uint8_t salt) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 41 + salt * 3 + 7) % 251 + 1);
  return bytes;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Rewinds first, so the whole stream is compared whatever its current position.
Bytes Content(Platform::Stream& stream) {
  stream.SetPosition(0);
  Platform::MemoryStream sink;
  stream.CopyTo(sink, 1000);
  return sink.ToArray();
}

std::vector<std::filesystem::path> FilesIn(const ScratchFolder& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder.Path())) files.push_back(item.path());
  return files;
}

// Sends the platform's temporary files to a folder of the test's own.
struct TemporaryFolder {
  // The environment member is declared after the folder, so the folder exists when its path is put
  // into TMPDIR. The fake stays installed as long as this object lives.
  TemporaryFolder() : environment(Fake(folder)) {}
  static std::shared_ptr<TestSupport::FakeEnvironment> Fake(const ScratchFolder& folder) {
    auto fake = std::make_shared<TestSupport::FakeEnvironment>();
    fake->SetVariable("TMPDIR", folder.Path());
    return fake;
  }
  ScratchFolder folder;
  TestSupport::ScopedEnvironmentSource environment;
};

// Three streams of 300, 9000 and 5000 bytes, the last nested in storage "Sub".
CompoundFileWriter Mixed(int version) {
  CompoundFileWriter writer(version);
  writer.Root().AddStream("Small", Pattern(300, 1));
  writer.Root().AddStream("Large", Pattern(9000, 2));
  writer.Root().AddStorage("Sub").AddStream("Untouched", Pattern(5000, 3));
  return writer;
}

// Rewrites the streams of Mixed(): the small one grows past the cut-off, the large one moves into
// the mini stream, and each reads back as written while the file is open.
void RewriteStreams(Cfb::RootStorage& root) {
  // Small grows from 300 to 6300 bytes. Large has bytes 100 to 149 overwritten and is then cut
  // from 9000 to 2000 bytes.
  auto small = root.OpenStream("Small");
  small->Seek(0, Platform::SeekOrigin::End);
  small->Write(Pattern(6000, 4));
  auto large = root.OpenStream("Large");
  large->SetPosition(100);
  large->Write(Pattern(50, 5));
  large->SetLength(2000);

  Bytes smallExpected = Pattern(300, 1);
  const Bytes more = Pattern(6000, 4);
  smallExpected.insert(smallExpected.end(), more.begin(), more.end());
  Bytes largeExpected = Slice(Pattern(9000, 2), 0, 2000);
  const Bytes middle = Pattern(50, 5);
  std::copy(middle.begin(), middle.end(), largeExpected.begin() + 100);
  EXPECT_EQ(Content(*root.OpenStream("Small")), smallExpected);
  EXPECT_EQ(Content(*large), largeExpected);
  EXPECT_EQ(Content(*root.OpenStorage("Sub")->OpenStream("Untouched")), Pattern(5000, 3));
  std::map<std::string, int64_t> lengths;
  for (const Cfb::EntryInfo& info : root.EnumerateEntries()) lengths[info.Name()] = info.Length();
  EXPECT_EQ(lengths["Small"], 6300);
  EXPECT_EQ(lengths["Large"], 2000);
}

// Runs for both major versions. While the file is open, exactly one file exists in the temporary
// folder: the one the context names, with owner-only permissions 0600. After Dispose the original
// file is byte-identical and the folder is empty.
TEST(TransactedStream, AFileOpenedTransactedStaysByteIdenticalAndLeavesNoTemporaryFile) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    TemporaryFolder temporary;
    ScratchFolder files;
    const Bytes original = Mixed(version).Build().bytes;
    const std::string path = files.WriteFile("message.msg", original);

    auto root = Cfb::RootStorage::Open(path, FileMode::Open, FileAccess::ReadWrite, Cfb::StorageModeFlags::Transacted);
    ASSERT_NE(root->Context().Overlay(), nullptr);
    const std::vector<std::filesystem::path> during = FilesIn(temporary.folder);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].string(), root->Context().OverlayFileName());
    struct stat info {};
    ASSERT_EQ(::stat(during[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    RewriteStreams(*root);
    // A non-zero count shows the rewrites went to the overlay rather than the file.
    EXPECT_GT(root->Context().Overlay()->MappedSectorCount(), 0u);
    root->Dispose();
    EXPECT_EQ(ScratchFolder::ReadFile(path), original);
    EXPECT_TRUE(FilesIn(temporary.folder).empty());
  }
}

// A memory source gets an overlay with no file name and nothing in the temporary folder. LeaveOpen
// keeps the memory stream readable after Dispose.
TEST(TransactedStream, AMemorySourceGetsAMemoryOverlay) {
  TemporaryFolder temporary;
  auto memory = std::make_shared<Platform::MemoryStream>();
  Mixed(3).WriteTo(*memory);
  const Bytes original = memory->ToArray();
  auto root = Cfb::RootStorage::Open(memory, Cfb::StorageModeFlags::Transacted | Cfb::StorageModeFlags::LeaveOpen);
  ASSERT_NE(root->Context().Overlay(), nullptr);
  EXPECT_EQ(root->Context().OverlayFileName(), "");
  RewriteStreams(*root);
  EXPECT_TRUE(FilesIn(temporary.folder).empty());
  root->Dispose();
  EXPECT_EQ(memory->ToArray(), original);
  EXPECT_TRUE(memory->CanRead());
}

// Opened for reading, there is no overlay. Writing is refused with NotSupportedException before
// any overlay would be needed.
TEST(TransactedStream, AReadOnlySourceCannotWriteAndNeedsNoOverlay) {
  TemporaryFolder temporary;
  ScratchFolder files;
  const std::string path = files.WriteFile("message.msg", Mixed(3).Build().bytes);
  auto root = Cfb::RootStorage::OpenRead(path, Cfb::StorageModeFlags::Transacted);
  EXPECT_EQ(root->Context().Overlay(), nullptr);
  auto stream = root->OpenStream("Small");
  EXPECT_FALSE(stream->CanWrite());
  EXPECT_TRUE(Raises({"System.NotSupportedException", "Stream does not support writing."},
                     [&] { stream->WriteByte(1); }));
  EXPECT_TRUE(FilesIn(temporary.folder).empty());
}

// With the header's directory sector id changed as shown, the open throws. The temporary folder
// must still end up empty and the file unchanged.
TEST(TransactedStream, AFailedOpenRemovesTheTemporaryFile) {
  TemporaryFolder temporary;
  ScratchFolder files;
  TestSupport::CompoundFileImage image = Mixed(3).Build();
  image.SetHeaderField(TestSupport::HeaderField::FirstDirectorySectorId, 0xFFFFFFFE);  // no directory
  const std::string path = files.WriteFile("broken.msg", image.bytes);
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Directory entry 0 was not found."}, [&] {
    Cfb::RootStorage::Open(path, FileMode::Open, FileAccess::ReadWrite, Cfb::StorageModeFlags::Transacted);
  }));
  EXPECT_TRUE(FilesIn(temporary.folder).empty());
  EXPECT_EQ(ScratchFolder::ReadFile(path), image.bytes);
}

// A TransactedStream of 512-byte sectors over a counted source of `size` bytes.
struct Overlaid {
  // The source wraps the memory stream in a CountingStream. Reset after filling it makes BytesRead
  // count only the stream's own reads. stream is declared last, so source and overlay exist when
  // it is built.
  explicit Overlaid(const Bytes& bytes)
      : original(bytes),
        memory(std::make_shared<Platform::MemoryStream>()),
        source(std::make_shared<CountingStream>(memory)),
        overlay(std::make_shared<Platform::MemoryStream>()),
        stream(512, source, overlay) {
    memory->Write(bytes);
    memory->SetPosition(0);
    source->Reset();
  }
  // Uses the array form of Read, which loops across sectors. The result is trimmed to the bytes
  // actually read.
  Bytes ReadAt(int64_t position, int32_t count) {
    Bytes bytes(static_cast<size_t>(count));
    stream.SetPosition(position);
    bytes.resize(static_cast<size_t>(stream.Read(bytes, 0, count)));
    return bytes;
  }
  Bytes original;
  std::shared_ptr<Platform::MemoryStream> memory;
  std::shared_ptr<CountingStream> source;
  std::shared_ptr<Platform::MemoryStream> overlay;
  Cfb::TransactedStream stream;
};

// The write at 612 falls inside sector 1, so all 512 bytes of that sector are read from the
// source, the overlay becomes 512 long, and the position ends at 622. Afterwards a whole aligned
// sector and a write into the already copied sector read nothing from the source.
TEST(TransactedStream, OnlyAPartialFirstWriteCopiesTheSourceSector) {
  Overlaid file(Pattern(2048, 1));
  file.stream.SetPosition(512 + 100);
  file.stream.Write(Pattern(10, 2));
  EXPECT_EQ(file.source->BytesRead(), 512);
  EXPECT_EQ(file.stream.Length(), 512);
  EXPECT_EQ(file.stream.Position(), 622);

  file.source->Reset();
  file.stream.SetPosition(1024);
  file.stream.Write(Pattern(512, 3));  // a whole aligned sector
  file.stream.SetPosition(512 + 200);
  file.stream.Write(Pattern(5, 4));  // a sector copied before
  EXPECT_EQ(file.source->BytesRead(), 0);
  EXPECT_EQ(file.stream.Length(), 1024);
  EXPECT_EQ(file.stream.MappedSectorCount(), 2u);

  Bytes expected = file.original;
  const Bytes a = Pattern(10, 2);
  const Bytes b = Pattern(512, 3);
  const Bytes c = Pattern(5, 4);
  std::copy(a.begin(), a.end(), expected.begin() + 612);
  std::copy(b.begin(), b.end(), expected.begin() + 1024);
  std::copy(c.begin(), c.end(), expected.begin() + 712);
  EXPECT_EQ(file.ReadAt(0, 2048), expected);
  // The backing memory is still the original: every write went to the overlay.
  EXPECT_EQ(file.memory->ToArray(), file.original);
}

// The source is 3 x 512 + 100 bytes, so sector 3 holds only 100 bytes. Writing at offset 50
// (inside those bytes) or 300 (past them) must read back as those 100 bytes, then zeros to 512,
// with the 10 written bytes on top.
TEST(TransactedStream, AShortLastSectorReadsAsTheFileWithZerosBeyond) {
  struct Case {
    const char* what;
    int64_t offset;  // inside the last sector, which the source holds for 100 bytes
  };
  const Case cases[] = {{"inside the bytes the source holds", 50}, {"past the source's end", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Overlaid file(Pattern(3 * 512 + 100, 1));
    file.stream.SetPosition(3 * 512 + c.offset);
    file.stream.Write(Pattern(10, 2));
    Bytes expected = Slice(file.original, 3 * 512, 100);
    expected.resize(512, 0);
    const Bytes written = Pattern(10, 2);
    std::copy(written.begin(), written.end(), expected.begin() + c.offset);
    EXPECT_EQ(file.ReadAt(3 * 512, 512), expected);
    EXPECT_EQ(file.ReadAt(0, 3 * 512), Slice(file.original, 0, 3 * 512));
  }
}

// Twenty bytes at 500 split into 12 in sector 0 and 8 in sector 1, so two sectors are mapped and
// the position ends at 520.
TEST(TransactedStream, AWriteAcrossASectorBoundaryIsSplitPerSector) {
  Overlaid file(Pattern(1536, 1));
  file.stream.SetPosition(500);
  file.stream.Write(Pattern(20, 2));
  EXPECT_EQ(file.stream.MappedSectorCount(), 2u);
  EXPECT_EQ(file.stream.Position(), 520);
  Bytes expected = file.original;
  const Bytes written = Pattern(20, 2);
  std::copy(written.begin(), written.end(), expected.begin() + 500);
  EXPECT_EQ(file.ReadAt(0, 1536), expected);
  // One pass of the span form stops at the sector's end.
  Bytes piece(100);
  file.stream.SetPosition(480);
  // From 480 only 32 bytes remain in sector 0, so one span Read returns 32, not 100.
  EXPECT_EQ(file.stream.Read(std::span<uint8_t>(piece)), 32);
}

// Length starts at 0 and becomes 512 after a single byte, because a whole sector is copied.
// Disposing closes the overlay but leaves the source's backing memory readable.
TEST(TransactedStream, LengthIsTheOverlaysAndSetLengthIsNotImplemented) {
  Overlaid file(Pattern(1024, 1));
  EXPECT_EQ(file.stream.Length(), 0);
  file.stream.SetPosition(0);
  file.stream.WriteByte(7);
  EXPECT_EQ(file.stream.Length(), 512);
  EXPECT_TRUE(Raises({"System.NotImplementedException", "The method or operation is not implemented."},
                     [&] { file.stream.SetLength(10); }));
  file.stream.Dispose();
  EXPECT_FALSE(file.overlay->CanRead());
  EXPECT_TRUE(file.memory->CanRead());
}

}  // namespace
