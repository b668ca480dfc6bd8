/*
 * Builds compound-file images from a tree of Node objects, records in a CompoundFileLayout where
 * every structure landed, and lets CompoundFileImage overwrite single fields afterwards. WriteTo
 * flattens the tree in pre-order to assign entry ids, builds a balanced sibling tree per storage,
 * and numbers the mini sectors. It then lists every sector as a Slot, sizes the FAT and DIFAT by
 * fixed point, optionally shuffles, and takes each slot's position as its sector id. From that
 * mapping it fills the FAT, mini FAT, header and directory records and writes each non-gap sector
 * at its offset. The image setters address bytes through the layout returned by the same build.
 */
#include "testing/CompoundFileWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "platform/MemoryStream.h"
#include "platform/Text.h"

namespace TestSupport {

namespace {

// The header holds the first 109 FAT sector ids; any further FAT sector ids go into chained DIFAT
// sectors.
constexpr int kHeaderDifatSlots = 109;
// Streams strictly smaller than this go to the mini stream; the same value is written into the
// header's cutoff field.
constexpr int64_t kMiniCutoff = 4096;
// A 512-byte sector holds 4 directory records of 128 bytes, and a 4096-byte sector holds 32.
constexpr int32_t kMiniSectorBytes = 64;
constexpr int32_t kEntryBytes = 128;

// Writes the low `size` bytes of value in little-endian order and drops the rest, e.g. 0x12345
// with size 2 gives bytes 45 23.
void PutLE(uint8_t* target, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    target[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The directory name order, written on its own: length in UTF-16 units first, then unit by unit
// after upper-casing (ASCII letters directly, other units by the invariant simple mapping).
char16_t UpperUnit(char16_t unit) {
  if (unit < 0x80) {
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
  }
  return Platform::ToUpperInvariant(unit);
}

// Returns -1, 0 or 1. Length decides first, so "Z" sorts before "AA". Equal-length names compare
// after upper-casing, so "abc" and "ABC" compare equal, which WriteTo rejects for siblings.
int CompareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperUnit(a[i]);
    char16_t y = UpperUnit(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// A small deterministic generator (splitmix64) for shuffled placement.
class Shuffler {
 public:
  explicit Shuffler(uint64_t seed) : state_(seed) {}
  // Each call adds a fixed increment to the state and mixes the result, so the same seed always
  // yields the same sequence and the same shuffled layout.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    // Fisher-Yates from the back: element i-1 swaps with an index below i. Vectors of size 0 or 1
    // are left unchanged.
    for (size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[Next() % i]);
    }
  }

 private:
  uint64_t state_;
};

// Rounds up, e.g. 4097 bytes in 4096-byte units gives 2, and 0 gives 0; the result is cut to 32
// bits.
uint32_t CeilDiv(uint64_t value, uint64_t unit) { return static_cast<uint32_t>((value + unit - 1) / unit); }

// Tags for what a sector will hold; Gap sectors receive ids but are never written.
enum class Kind { Fat, Difat, Gap, Directory, MiniFat, MiniStream, Data };

// One sector before ids are known; its position in the final slot vector becomes its sector id.
struct Slot {
  Kind kind;
  uint32_t index;     // which sector of its structure
  uint32_t entry = 0; // Data: the entry id
};

// A node in pre-order with its parent's entry id and its name in UTF-16, used both for ordering
// and for the directory name field. The node pointer points into the writer's tree.
struct FlatEntry {
  const CompoundFileWriter::Node* node;
  uint32_t parent;
  std::u16string units;
};

}  // namespace

// ---- Layout ---------------------------------------------------------------------------------------

int64_t CompoundFileLayout::EntryOffset(uint32_t id) const {
  // With 4 records per sector (version 3), entry 9 lies in directory sector 2 (9 / 4) at 128 bytes
  // (1 x 128). The .at call throws std::out_of_range past the last directory sector.
  const uint32_t perSector = static_cast<uint32_t>(sectorBytes / kEntryBytes);
  return SectorOffset(directorySectors.at(id / perSector)) + static_cast<int64_t>(id % perSector) * kEntryBytes;
}

int64_t CompoundFileLayout::FatEntryOffset(uint32_t sector) const {
  // Each FAT sector holds sectorBytes / 4 ids; in version 3, sector 200 is slot 72 of the second
  // FAT sector (200 / 128 = 1).
  const uint32_t slots = static_cast<uint32_t>(sectorBytes / 4);
  return SectorOffset(fatSectors.at(sector / slots)) + static_cast<int64_t>(sector % slots) * 4;
}

// Same arithmetic over the mini FAT sectors, indexed by mini sector number.
int64_t CompoundFileLayout::MiniFatEntryOffset(uint32_t miniSector) const {
  const uint32_t slots = static_cast<uint32_t>(sectorBytes / 4);
  return SectorOffset(miniFatSectors.at(miniSector / slots)) + static_cast<int64_t>(miniSector % slots) * 4;
}

// The slot is not range-checked here; SetDifatSlot checks it, and SetDifatLink always passes the
// last slot.
int64_t CompoundFileLayout::DifatSlotOffset(size_t difatIndex, uint32_t slot) const {
  return SectorOffset(difatSectors.at(difatIndex)) + static_cast<int64_t>(slot) * 4;
}

// Linear search returning the first exact path match; paths join names with "/" starting from
// "Root Entry".
const CompoundFileLayout::Entry& CompoundFileLayout::Find(std::string_view path) const {
  for (const Entry& entry : entries) {
    if (entry.path == path) {
      return entry;
    }
  }
  throw std::out_of_range("no entry " + std::string(path));
}

// ---- Image and damage ------------------------------------------------------------------------------

void CompoundFileImage::WriteBytes(int64_t offset, std::span<const uint8_t> data) {
  // Writing past the end grows the buffer, filling the new bytes with zeros.
  const size_t end = static_cast<size_t>(offset) + data.size();
  if (bytes.size() < end) {
    bytes.resize(end, 0);
  }
  std::copy(data.begin(), data.end(), bytes.begin() + offset);
}

void CompoundFileImage::WriteUInt32(int64_t offset, uint32_t value) {
  uint8_t data[4];
  PutLE(data, value, 4);
  WriteBytes(offset, data);
}

void CompoundFileImage::SetHeaderField(HeaderField field, uint64_t value) {
  struct Place {
    int offset;
    int size;
  };
  // Indexed by the HeaderField enum's order, so the enum and this table must stay in step; .at
  // throws for a value outside the enum.
  static const std::array<Place, 14> places = {{{0x18, 2}, {0x1A, 2}, {0x1C, 2}, {0x1E, 2}, {0x20, 2}, {0x28, 4},
                                                {0x2C, 4}, {0x30, 4}, {0x34, 4}, {0x38, 4}, {0x3C, 4}, {0x40, 4},
                                                {0x44, 4}, {0x48, 4}}};
  const Place place = places.at(static_cast<size_t>(field));
  uint8_t data[8];
  PutLE(data, value, place.size);
  WriteBytes(place.offset, std::span<const uint8_t>(data, static_cast<size_t>(place.size)));
}

void CompoundFileImage::SetHeaderDifat(int index, uint32_t id) {
  // Slot n lies at 0x4C + 4n, so index 108 is the last one in the header.
  if (index < 0 || index >= kHeaderDifatSlots) {
    throw std::out_of_range("header DIFAT index");
  }
  WriteUInt32(0x4C + 4 * index, id);
}

void CompoundFileImage::SetFatEntry(uint32_t sector, uint32_t link) { WriteUInt32(layout.FatEntryOffset(sector), link); }

void CompoundFileImage::SetMiniFatEntry(uint32_t miniSector, uint32_t link) {
  WriteUInt32(layout.MiniFatEntryOffset(miniSector), link);
}

void CompoundFileImage::SetDifatSlot(size_t difatIndex, uint32_t slot, uint32_t id) {
  // The last 4 bytes of a DIFAT sector hold the chain link, so only sectorBytes / 4 - 1 slots (127
  // in version 3) take FAT ids; a bad difatIndex throws in the layout's .at.
  if (slot >= static_cast<uint32_t>(layout.sectorBytes / 4 - 1)) {
    throw std::out_of_range("DIFAT slot");
  }
  WriteUInt32(layout.DifatSlotOffset(difatIndex, slot), id);
}

void CompoundFileImage::SetDifatLink(size_t difatIndex, uint32_t id) {
  // Targets the slot that SetDifatSlot refuses: the link to the next DIFAT sector.
  WriteUInt32(layout.DifatSlotOffset(difatIndex, static_cast<uint32_t>(layout.sectorBytes / 4 - 1)), id);
}

void CompoundFileImage::SetEntryField(uint32_t entryId, EntryField field, uint64_t value) {
  struct Place {
    int offset;
    int size;
  };
  // Indexed by EntryField order; SizeLow and SizeHigh are the two 4-byte halves of the 8-byte size
  // at 0x78.
  static const std::array<Place, 12> places = {{{0x40, 2}, {0x42, 1}, {0x43, 1}, {0x44, 4}, {0x48, 4}, {0x4C, 4},
                                                {0x60, 4}, {0x64, 8}, {0x6C, 8}, {0x74, 4}, {0x78, 4}, {0x7C, 4}}};
  const Place place = places.at(static_cast<size_t>(field));
  uint8_t data[8];
  PutLE(data, value, place.size);
  WriteBytes(layout.EntryOffset(entryId) + place.offset, std::span<const uint8_t>(data, static_cast<size_t>(place.size)));
}

void CompoundFileImage::SetEntryNameBytes(uint32_t entryId, std::span<const uint8_t> nameBytes) {
  // Longer input is cut at 64 bytes and shorter input is zero-padded; the name byte count at 0x40
  // keeps its old value.
  std::array<uint8_t, 64> field{};
  std::copy_n(nameBytes.begin(), std::min<size_t>(nameBytes.size(), field.size()), field.begin());
  WriteBytes(layout.EntryOffset(entryId), field);
}

// Shrinks or zero-extends the bytes; the layout is left unchanged.
void CompoundFileImage::Truncate(int64_t length) { bytes.resize(static_cast<size_t>(length)); }

std::shared_ptr<Platform::Stream> CompoundFileImage::OpenStream() const {
  return std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes));
}

