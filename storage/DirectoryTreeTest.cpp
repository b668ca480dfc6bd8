/*
 * Tests lookup and in-order listing of storage children. Each test builds a compound file with
 * CompoundFileWriter and then damages it field by field. Cases cover name order and
 * case-insensitive matching, order checks on a lookup path, cycles and shared subtrees,
 * unallocated entries, storages that contain themselves, names that list but cannot be opened, and
 * out-of-range child roots. Many cases check both the exception raised and the names listed before
 * it.
 */
#include "storage/DirectoryTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/CfbStream.h"
#include "storage/DirectoryTreeEnumerator.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"

namespace {

using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::EntryField;
using TestSupport::ExpectedError;
using TestSupport::Raises;

// Raises compares both the exception's type name and its message with these.
const ExpectedError kLoop{"Cfb.FileFormatException", "Directory tree contains a loop."};
const ExpectedError kUnsorted{"Cfb.FileFormatException", "Directory tree is not sorted."};

// Root children B, D, F, H, J as a balanced tree: F at the top, D (left B) and J (left H) below.
CompoundFileImage FiveStreams() {
  CompoundFileWriter writer(3);
  for (const char* name : {"B", "D", "F", "H", "J"}) {
    writer.Root().AddStream(name, Platform::Bytes(10, static_cast<uint8_t>(name[0])));
  }
  return writer.Build();
}

// The entry id of a direct child of the root, found by path in the writer's layout.
uint32_t Id(const CompoundFileImage& file, const char* name) {
  return file.layout.Find(std::string("Root Entry/") + name).id;
}

// The names a storage lists, stopping at the first error (which is rethrown after `names` is set).
std::vector<std::string> List(const Cfb::Storage& storage, std::vector<std::string>& names) {
  // Cleared first so a reused vector holds only this listing. Names are appended one at a time, so
  // an exception leaves the prefix already listed.
  names.clear();
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    names.push_back(info.Name());
  }
  return names;
}

bool Exists(const Cfb::Storage& storage, const char* name) {
  std::shared_ptr<Cfb::CfbStream> stream;
  // Only a stream counts: a name that resolves to some other entry gives false, as the
  // unallocated-entry test relies on.
  return storage.TryOpenStream(name, stream);
}

TEST(DirectoryTree, ListsInNameOrderAndFindsNamesWithoutRegardToCase) {
  CompoundFileWriter writer(3);
  for (const char* name : {"zz", "B", "a", "ccc", "\xC3\x89", "_"}) {
    writer.Root().AddStream(name, Platform::Bytes(1, 1));
  }
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
  std::vector<std::string> names;
  // Length decides first, then uppercased units. Among one-unit names this gives A (0x41) < B
  // (0x42) < _ (0x5F) < É (0xC9), then zz, then ccc.
  EXPECT_EQ(List(*root, names), (std::vector<std::string>{"a", "B", "_", "\xC3\x89", "zz", "ccc"}));
  for (const char* name : {"A", "b", "\xC3\xA9", "ZZ", "CcC", "_"}) {
    EXPECT_TRUE(Exists(*root, name)) << name;
  }
  // Each of these differs from every stored name after uppercasing, or differs in length, so none
  // is found.
  for (const char* name : {"c", "zzz", "aa", "\xC3\x88"}) {
    EXPECT_FALSE(Exists(*root, name)) << name;
  }
}

