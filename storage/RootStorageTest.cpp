/*
 * Tests RootStorage's openers, tree walking and closing against compound files that
 * CompoundFileWriter builds in memory. Most tests open a built image through an injected stream.
 * They then compare a full walk with the writer's own tree through ExpectSameTree, which matches
 * entries by path-and-name keys and checks type, length and bytes. Other tests cover the openers'
 * argument checks and the order they run in, file sharing, and the bytes left on disk. Still
 * others cover what objects kept past Dispose allow, Dispose finishing when closing the source
 * fails, and files big enough to need DIFAT sectors or offsets past four gibibytes.
 */
#include "storage/RootStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootContext.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"
#include "testing/ForwardingStream.h"
#include "testing/NonSeekableStream.h"
#include "testing/ScratchFolder.h"
#include "testing/SparseStream.h"

namespace {

using Platform::Bytes;
using Platform::FileAccess;
using Platform::FileMode;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

// Each byte mixes its index, the salt and its 512-byte block number. Worked example for salt 1:
// byte 0 is 7, byte 1 is (13 + 7) % 251 = 20, and byte 512 is (6656 + 7 + 1) % 251 = 138. Since
// 251 divides neither sector size, and the block term shifts each 512-byte block, a sector read
// from the wrong offset or the wrong stream is very unlikely to compare equal.
Bytes Pattern(size_t size, uint32_t salt) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 13 + salt * 7 + (i >> 9)) % 251);
  return bytes;
}

// A small version 3 file. "Body" (300 bytes) is the stream many tests open by name and check by
// length. "Folder/Inner" (5000 bytes) gives a nested stream, and "Empty" gives a storage with no
// children.
CompoundFileImage SimpleFile() {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Body", Pattern(300, 1));
  writer.Root().AddStorage("Folder").AddStream("Inner", Pattern(5000, 2));
  writer.Root().AddStorage("Empty");
  return writer.Build();
}

// What a full walk sees: every entry by its path and name, with the bytes of every stream.
struct Seen {
  Cfb::EntryType type;
  int64_t length;
  // Left empty for storages; for streams, the bytes CopyTo delivered from position 0.
  Bytes content;
};

// Keys join the entry's Path and Name, so the nested stream of SimpleFile is "/Root
// Entry/Folder/Inner". The root itself is never recorded, only what lies below it. Storages record
// EntryInfo's Length, while streams record the opened stream's own Length.
void WalkAll(const Cfb::Storage& storage, std::map<std::string, Seen>& seen) {
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    const std::string key = info.Path() + "/" + info.Name();
    if (info.Type() == Cfb::EntryType::Storage) {
      seen[key] = {info.Type(), info.Length(), {}};
      WalkAll(*storage.OpenStorage(info.Name()), seen);
    } else {
      auto stream = storage.OpenStream(info.Name());
      stream->SetPosition(0);
      Platform::MemoryStream sink;
      stream->CopyTo(sink, 4096);
      seen[key] = {info.Type(), stream->Length(), sink.ToArray()};
    }
  }
}

// The same, as the writer's tree says it should be.
void Expect(const CompoundFileWriter::Node& node, const std::string& path, std::map<std::string, Seen>& expected) {
  // Builds keys the same way from the writer's tree. Because the caller starts at "/Root Entry",
  // these keys match the ones WalkAll makes from EntryInfo::Path. Storages are expected with
  // length 0 and no content.
  for (const CompoundFileWriter::Node& child : node.Children()) {
    const std::string key = path + "/" + child.Name();
    if (child.IsStream()) {
      expected[key] = {Cfb::EntryType::Stream, static_cast<int64_t>(child.Content().size()), child.Content()};
    } else {
      expected[key] = {Cfb::EntryType::Storage, 0, {}};
      Expect(child, key, expected);
    }
  }
}