// ---- Tree ------------------------------------------------------------------------------------------

CompoundFileWriter::Node::Node(std::string name, bool isStream, Platform::Bytes content)
    : name_(std::move(name)), isStream_(isStream), content_(std::move(content)) {
  // Checked in UTF-16 units, so a name with non-BMP characters counts two units for each of them.
  if (Platform::Utf16Length(name_) > 32) {
    throw std::invalid_argument("entry name longer than 32 UTF-16 units: " + name_);
  }
}

CompoundFileWriter::Node& CompoundFileWriter::Node::AddStorage(std::string name) {
  if (isStream_) {
    throw std::logic_error("a stream has no children");
  }
  // children_ is a deque, so appending keeps earlier references to children valid, and the
  // returned reference allows building nested trees.
  return children_.emplace_back(Node(std::move(name), false));
}

CompoundFileWriter::Node& CompoundFileWriter::Node::AddStream(std::string name, Platform::Bytes content) {
  if (isStream_) {
    throw std::logic_error("a stream has no children");
  }
  return children_.emplace_back(Node(std::move(name), true, std::move(content)));
}

// Each setter returns the node so that calls can be chained.
CompoundFileWriter::Node& CompoundFileWriter::Node::SetClassId(const Platform::Guid& classId) {
  classId_ = classId;
  return *this;
}