TEST(DirectoryTree, LookupChecksTheOrderOnItsPath) {
  CompoundFileImage file = FiveStreams();
  ASSERT_EQ(file.layout.entries[0].child, Id(file, "F"));
  ASSERT_EQ(file.layout.Find("Root Entry/D").leftSibling, Id(file, "B"));
  const uint8_t g[] = {'G', 0};
  file.SetEntryNameBytes(Id(file, "B"), g);  // D's left sibling now sorts after D
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  // The path for A or C goes F, left to D, then left to the renamed entry G. G sorts after D, so
  // that step fails the order check.
  EXPECT_TRUE(Raises(kUnsorted, [&] { Exists(*root, "A"); }));
  EXPECT_TRUE(Raises(kUnsorted, [&] { Exists(*root, "C"); }));
  // The path for H (F, right to J, left to H) never touches the damaged entry.
  EXPECT_TRUE(Exists(*root, "H"));
  // The path for E goes F, then D, then D's empty right link, so the damaged left side is never
  // checked.
  EXPECT_FALSE(Exists(*root, "E"));  // between two leaves
  EXPECT_FALSE(Exists(*root, "G"));  // present, but not where the order puts it
  // Listing does not test the order.
  std::vector<std::string> names;
  EXPECT_EQ(List(*root, names), (std::vector<std::string>{"G", "D", "F", "H", "J"}));
}

TEST(DirectoryTree, CyclesAndSharedSubtreesEndInAFormatError) {
  struct Case {
    const char* what;
    std::function<void(CompoundFileImage&)> damage;
    std::vector<std::string> listedFirst;  // before the walk fails
    bool lookupOfEFails;                   // a lookup whose path meets the damage
  };
  // Traced on the tree F (D (B), J (H)). Case 1: with a D→F right link, B is yielded, then pushing
  // F again fails. Case 2: with a B→F left link, the walk fails during the first left descent.
  // Case 3: with a D→H right link, B, D and H are yielded; the walk fails when F's right subtree
  // reaches H a second time.
  const std::vector<Case> cases = {
      {"right link back to the top", [](auto& f) { f.SetEntryField(Id(f, "D"), EntryField::RightSibling, Id(f, "F")); },
       {"B"}, true},
      {"left link back to the top, met before the first entry",
       [](auto& f) { f.SetEntryField(Id(f, "B"), EntryField::LeftSibling, Id(f, "F")); }, {}, false},
      {"subtree shared by two parents",
       [](auto& f) { f.SetEntryField(Id(f, "D"), EntryField::RightSibling, Id(f, "H")); }, {"B", "D", "H"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileImage file = FiveStreams();
    c.damage(file);
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    std::vector<std::string> names;
    EXPECT_TRUE(Raises(kLoop, [&] { List(*root, names); }));
    EXPECT_EQ(names, c.listedFirst);
    // Only a lookup whose path crosses the damaged link fails, and the path for E goes F, D, then
    // D's right link.
    if (c.lookupOfEFails) {
      EXPECT_TRUE(Raises(kLoop, [&] { Exists(*root, "E"); }));
    } else {
      EXPECT_FALSE(Exists(*root, "E"));
    }
    // J is one right step from F, and no case damages that link.
    EXPECT_TRUE(Exists(*root, "J"));
  }
}

TEST(DirectoryTree, AnUnallocatedEntryFailsTheWalkWhenReached) {
  CompoundFileImage file = FiveStreams();
  // H's type field is set to 0, the value the walk reports as Unallocated.
  file.SetEntryField(Id(file, "H"), EntryField::Type, 0);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  std::vector<std::string> names;
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Invalid storage type: Unallocated."}, [&] { List(*root, names); }));
  // The listing fails only on reaching H, so B, D and F come out first.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "D", "F"}));
  EXPECT_FALSE(Exists(*root, "H"));  // found, but not a stream
}

TEST(DirectoryTree, AStorageThatListsItselfOrAnAncestorCannotBeOpenedInsideItself) {
  CompoundFileWriter writer(3);
  writer.Root().AddStorage("A").AddStorage("B").AddStream("x", Platform::Bytes(3, 1));
  const CompoundFileImage good = writer.Build();
  const uint32_t a = good.layout.Find("Root Entry/A").id;
  const uint32_t b = good.layout.Find("Root Entry/A/B").id;
  for (uint32_t child : {a, b}) {
    SCOPED_TRACE(child);
    CompoundFileImage file = good;
    // B's child link is pointed at A, or at B itself, so B contains an ancestor or itself.
    file.SetEntryField(b, EntryField::Child, child);
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    std::shared_ptr<Cfb::Storage> storageB = root->OpenStorage("A")->OpenStorage("B");
    const std::string name = child == a ? "A" : "B";
    std::vector<std::string> names;
    // A and B have no siblings, so B lists exactly the one entry its child link names.
    EXPECT_EQ(List(*storageB, names), std::vector<std::string>{name});
    std::shared_ptr<Cfb::Storage> inner;
    // Opening that entry as a storage from inside B is refused, because it is B or one of B's
    // ancestors.
    EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Storage tree contains a loop."},
                       [&] { (void)storageB->TryOpenStorage(name, inner); }));
  }
}