// Comparing the sizes first catches extra or missing entries. Then every expected key must be
// found with the same type, length and bytes. The byte comparison sits inside EXPECT_TRUE, so a
// failure does not print vectors that can be megabytes long.
void ExpectSameTree(const CompoundFileWriter& writer, const Cfb::Storage& root) {
  std::map<std::string, Seen> expected;
  Expect(writer.Root(), "/Root Entry", expected);
  std::map<std::string, Seen> seen;
  WalkAll(root, seen);
  ASSERT_EQ(seen.size(), expected.size());
  for (const auto& [key, want] : expected) {
    SCOPED_TRACE(key);
    auto found = seen.find(key);
    ASSERT_NE(found, seen.end());
    EXPECT_EQ(found->second.type, want.type);
    EXPECT_EQ(found->second.length, want.length);
    EXPECT_TRUE(found->second.content == want.content);
  }
}

// A nested tree with non-ASCII and 31-unit names and enough small streams for several mini FAT
// sectors.
void FillNestedTree(CompoundFileWriter& writer) {
  auto& root = writer.Root();
  root.AddStream(TestSupport::MsgNames::Properties, Pattern(200, 1));
  root.AddStream("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", Pattern(5000, 2));
  // A zero-length stream with a name at the 31-unit limit.
  root.AddStream(std::string(31, 'q'), Pattern(0, 3));
  auto& recipient = root.AddStorage(TestSupport::MsgNames::Recipient(0));
  recipient.AddStream(TestSupport::MsgNames::Substg(0x3001, 0x001F), TestSupport::Utf16Bytes("Bob"));
  auto& attachment = root.AddStorage(TestSupport::MsgNames::Attachment(0));
  auto& embedded = attachment.AddStorage(TestSupport::MsgNames::Substg(0x3701, 0x000D));
  // Sixty streams of 100 to 2283 bytes (100 + 59 × 37) fill the mini stream far enough that its
  // mini FAT needs more than one sector, which the test asserts.
  for (uint32_t i = 0; i < 60; ++i) {
    embedded.AddStream(TestSupport::MsgNames::Substg(static_cast<uint16_t>(0x1000 + i), 0x0102),
                       Pattern(100 + i * 37, i));
  }
  embedded.AddStorage("\xCE\xA3\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1").AddStream("deep", Pattern(4096, 9));
  root.AddStorage(TestSupport::MsgNames::NameId).SetClassId(Platform::Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
}

// The four cases give each version both placements and both colourings, so a reader that depends
// on sector order or on the tree's colouring fails at least one case.
TEST(RootStorage, ReadsBackNestedTreesOfBothVersions) {
  struct Case {
    int version;
    CompoundFileWriter::Placement placement;
    CompoundFileWriter::Colouring colouring;
  };
  const Case cases[] = {
      {3, CompoundFileWriter::Placement::Sequential, CompoundFileWriter::Colouring::AllBlack},
      {3, CompoundFileWriter::Placement::Shuffled, CompoundFileWriter::Colouring::RedBlack},
      {4, CompoundFileWriter::Placement::Sequential, CompoundFileWriter::Colouring::RedBlack},
      {4, CompoundFileWriter::Placement::Shuffled, CompoundFileWriter::Colouring::AllBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", placement "
                                    << static_cast<int>(c.placement));
    CompoundFileWriter writer(c.version);
    // The fixed seed 42 makes the shuffled layout the same on every run.
    writer.SetPlacement(c.placement, 42).SetColouring(c.colouring);
    FillNestedTree(writer);
    CompoundFileImage file = writer.Build();
    ASSERT_GT(file.layout.miniFatSectors.size(), 1u);  // the mini stream spans several mini FAT sectors
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    ExpectSameTree(writer, *root);
    // The root reports its entry name, and its Path is that name under a leading slash.
    EXPECT_EQ(root->Name(), "Root Entry");
    EXPECT_EQ(root->Path(), "/Root Entry");
  }
}

TEST(RootStorage, ListsChildrenWithTheirPathsAndInformation) {
  CompoundFileWriter writer(3);
  const Platform::Guid classId(0x11223344, 0x5566, 0x7788, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00);
  // The times are raw tick counts. They are 10,000,000 apart, one second in 100-nanosecond units,
  // which matches the one-second gap between the expected creation and modified times.
  auto& a = writer.Root().AddStorage("A").SetClassId(classId).SetTimes(132223104000000000, 132223104010000000);
  a.AddStorage("B").AddStream("Leaf", Pattern(7, 1));
  a.AddStream("Note", Pattern(12, 2)).SetTimes(132223104000000000, 0);
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());

  std::vector<Cfb::EntryInfo> top(root->EnumerateEntries().begin(), root->EnumerateEntries().end());
  ASSERT_EQ(top.size(), 1u);
  const Cfb::EntryInfo expectedA(Cfb::EntryType::Storage, "/Root Entry", "A", 0, classId,
                                 Platform::DateTime(2020, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc),
                                 Platform::DateTime(2020, 1, 1, 0, 0, 1, Platform::DateTimeKind::Utc));
  EXPECT_EQ(top[0], expectedA);
  EXPECT_EQ(top[0].ToString(),
            "EntryInfo { Type = Storage, Path = /Root Entry, Name = A, Length = 0, "
            "CLSID = 11223344-5566-7788-99aa-bbccddeeff00, CreationTime = 01/01/2020 00:00:00, "
            "ModifiedTime = 01/01/2020 00:00:01 }");

  auto storageA = root->OpenStorage("A");
  std::vector<std::string> lines;
  for (const Cfb::EntryInfo& info : storageA->EnumerateEntries()) {
    lines.push_back(Cfb::ToString(info.Type()) + " " + info.Path() + " " + info.Name() + " " +
                    std::to_string(info.Length()));
  }
  // Each EntryInfo's Path is its containing storage's path; the entry's own name is kept apart in
  // Name.
  EXPECT_EQ(lines, (std::vector<std::string>{"Storage /Root Entry/A B 0", "Stream /Root Entry/A Note 12"}));
  const Cfb::EntryInfo leaf = *storageA->OpenStorage("B")->EnumerateEntries().begin();
  EXPECT_EQ(leaf.Path(), "/Root Entry/A/B");
  // Leaf never had times set, so it reads back as the zero time the test expects.
  EXPECT_EQ(leaf.ModifiedTime(), Platform::DateTime(1601, 1, 1));
  // ContainerPath ends with a slash, unlike Path.
  EXPECT_EQ(storageA->OpenStorage("B")->ContainerPath(), "/Root Entry/A/");
}