CompoundFileWriter::Node& CompoundFileWriter::Node::SetStateBits(uint32_t bits) {
  stateBits_ = bits;
  return *this;
}

CompoundFileWriter::Node& CompoundFileWriter::Node::SetTimes(int64_t createdFileTime, int64_t modifiedFileTime) {
  created_ = createdFileTime;
  modified_ = modifiedFileTime;
  return *this;
}

// ---- Writer ----------------------------------------------------------------------------------------

CompoundFileWriter::CompoundFileWriter(int majorVersion) : majorVersion_(majorVersion), root_("Root Entry", false) {
  // WriteTo takes the sector size from this: 512 bytes for version 3 and 4096 for version 4.
  if (majorVersion != 3 && majorVersion != 4) {
    throw std::invalid_argument("major version must be 3 or 4");
  }
}

// The seed matters only for Shuffled placement; all settings are read when WriteTo runs, before or
// after the tree is built.
CompoundFileWriter& CompoundFileWriter::SetPlacement(Placement placement, uint64_t seed) {
  placement_ = placement;
  seed_ = seed;
  return *this;
}

CompoundFileWriter& CompoundFileWriter::SetColouring(Colouring colouring) {
  colouring_ = colouring;
  return *this;
}

CompoundFileWriter& CompoundFileWriter::SetHeaderFiller(uint8_t filler) {
  headerFiller_ = filler;
  return *this;
}

CompoundFileWriter& CompoundFileWriter::SetMinimumFatSectors(uint32_t count) {
  minimumFatSectors_ = count;
  return *this;
}

CompoundFileWriter& CompoundFileWriter::SetGapSectors(uint32_t count) {
  gapSectors_ = count;
  return *this;
}

CompoundFileWriter& CompoundFileWriter::SetPartialLastSector(bool partial) {
  partialLastSector_ = partial;
  return *this;
}