TEST(DirectoryTree, NamesTheCheckRefusesAreListedButCannotBeOpened) {
  struct Case {
    const char* what;
    std::vector<uint8_t> nameBytes;
    uint16_t count;
    const char* listed;
    const char* error;  // the kind raised by OpenStream(listed)
  };
  // Name bytes are UTF-16LE units, and the byte count includes a terminating zero unit. Three
  // units plus the terminator give 8; one unit gives 4. The lone surrogate lists as the
  // replacement character U+FFFD.
  const std::vector<Case> cases = {
      {"colon", {'a', 0, ':', 0, 'b', 0}, 8, "a:b", "System.ArgumentException"},
      {"exclamation mark", {'!', 0}, 4, "!", "System.ArgumentException"},
      {"lone surrogate", {'a', 0, 0x00, 0xD8, 'b', 0}, 8, "a\xEF\xBF\xBD" "b", "System.IO.FileNotFoundException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileWriter writer(3);
    writer.Root().AddStorage("Holder").AddStream("Name", Platform::Bytes(5, 5));
    CompoundFileImage file = writer.Build();
    const uint32_t id = file.layout.Find("Root Entry/Holder/Name").id;
    file.SetEntryNameBytes(id, c.nameBytes);
    file.SetEntryField(id, EntryField::NameByteCount, c.count);
    auto holder = Cfb::RootStorage::Open(file.OpenStream())->OpenStorage("Holder");
    std::vector<std::string> names;
    EXPECT_EQ(List(*holder, names), std::vector<std::string>{c.listed});
    // Colon and exclamation-mark names fail the name check on open. The replaced-surrogate text
    // passes that check but names no stored entry.
    try {
      holder->OpenStream(c.listed);
      ADD_FAILURE() << "opened";
    } catch (const Platform::Exception& e) {
      EXPECT_EQ(e.TypeName(), c.error);
    }
  }

  // 32 units fill the name field without a terminator.
  CompoundFileWriter writer(4);
  // 32 units of 2 bytes fill the 64-byte field with no terminator. Listing accepts the name;
  // opening by name rejects it as too long.
  const std::string longName(32, 'L');
  writer.Root().AddStream(longName, Platform::Bytes(5, 5));
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
  std::vector<std::string> names;
  EXPECT_EQ(List(*root, names), std::vector<std::string>{longName});
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      TestSupport::WithParameter(longName + " exceeds maximum encoded length of 64 bytes.", "value")},
                     [&] { root->OpenStream(longName); }));
}

TEST(DirectoryTreeEnumerator, AChildRootBeyondTheDirectoryIsAnError) {
  CompoundFileImage file = FiveStreams();
  // Entry 0 is the root, and its child link now points far past the directory.
  file.SetEntryField(0, EntryField::Child, 5000);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  // begin() already runs the constructor's Reset, which reads the child root.
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Directory entry 5000 was not found."},
                     [&] { root->EnumerateEntries().begin(); }));
  EXPECT_FALSE(Exists(*root, "F"));
  // A sibling beyond the directory only ends its branch.
  CompoundFileImage sibling = FiveStreams();
  // With D's left link out of range, the walk ends that branch, so B is missing from the list.
  sibling.SetEntryField(Id(sibling, "D"), EntryField::LeftSibling, 5000);
  auto other = Cfb::RootStorage::Open(sibling.OpenStream());
  std::vector<std::string> names;
  EXPECT_EQ(List(*other, names), (std::vector<std::string>{"D", "F", "H", "J"}));
}

}  // namespace