TEST(RootStorage, OpensChildrenByNameAndReportsMissingOnes) {
  auto root = Cfb::RootStorage::Open(SimpleFile().OpenStream());
  std::shared_ptr<Cfb::Storage> storage;
  std::shared_ptr<Cfb::CfbStream> stream;
  // TryOpen reports false both for a name that exists as the other kind and for a missing name.
  // The throwing forms raise DirectoryNotFoundException for storages and FileNotFoundException for
  // streams, naming the entry either way.
  EXPECT_FALSE(root->TryOpenStorage("Body", storage));
  EXPECT_FALSE(root->TryOpenStream("Folder", stream));
  EXPECT_FALSE(root->TryOpenStream("Nothing", stream));
  // The failed TryOpenStream calls left the out parameter null.
  EXPECT_EQ(stream, nullptr);
  EXPECT_TRUE(Raises({"System.IO.DirectoryNotFoundException", "Storage not found: Body."},
                     [&] { root->OpenStorage("Body"); }));
  EXPECT_TRUE(Raises({"System.IO.FileNotFoundException", "Stream not found: Folder."},
                     [&] { root->OpenStream("Folder"); }));
  try {
    root->OpenStream("Folder");
  } catch (const Platform::FileNotFoundException& e) {
    // FileName carries the entry name that was asked for.
    EXPECT_EQ(e.FileName(), "Folder");
  }

  // Every open makes a new, independent object.
  auto first = root->OpenStream("Body");
  auto second = root->OpenStream("Body");
  // Two opens of one entry give separate objects, each with its own position.
  EXPECT_NE(first, second);
  first->SetPosition(100);
  EXPECT_EQ(second->Position(), 0);
  EXPECT_NE(root->OpenStorage("Folder"), root->OpenStorage("Folder"));
}

TEST(RootStorage, EachEnumerationIsANewWalk) {
  auto root = Cfb::RootStorage::Open(SimpleFile().OpenStream());
  auto empty = root->OpenStorage("Empty");
  // A storage without children yields an empty range.
  EXPECT_EQ(empty->EnumerateEntries().begin(), empty->EnumerateEntries().end());

  Cfb::EntryRange range = root->EnumerateEntries();
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (const auto& info : range) first.push_back(info.Name());
  // Walking the same range object twice starts a fresh walk each time and yields the same names in
  // the same order.
  for (const auto& info : range) second.push_back(info.Name());
  EXPECT_EQ(first, (std::vector<std::string>{"Body", "Empty", "Folder"}));
  EXPECT_EQ(first, second);
}