CompoundFileImage CompoundFileWriter::Build() const {
  // The layout returned by WriteTo is kept alongside the bytes, so the image's damage setters
  // address the same structures that were written.
  Platform::MemoryStream memory;
  CompoundFileImage image;
  image.layout = WriteTo(memory);
  image.bytes = memory.ToArray();
  return image;
}

CompoundFileLayout CompoundFileWriter::WriteTo(Platform::Stream& target) const {
  // For version 3 this gives 128 FAT ids per sector, 127 DIFAT ids plus a link, and 4 entries per
  // sector.
  const int32_t sectorBytes = majorVersion_ == 3 ? 512 : 4096;
  const uint32_t fatSlots = static_cast<uint32_t>(sectorBytes / 4);
  const uint32_t difatSlots = fatSlots - 1;
  const uint32_t entriesPerSector = static_cast<uint32_t>(sectorBytes / kEntryBytes);

  CompoundFileLayout layout;
  layout.majorVersion = majorVersion_;
  layout.sectorBytes = sectorBytes;

  // Entries in pre-order: the root is 0, children follow their parent in the order added.
  std::vector<FlatEntry> flat;
  // A std::function lets the lambda call itself. Ids are assigned at push time, so an entry's id
  // equals its index in both flat and layout.entries.
  std::function<void(const Node&, uint32_t, const std::string&)> flatten = [&](const Node& node, uint32_t parent,
                                                                              const std::string& parentPath) {
    const uint32_t id = static_cast<uint32_t>(flat.size());
    flat.push_back({&node, parent, Platform::ToUtf16(node.name_)});
    CompoundFileLayout::Entry entry;
    entry.id = id;
    entry.name = node.name_;
    entry.path = parentPath.empty() ? node.name_ : parentPath + "/" + node.name_;
    entry.isStream = node.isStream_;
    entry.size = node.isStream_ ? static_cast<int64_t>(node.content_.size()) : 0;
    // Empty streams belong to neither store: they get no sectors at all. A stream of 4095 bytes
    // goes to the mini stream, and one of 4096 bytes gets FAT sectors.
    entry.inMiniStream = node.isStream_ && entry.size > 0 && entry.size < kMiniCutoff;
    layout.entries.push_back(entry);
    // The path is copied because the recursive calls push into layout.entries, which may
    // reallocate and invalidate a reference to back().
    const std::string path = layout.entries.back().path;
    for (const Node& child : node.children_) {
      flatten(child, id, path);
    }
  };
  flatten(root_, CfbIds::NoStream, "");
  const uint32_t entryCount = static_cast<uint32_t>(flat.size());

  // Children trees: a balanced search tree per storage.
  for (uint32_t id = 0; id < entryCount; ++id) {
    std::vector<uint32_t> children;
    // Every entry is scanned once per storage, starting at 1 because the root has no parent.
    // Streams find no children, so their child stays NoStream.
    for (uint32_t other = 1; other < entryCount; ++other) {
      if (flat[other].parent == id) {
        children.push_back(other);
      }
    }
    // After sorting, names that compare equal are adjacent, so checking neighbours finds every
    // duplicate.
    std::sort(children.begin(), children.end(),
              [&](uint32_t a, uint32_t b) { return CompareNames(flat[a].units, flat[b].units) < 0; });
    for (size_t i = 1; i < children.size(); ++i) {
      if (CompareNames(flat[children[i - 1]].units, flat[children[i]].units) == 0) {
        throw std::invalid_argument("two children named alike: " + flat[children[i]].node->name_);
      }
    }
    // Nodes on the last, incomplete level are red in a red-black colouring; all others black.
    int fullDepth = 0;
    // fullDepth becomes the number of complete levels, floor(log2(n + 1)): for n = 3 it is 2, and
    // for n = 4 it is 2 again, leaving the fourth node alone on depth 2.
    while ((size_t{2} << fullDepth) - 1 <= children.size()) {
      ++fullDepth;
    }
    std::function<uint32_t(size_t, size_t, int)> build = [&](size_t begin, size_t end, int depth) -> uint32_t {
      if (begin >= end) {
        return CfbIds::NoStream;
      }
      // Lower middle of the half-open range. For 4 children, index 2 is the root, 1 and 3 sit at
      // depth 1, and 0 at depth 2, which is red when fullDepth is 2.
      const size_t middle = begin + (end - begin) / 2;
      CompoundFileLayout::Entry& entry = layout.entries[children[middle]];
      entry.leftSibling = build(begin, middle, depth + 1);
      entry.rightSibling = build(middle + 1, end, depth + 1);
      entry.red = colouring_ == Colouring::RedBlack && depth == fullDepth;
      return entry.id;
    };
    // A storage's child points to the root of its children's tree; an empty storage or a stream
    // gets NoStream.
    layout.entries[id].child = build(0, children.size(), 0);
  }

  // Mini stream: mini sectors of the small streams, numbered in entry order, then shuffled.
  uint32_t miniSectorTotal = 0;
  // A stream takes ceil(size / 64) mini sectors, e.g. 100 bytes take 2.
  for (CompoundFileLayout::Entry& entry : layout.entries) {
    if (entry.inMiniStream) {
      for (uint32_t i = 0; i < CeilDiv(static_cast<uint64_t>(entry.size), kMiniSectorBytes); ++i) {
        entry.sectors.push_back(miniSectorTotal++);
      }
    }
  }
  if (placement_ == Placement::Shuffled) {
    std::vector<uint32_t> permutation(miniSectorTotal);
    for (uint32_t i = 0; i < miniSectorTotal; ++i) {
      permutation[i] = i;
    }
    // Uses a different seed from the sector shuffle below, so the two permutations are not drawn
    // from the same sequence.
    Shuffler(seed_ ^ 0x5EED).Shuffle(permutation);
    for (CompoundFileLayout::Entry& entry : layout.entries) {
      for (uint32_t& sector : entry.sectors) {
        sector = permutation[sector];
      }
    }
  }
  // For 130 mini sectors in version 3: 2 mini FAT sectors (130 / 128), and 130 x 64 = 8320 bytes
  // of mini stream, which need 17 sectors of 512 bytes.
  const uint32_t miniFatCount = CeilDiv(miniSectorTotal, fatSlots);
  const uint32_t miniStreamCount = CeilDiv(static_cast<uint64_t>(miniSectorTotal) * kMiniSectorBytes,
                                           static_cast<uint64_t>(sectorBytes));
  // 5 entries in version 3 need 2 directory sectors; the three unused records are written as
  // empty.
  const uint32_t directoryCount = CeilDiv(entryCount, entriesPerSector);

  // The sectors in sequential order; the FAT and DIFAT counts come from a fixed point.
  std::vector<Slot> slots;
  // Sequential order without the FAT and DIFAT, which are put in front once their counts are
  // known.
  for (uint32_t i = 0; i < gapSectors_; ++i) slots.push_back({Kind::Gap, i});
  for (uint32_t i = 0; i < directoryCount; ++i) slots.push_back({Kind::Directory, i});
  for (uint32_t i = 0; i < miniFatCount; ++i) slots.push_back({Kind::MiniFat, i});
  for (uint32_t i = 0; i < miniStreamCount; ++i) slots.push_back({Kind::MiniStream, i});
  for (const CompoundFileLayout::Entry& entry : layout.entries) {
    if (entry.isStream && !entry.inMiniStream) {
      for (uint32_t i = 0; i < CeilDiv(static_cast<uint64_t>(entry.size), static_cast<uint64_t>(sectorBytes)); ++i) {
        slots.push_back({Kind::Data, i, entry.id});
      }
    }
  }
  // The FAT must also cover its own sectors and the DIFAT sectors, whose count depends on the FAT
  // count, so the loop repeats until both counts stay stable. In version 3 with 200 other sectors:
  // the first pass gives 2 FAT sectors, and 202 sectors still need 2.
  uint32_t fatCount = minimumFatSectors_;
  uint32_t difatCount = 0;
  for (;;) {
    const uint64_t total = slots.size() + uint64_t{fatCount} + difatCount;
    const uint32_t needFat = std::max(minimumFatSectors_, CeilDiv(total, fatSlots));
    const uint32_t needDifat =
        needFat > static_cast<uint32_t>(kHeaderDifatSlots) ? CeilDiv(needFat - kHeaderDifatSlots, difatSlots) : 0;
    if (needFat == fatCount && needDifat == difatCount) {
      break;
    }
    fatCount = needFat;
    difatCount = needDifat;
  }
  std::vector<Slot> front;
  for (uint32_t i = 0; i < fatCount; ++i) front.push_back({Kind::Fat, i});
  for (uint32_t i = 0; i < difatCount; ++i) front.push_back({Kind::Difat, i});
  slots.insert(slots.begin(), front.begin(), front.end());
  if (placement_ == Placement::Shuffled) {
    // Gap slots are shuffled too, so with Shuffled placement gaps may land anywhere, including at
    // the end.
    Shuffler(seed_).Shuffle(slots);
  }
  const uint32_t sectorTotal = static_cast<uint32_t>(slots.size());
  layout.sectorTotal = sectorTotal;

  // Where each structure landed.
  layout.fatSectors.assign(fatCount, 0);
  layout.difatSectors.assign(difatCount, 0);
  layout.directorySectors.assign(directoryCount, 0);
  layout.miniFatSectors.assign(miniFatCount, 0);
  layout.miniStreamSectors.assign(miniStreamCount, 0);
  // Resized so the switch below can fill them by index; mini-stream entries keep their mini sector
  // numbers.
  for (CompoundFileLayout::Entry& entry : layout.entries) {
    if (entry.isStream && !entry.inMiniStream) {
      entry.sectors.assign(CeilDiv(static_cast<uint64_t>(entry.size), static_cast<uint64_t>(sectorBytes)), 0);
    }
  }
  for (uint32_t id = 0; id < sectorTotal; ++id) {
    const Slot& slot = slots[id];
    switch (slot.kind) {
      case Kind::Fat: layout.fatSectors[slot.index] = id; break;
      case Kind::Difat: layout.difatSectors[slot.index] = id; break;
      case Kind::Directory: layout.directorySectors[slot.index] = id; break;
      case Kind::MiniFat: layout.miniFatSectors[slot.index] = id; break;
      case Kind::MiniStream: layout.miniStreamSectors[slot.index] = id; break;
      case Kind::Data: layout.entries[slot.entry].sectors[slot.index] = id; break;
      case Kind::Gap: break;
    }
  }

  // The FAT.
  std::vector<uint32_t> fat(static_cast<size_t>(fatCount) * fatSlots, CfbIds::Free);
  // Links each sector to the next and marks the last with EndOfChain; an empty list writes
  // nothing.
  auto chain = [&fat](const std::vector<uint32_t>& sectors) {
    for (size_t i = 0; i < sectors.size(); ++i) {
      fat[sectors[i]] = i + 1 < sectors.size() ? sectors[i + 1] : CfbIds::EndOfChain;
    }
  };
  for (uint32_t id : layout.fatSectors) fat[id] = CfbIds::FatSect;
  for (uint32_t id : layout.difatSectors) fat[id] = CfbIds::DifSect;
  chain(layout.directorySectors);
  chain(layout.miniFatSectors);
  chain(layout.miniStreamSectors);
  for (const CompoundFileLayout::Entry& entry : layout.entries) {
    if (entry.isStream && !entry.inMiniStream) chain(entry.sectors);
  }

  // The mini FAT and the mini stream's bytes.
  std::vector<uint32_t> miniFat(static_cast<size_t>(miniFatCount) * fatSlots, CfbIds::Free);
  // Rounded up to whole sectors; bytes past the last mini sector stay zero.
  Platform::Bytes miniStream(static_cast<size_t>(miniStreamCount) * static_cast<size_t>(sectorBytes), 0);
  for (const CompoundFileLayout::Entry& entry : layout.entries) {
    if (!entry.inMiniStream) continue;
    const Platform::Bytes& content = flat[entry.id].node->content_;
    for (size_t i = 0; i < entry.sectors.size(); ++i) {
      miniFat[entry.sectors[i]] = i + 1 < entry.sectors.size() ? entry.sectors[i + 1] : CfbIds::EndOfChain;
      const size_t from = i * kMiniSectorBytes;
      // The last mini sector gets only the remainder: a 100-byte stream copies 64 bytes, then 36.
      const size_t count = std::min<size_t>(kMiniSectorBytes, content.size() - from);
      std::copy_n(content.begin() + from, count, miniStream.begin() + entry.sectors[i] * kMiniSectorBytes);
    }
  }

  // The header.
  Platform::Bytes header(static_cast<size_t>(sectorBytes), 0);
  const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), header.begin());
  PutLE(&header[0x18], 0x3E, 2);
  PutLE(&header[0x1A], static_cast<uint64_t>(majorVersion_), 2);
  PutLE(&header[0x1C], 0xFFFE, 2);
  // The sector shift is log2 of sectorBytes (2^9 = 512, 2^12 = 4096); the mini shift of 6 gives
  // 64.
  PutLE(&header[0x1E], majorVersion_ == 3 ? 9 : 12, 2);
  PutLE(&header[0x20], 6, 2);
  // Version 3 writes 0 as the directory sector count.
  PutLE(&header[0x28], majorVersion_ == 3 ? 0 : directoryCount, 4);
  PutLE(&header[0x2C], fatCount, 4);
  PutLE(&header[0x30], layout.directorySectors.empty() ? CfbIds::EndOfChain : layout.directorySectors[0], 4);
  PutLE(&header[0x38], kMiniCutoff, 4);
  PutLE(&header[0x3C], layout.miniFatSectors.empty() ? CfbIds::EndOfChain : layout.miniFatSectors[0], 4);
  PutLE(&header[0x40], miniFatCount, 4);
  PutLE(&header[0x44], layout.difatSectors.empty() ? CfbIds::EndOfChain : layout.difatSectors[0], 4);
  PutLE(&header[0x48], difatCount, 4);
  // Header slots beyond fatCount are Free; FAT ids past slot 108 go into the DIFAT sectors.
  for (int i = 0; i < kHeaderDifatSlots; ++i) {
    PutLE(&header[0x4C + 4 * i], static_cast<uint32_t>(i) < fatCount ? layout.fatSectors[i] : CfbIds::Free, 4);
  }
  // In version 3, begin() + 512 is the end, so nothing is filled.
  std::fill(header.begin() + 512, header.end(), headerFiller_);

  // The file's length, cut inside the last sector when asked and possible.
  int64_t fileLength = (static_cast<int64_t>(sectorTotal) + 1) * sectorBytes;
  int32_t lastSectorUsed = sectorBytes;
  if (partialLastSector_ && sectorTotal > 0) {
    const Slot& last = slots.back();
    int64_t dataEnd = 0;
    if (last.kind == Kind::Data) {
      const CompoundFileLayout::Entry& entry = layout.entries[last.entry];
      // Only when the last slot is a stream's final sector: in version 3, a 1300-byte stream ends
      // in its sector 2 with 1300 - 1024 = 276 bytes, so the file is 236 bytes shorter.
      if (last.index + 1 == entry.sectors.size()) dataEnd = entry.size - int64_t{last.index} * sectorBytes;
    } else if (last.kind == Kind::MiniStream && last.index + 1 == miniStreamCount) {
      // Bytes of the mini stream that fall into its last sector.
      dataEnd = int64_t{miniSectorTotal} * kMiniSectorBytes - int64_t{last.index} * sectorBytes;
    }
    // dataEnd stays 0 when the last sector holds some other structure, and the file keeps whole
    // sectors.
    if (dataEnd > 0) {
      lastSectorUsed = static_cast<int32_t>(dataEnd);
      fileLength -= sectorBytes - lastSectorUsed;
    }
  }
  layout.fileLength = fileLength;

  // Writing, sector by sector (gap sectors stay unwritten).
  target.SetPosition(0);
  target.Write(header);
  Platform::Bytes sector(static_cast<size_t>(sectorBytes));
  auto putIds = [&sector](const uint32_t* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) PutLE(&sector[i * 4], ids[i], 4);
  };
  for (uint32_t id = 0; id < sectorTotal; ++id) {
    const Slot& slot = slots[id];
    if (slot.kind == Kind::Gap) {
      continue;
    }
    // Zeroed first, so unused record bytes and the tails of partly filled sectors are written as
    // zero.
    std::fill(sector.begin(), sector.end(), uint8_t{0});
    switch (slot.kind) {
      case Kind::Gap:
        break;
      case Kind::Fat:
        putIds(&fat[static_cast<size_t>(slot.index) * fatSlots], fatSlots);
        break;
      case Kind::Difat: {
        std::vector<uint32_t> ids(fatSlots, CfbIds::Free);
        for (uint32_t s = 0; s < difatSlots; ++s) {
          // DIFAT sector k covers FAT indices from 109 + k x difatSlots; in version 3, sector 0
          // holds FAT sectors 109 to 235, and unused slots stay Free.
          const uint64_t fatIndex = kHeaderDifatSlots + uint64_t{slot.index} * difatSlots + s;
          if (fatIndex < fatCount) ids[s] = layout.fatSectors[fatIndex];
        }
        // Each DIFAT sector links to the next one in difatSectors order; the last one gets
        // EndOfChain.
        ids[difatSlots] = slot.index + 1 < difatCount ? layout.difatSectors[slot.index + 1] : CfbIds::EndOfChain;
        putIds(ids.data(), ids.size());
        break;
      }
      case Kind::Directory:
        for (uint32_t k = 0; k < entriesPerSector; ++k) {
          uint8_t* record = &sector[k * kEntryBytes];
          const uint32_t entryId = slot.index * entriesPerSector + k;
          // Unused records keep a zero name, count and type, but their sibling and child fields
          // are NoStream.
          if (entryId >= entryCount) {
            PutLE(record + 0x44, CfbIds::NoStream, 4);
            PutLE(record + 0x48, CfbIds::NoStream, 4);
            PutLE(record + 0x4C, CfbIds::NoStream, 4);
            continue;
          }
          const CompoundFileLayout::Entry& entry = layout.entries[entryId];
          const Node& node = *flat[entryId].node;
          const std::u16string& units = flat[entryId].units;
          for (size_t u = 0; u < units.size(); ++u) PutLE(record + 2 * u, units[u], 2);
          // The count includes a terminating zero unit, which the zeroed sector already holds:
          // "Root Entry" has 10 units, so the count is 22.
          PutLE(record + 0x40, (units.size() + 1) * 2, 2);
          // Type 5 for the root, 2 for a stream and 1 for a storage; the colour byte is 0 for red
          // and 1 for black.
          record[0x42] = entryId == 0 ? 5 : (node.isStream_ ? 2 : 1);
          record[0x43] = entry.red ? 0 : 1;
          PutLE(record + 0x44, entry.leftSibling, 4);
          PutLE(record + 0x48, entry.rightSibling, 4);
          PutLE(record + 0x4C, entry.child, 4);
          const std::array<uint8_t, 16> classId = node.classId_.ToByteArray();
          std::copy(classId.begin(), classId.end(), record + 0x50);
          PutLE(record + 0x60, node.stateBits_, 4);
          PutLE(record + 0x64, static_cast<uint64_t>(node.created_), 8);
          PutLE(record + 0x6C, static_cast<uint64_t>(node.modified_), 8);
          uint32_t start = 0;
          int64_t size = entry.size;
          // The root's start and size describe the mini stream, e.g. 130 mini sectors give 8320;
          // storages keep start 0 and size 0.
          if (entryId == 0) {
            start = layout.miniStreamSectors.empty() ? CfbIds::EndOfChain : layout.miniStreamSectors[0];
            size = int64_t{miniSectorTotal} * kMiniSectorBytes;
          } else if (node.isStream_) {
            start = entry.sectors.empty() ? CfbIds::EndOfChain : entry.sectors[0];
          }
          PutLE(record + 0x74, start, 4);
          // Version 3 writes only the low 4 bytes; the high half stays zero from the fill.
          PutLE(record + 0x78, static_cast<uint64_t>(size), majorVersion_ == 3 ? 4 : 8);
        }
        break;
      case Kind::MiniFat:
        putIds(&miniFat[static_cast<size_t>(slot.index) * fatSlots], fatSlots);
        break;
      case Kind::MiniStream:
        std::copy_n(miniStream.begin() + static_cast<int64_t>(slot.index) * sectorBytes, sectorBytes, sector.begin());
        break;
      case Kind::Data: {
        const Platform::Bytes& content = flat[slot.entry].node->content_;
        const size_t from = static_cast<size_t>(slot.index) * static_cast<size_t>(sectorBytes);
        // The last data sector copies only the remainder and leaves the rest zero.
        std::copy_n(content.begin() + from, std::min<size_t>(sector.size(), content.size() - from), sector.begin());
        break;
      }
    }
    // Only the final sector may be written short, by the length worked out above.
    const size_t length = id + 1 == sectorTotal ? static_cast<size_t>(lastSectorUsed) : sector.size();
    // Each sector is positioned by its id, so skipped gap sectors leave holes instead of written
    // bytes.
    target.SetPosition(layout.SectorOffset(id));
    target.Write(std::span<const uint8_t>(sector.data(), length));
  }
  // Sets the length when the end of the file was never written, as when the last sectors are gaps.
  if (target.Length() != fileLength) {
    target.SetLength(fileLength);
  }
  return layout;
}

// ---- Names -----------------------------------------------------------------------------------------

namespace MsgNames {

std::string Recipient(uint32_t index) {
  char text[40];
  // The index as 8 upper-case hex digits; 40 bytes hold the 28-character result.
  std::snprintf(text, sizeof text, "__recip_version1.0_#%08X", index);
  return text;
}

std::string Attachment(uint32_t index) {
  char text[40];
  std::snprintf(text, sizeof text, "__attach_version1.0_#%08X", index);
  return text;
}

std::string Substg(uint16_t propertyId, uint16_t propertyType) {
  char text[40];
  // Property id then type, each as 4 upper-case hex digits.
  std::snprintf(text, sizeof text, "__substg1.0_%04X%04X", propertyId, propertyType);
  return text;
}

}  // namespace MsgNames

Platform::Bytes Utf16Bytes(std::string_view text) {
  const std::u16string units = Platform::ToUtf16(text);
  Platform::Bytes bytes(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    // Low byte first for each UTF-16 unit; characters outside the BMP give two units, so four
    // bytes.
    bytes[2 * i] = static_cast<uint8_t>(units[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
  return bytes;
}

}  // namespace TestSupport