TEST(RootStorage, InjectedStreamsAreCheckedAndReadFromTheirStart) {
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "stream")},
                     [] { Cfb::RootStorage::Open(std::shared_ptr<Platform::Stream>()); }));
  auto pipe = std::make_shared<TestSupport::NonSeekableStream>(SimpleFile().OpenStream());
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Stream must be seekable", "stream")},
                     [&] { Cfb::RootStorage::Open(pipe); }));
  auto stream = SimpleFile().OpenStream();
  // Open sets the position to 0 itself, so a caller's position of 777 does not matter.
  stream->SetPosition(777);
  EXPECT_EQ(Cfb::RootStorage::Open(stream)->OpenStream("Body")->Length(), 300);
  // Transacted over a stream that cannot write: read as it is, no overlay.
  auto transacted = Cfb::RootStorage::Open(SimpleFile().OpenStream(), Cfb::StorageModeFlags::Transacted);
  EXPECT_EQ(transacted->OpenStream("Body")->Length(), 300);
  EXPECT_EQ(transacted->Context().Overlay(), nullptr);

  // A file whose entry 0 is not a storage fails to open and leaves the injected stream open.
  CompoundFileImage file = SimpleFile();
  file.SetEntryField(0, TestSupport::EntryField::Type, 2);
  auto injected = file.OpenStream();
  // The failure is raised by the RootStorage constructor after RootContext::Create succeeded. The
  // context is dropped without Dispose, so the injected stream is never closed and stays readable.
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      WithParameter("DirectoryEntry must be a Storage or Root.", "directoryEntry")},
                     [&] { Cfb::RootStorage::Open(injected); }));
  EXPECT_TRUE(injected->CanRead());
}

TEST(RootStorage, DisposeClosesTheInjectedStreamUnlessLeftOpen) {
  for (bool leaveOpen : {false, true}) {
    auto stream = SimpleFile().OpenStream();
    auto root = Cfb::RootStorage::Open(stream, leaveOpen ? Cfb::StorageModeFlags::LeaveOpen
                                                         : Cfb::StorageModeFlags::None);
    EXPECT_EQ(root->Flags(), leaveOpen ? Cfb::StorageModeFlags::LeaveOpen : Cfb::StorageModeFlags::None);
    // The second Dispose does nothing and raises nothing.
    root->Dispose();
    root->Dispose();
    // Disposing the root closes the shared stream, and CanRead turns false, only when LeaveOpen
    // was not given.
    EXPECT_EQ(stream->CanRead(), leaveOpen);
  }
  // A borrowed stream: the root never owns it.
  Platform::MemoryStream borrowed(std::make_shared<const Bytes>(SimpleFile().bytes));
  {
    // The reference overload wraps the borrowed stream in a non-owning handle, which only prevents
    // deletion. LeaveOpen is what keeps the stream from being closed when the root goes away at
    // the end of the block.
    auto root = Cfb::RootStorage::Open(borrowed, Cfb::StorageModeFlags::LeaveOpen);
    EXPECT_EQ(root->OpenStream("Body")->Length(), 300);
  }
  EXPECT_TRUE(borrowed.CanRead());
}

TEST(RootStorage, OpenersCheckTheirArgumentsBeforeTouchingAnyFile) {
  TestSupport::ScratchFolder folder;
  const std::string missing = folder.File("missing.msg");
  struct Case {
    const char* what;
    std::function<void()> open;
    ExpectedError expected;
  };
  // Several cases break two rules at once and expect the earlier check's message. Append with
  // Write reports append, Create with Write reports write-only, and Create with ReadWrite and
  // LeaveOpen reports create. The missing-file messages come from the platform's file stream.
  const std::vector<Case> cases = {
      {"append", [&] { Cfb::RootStorage::Open(missing, FileMode::Append, FileAccess::Read); },
       {"System.ArgumentException", WithParameter("Append mode is not valid for compound files.", "mode")}},
      {"append before write-only", [&] { Cfb::RootStorage::Open(missing, FileMode::Append, FileAccess::Write); },
       {"System.ArgumentException", WithParameter("Append mode is not valid for compound files.", "mode")}},
      {"write-only", [&] { Cfb::RootStorage::Open(missing, FileMode::Open, FileAccess::Write); },
       {"System.ArgumentException", WithParameter("Write-only access is not valid for compound files.", "access")}},
      {"leave open by name",
       [&] { Cfb::RootStorage::Open(missing, FileMode::Open, FileAccess::Read, Cfb::StorageModeFlags::LeaveOpen); },
       {"System.ArgumentException", "LeaveOpen is only valid for injected streams."}},
      {"leave open, read", [&] { Cfb::RootStorage::OpenRead(missing, Cfb::StorageModeFlags::LeaveOpen); },
       {"System.ArgumentException", "LeaveOpen is only valid for injected streams."}},
      {"write-only before create", [&] { Cfb::RootStorage::Open(missing, FileMode::Create, FileAccess::Write); },
       {"System.ArgumentException", WithParameter("Write-only access is not valid for compound files.", "access")}},
      {"create, read-write", [&] { Cfb::RootStorage::Open(missing, FileMode::Create, FileAccess::ReadWrite); },
       {"System.ArgumentException", WithParameter("Create and truncate modes are not valid for compound files.", "mode")}},
      {"create-new, read-write", [&] { Cfb::RootStorage::Open(missing, FileMode::CreateNew, FileAccess::ReadWrite); },
       {"System.ArgumentException", WithParameter("Create and truncate modes are not valid for compound files.", "mode")}},
      {"truncate, read-write", [&] { Cfb::RootStorage::Open(missing, FileMode::Truncate, FileAccess::ReadWrite); },
       {"System.ArgumentException", WithParameter("Create and truncate modes are not valid for compound files.", "mode")}},
      {"create before leave open",
       [&] {
         Cfb::RootStorage::Open(missing, FileMode::Create, FileAccess::ReadWrite, Cfb::StorageModeFlags::LeaveOpen);
       },
       {"System.ArgumentException", WithParameter("Create and truncate modes are not valid for compound files.", "mode")}},
      {"missing file", [&] { Cfb::RootStorage::OpenRead(missing); },
       {"System.IO.FileNotFoundException", "Could not find file '" + missing + "'."}},
      {"missing file, read-write", [&] { Cfb::RootStorage::Open(missing, FileMode::Open, FileAccess::ReadWrite); },
       {"System.IO.FileNotFoundException", "Could not find file '" + missing + "'."}},
      {"open-or-create of a missing file, read-write",
       [&] { Cfb::RootStorage::Open(missing, FileMode::OpenOrCreate, FileAccess::ReadWrite); },
       {"System.IO.FileNotFoundException", "Could not find file '" + missing + "'."}},
      {"transacted, read", [&] { Cfb::RootStorage::OpenRead(missing, Cfb::StorageModeFlags::Transacted); },
       {"System.IO.FileNotFoundException", "Could not find file '" + missing + "'."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Raises(c.expected, c.open));
  }
  // No case created the file. This includes open-or-create, which is mapped to plain open, and the
  // create modes, which are refused before any file is touched.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(RootStorage, NoOpenEmptiesAnExistingFile) {
  TestSupport::ScratchFolder folder;
  const Bytes bytes = SimpleFile().bytes;
  const std::string path = folder.WriteFile("file.msg", bytes);
  const ExpectedError refused{"System.ArgumentException",
                              WithParameter("Create and truncate modes are not valid for compound files.", "mode")};
  for (FileMode mode : {FileMode::Create, FileMode::CreateNew, FileMode::Truncate}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // With Read access the library's checks let these modes through. The platform then refuses the
    // combination with its own ArgumentException, and the file's bytes stay unchanged.
    EXPECT_THROW(Cfb::RootStorage::Open(path, mode, FileAccess::Read), Platform::ArgumentException);
    EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), bytes);
    EXPECT_TRUE(Raises(refused, [&] { Cfb::RootStorage::Open(path, mode, FileAccess::ReadWrite); }));
    EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), bytes);
  }
  for (FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
    // Open-or-create of an existing file just opens it. Even with ReadWrite the bytes are
    // identical after Dispose, because nothing was written, so there was no trim and no header
    // write.
    auto root = Cfb::RootStorage::Open(path, FileMode::OpenOrCreate, access);
    EXPECT_EQ(root->OpenStream("Body")->Length(), 300);
    root->Dispose();
    EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), bytes);
  }

  // Open-or-create never creates: a missing file fails as with open-existing and stays missing.
  const std::string missing = folder.File("missing.msg");
  for (FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
    EXPECT_TRUE(Raises({"System.IO.FileNotFoundException", "Could not find file '" + missing + "'."},
                       [&] { Cfb::RootStorage::Open(missing, FileMode::OpenOrCreate, access); }));
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

TEST(RootStorage, NamedFilesAreLockedWhileOpenAndReleasedOnDisposeOrFailure) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.WriteFile("file.msg", SimpleFile().bytes);
  auto reader = Cfb::RootStorage::OpenRead(path);
  // OpenRead shares the file with other readers, while Open takes it without sharing. Open
  // therefore fails while readers hold the file, and readers fail while Open holds it.
  auto otherReader = Cfb::RootStorage::OpenRead(path);  // readers share
  EXPECT_THROW(Cfb::RootStorage::Open(path, FileMode::Open, FileAccess::Read), Platform::IOException);
  reader->Dispose();
  otherReader->Dispose();
  auto exclusive = Cfb::RootStorage::Open(path, FileMode::Open, FileAccess::Read);
  EXPECT_THROW(Cfb::RootStorage::OpenRead(path), Platform::IOException);
  exclusive->Dispose();

  const std::string broken = folder.WriteFile("broken.msg", Bytes(1024, 'x'));
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Invalid header signature."},
                     [&] { Cfb::RootStorage::Open(broken, FileMode::Open, FileAccess::Read); }));
  // An unshared file stream opening without error shows that the failed open closed its file.
  EXPECT_NO_THROW(Platform::FileStream(broken, FileMode::Open, FileAccess::Read, Platform::FileShare::None));
}

TEST(RootStorage, ObjectsKeptAfterDisposeAreClosedShells) {
  auto root = Cfb::RootStorage::Open(SimpleFile().OpenStream());
  auto folder = root->OpenStorage("Folder");
  auto small = root->OpenStream("Body");
  auto large = folder->OpenStream("Inner");
  Bytes buffer(10);
  small->Read(buffer);
  Cfb::EntryRange range = folder->EnumerateEntries();
  // The iterator is taken before Dispose and advanced afterwards.
  auto iterator = root->EnumerateEntries().begin();
  root->Dispose();

  auto disposed = [](const std::string& name) {
    return ExpectedError{"System.ObjectDisposedException", "Cannot access a disposed object.\nObject name: '" + name + "'."};
  };
  std::shared_ptr<Cfb::Storage> storage;
  // Each message names the TypeName of the storage or stream used. A range or iterator reports the
  // storage it came from, so the folder's range names Cfb.Storage and the root's iterator names
  // Cfb.RootStorage.
  EXPECT_TRUE(Raises(disposed("Cfb.RootStorage"), [&] { root->EnumerateEntries(); }));
  EXPECT_TRUE(Raises(disposed("Cfb.RootStorage"), [&] { root->OpenStream("Body"); }));
  EXPECT_TRUE(Raises(disposed("Cfb.Storage"), [&] { (void)folder->TryOpenStorage("x", storage); }));
  EXPECT_TRUE(Raises(disposed("Cfb.Storage"), [&] { range.begin(); }));
  EXPECT_TRUE(Raises(disposed("Cfb.RootStorage"), [&] { ++iterator; }));
  for (auto stream : {small, large}) {
    EXPECT_TRUE(Raises(disposed("Cfb.CfbStream"), [&] { stream->Read(buffer); }));
    EXPECT_TRUE(Raises(disposed("Cfb.CfbStream"), [&] { stream->Seek(0, Platform::SeekOrigin::Begin); }));
    Platform::MemoryStream sink;
    EXPECT_TRUE(Raises(disposed("Cfb.CfbStream"), [&] { stream->CopyTo(sink); }));
  }
  // Length and Position still answer after the file is closed, keeping their last values, while
  // Read, Seek and CopyTo raise.
  EXPECT_EQ(small->Length(), 300);
  EXPECT_EQ(large->Length(), 5000);
  EXPECT_EQ(small->Position(), 10);
  // Names are still checked first.
  EXPECT_THROW(root->OpenStream("a/b"), Platform::ArgumentException);
  // Disposing and destroying what is left is silent.
  EXPECT_NO_THROW(small->Dispose());
  small.reset();
  large.reset();
  folder.reset();
  // Dropping the last references destroys the site. The root's destructor calls Dispose again,
  // which does nothing.
  root.reset();
}

// A source stream whose closing fails.
class FailingClose : public TestSupport::ForwardingStream {
 public:
  using ForwardingStream::ForwardingStream;

 protected:
  void Dispose(bool disposing) override {
    // The base closes the stream first, so the close really happened before the failure is raised.
    ForwardingStream::Dispose(disposing);
    if (disposing) throw Platform::IOException("close failed");
  }
};

TEST(RootStorage, DisposeFinishesWhenAStepFails) {
  auto stream = std::make_shared<FailingClose>(SimpleFile().OpenStream());
  auto root = Cfb::RootStorage::Open(stream);
  auto body = root->OpenStream("Body");
  Platform::MemoryStream sink;
  body->CopyTo(sink);  // the mini stream exists and is closed too
  // The source's close failure comes out of Dispose only after every other closing step has run.
  EXPECT_TRUE(Raises({"System.IO.IOException", "close failed"}, [&] { root->Dispose(); }));
  // The context is marked closed despite the failure, streams reject reads, and a second Dispose
  // raises nothing.
  EXPECT_TRUE(root->Context().IsClosed());
  EXPECT_THROW(body->Read(std::span<uint8_t>()), Platform::ObjectDisposedException);
  EXPECT_NO_THROW(root->Dispose());
}

TEST(RootStorage, ReadsAnEightMegabyteVersion3FileWithADifatSector) {
  CompoundFileWriter writer(3);
  writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 8);
  // In a version 3 file, the header's 109 DIFAT slots cover 109 FAT sectors of 128 entries of 512
  // bytes, 7,143,424 bytes in all. A file over 8 MiB therefore needs a DIFAT sector, which the
  // test asserts. The Mini streams of 0 to 3800 bytes add an empty stream and many mini stream
  // chains.
  writer.Root().AddStream("Seven", Pattern(7 * 1024 * 1024 + 123, 1));
  auto& sub = writer.Root().AddStorage("Sub");
  for (uint32_t i = 0; i < 20; ++i) {
    sub.AddStream("Part" + std::to_string(i), Pattern(50000 + i * 1000, i + 2));
    sub.AddStream("Mini" + std::to_string(i), Pattern(i * 200, i + 30));
  }
  CompoundFileImage file = writer.Build();
  EXPECT_GT(file.bytes.size(), 8u * 1024 * 1024);
  EXPECT_GE(file.layout.difatSectors.size(), 1u);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  ExpectSameTree(writer, *root);
}

TEST(RootStorage, ReadsAVersion4StreamBeyondFourGibibytesInASparseFile) {
  CompoundFileWriter writer(4);
  writer.SetGapSectors(1100000);  // about 4.2 GiB of free sectors ahead of the data
  writer.Root().AddStream("Far", Pattern(100000, 1));
  writer.Root().AddStorage("Sub").AddStream("Small", Pattern(3000, 2));
  auto sparse = std::make_shared<TestSupport::SparseStream>();
  const TestSupport::CompoundFileLayout layout = writer.WriteTo(*sparse);
  EXPECT_GE(layout.difatSectors.size(), 1u);
  // The far stream starts beyond 4 << 30 bytes, so its sector offsets only fit in 64-bit
  // arithmetic. 1,100,000 gap sectors of 4096 bytes give 4,505,600,000 bytes ahead of it.
  EXPECT_GT(layout.SectorOffset(layout.Find("Root Entry/Far").sectors.front()), int64_t{4} << 30);
  EXPECT_GT(sparse->Length(), int64_t{4} << 30);
  auto root = Cfb::RootStorage::Open(sparse);
  ExpectSameTree(writer, *root);
}

}  // namespace
