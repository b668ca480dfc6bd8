/*
 * Checks a compound file against its structure rules and collects each broken rule as a line of
 * text. Checker::Run reads the header into member fields, builds the whole FAT from the header's
 * 109 DIFAT slots and the DIFAT chain, and then claims sectors in owner_: first the FAT and DIFAT
 * sectors themselves, then every chain walked from the directory, the mini stream, the mini FAT
 * and each stream reachable from the root. CheckLeaks looks for used entries that nothing claimed,
 * so it has to run after all the walks. A failure in the header or the FAT ends the run, because
 * every later step reads fat_; other problems are recorded and checking goes on.
 */
#include "testing/CompoundFileChecker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <span>

#include "platform/MemoryStream.h"

namespace TestSupport {

namespace {

// Sector ids above kMaxRegular are markers, not sectors; every chain walk and id check rejects
// them as links.
constexpr uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
// With 4096-byte sectors this sector starts at (0x7FFFE + 1) * 4096 = 0x7FFFF000, so it covers
// kRangeLockStart.
constexpr uint32_t kRangeLockSector = 0x7FFFE;
constexpr int64_t kRangeLockStart = 0x7FFFFF00;
// Streams shorter than this many bytes live in the mini stream and are walked in 64-byte mini
// sectors.
constexpr int64_t kMiniCutoff = 4096;
constexpr int64_t kMiniSector = 64;
// owner_ value for a sector that no table and no chain has claimed yet; any other value means
// claimed.
constexpr int kOwnerNone = -1;

// Little-endian read of `bytes` bytes, taken from the highest byte down, so {0x34, 0x12} with
// bytes 2 gives 0x1234.
uint64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Eight upper-case hex digits, so kEnd prints as FFFFFFFE, which is the form the tests search for.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

struct DirEntry {
  uint32_t id = 0;
  uint8_t type = 0;
  uint32_t left = kFree;
  uint32_t right = kFree;
  uint32_t child = kFree;
  uint32_t start = kEnd;
  int64_t size = 0;
};

class Checker {
 public:
  Checker(Platform::Stream& file, bool expectTrimmed) : file_(file), expectTrimmed_(expectTrimmed) {}

  // The header and the FAT are the only steps that can end the run early, because every later
  // check indexes fat_.
  std::vector<std::string> Run() {
    if (!ReadHeader()) return problems_;
    if (!ReadFat()) return problems_;
    CheckMarks();
    CheckChains();
    CheckLeaks();
    if (expectTrimmed_) CheckTrimmed();
    return problems_;
  }

 private:
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  // The bytes at `offset`; false (with a problem) when the file does not hold all of them.
  bool ReadAt(int64_t offset, std::span<uint8_t> target, const std::string& what) {
    file_.SetPosition(offset);
    size_t done = 0;
    // Read may return fewer bytes than asked for, so it loops until the span is full or the stream
    // returns nothing more.
    while (done < target.size()) {
      const int32_t read = file_.Read(target.subspan(done));
      if (read <= 0) break;
      done += static_cast<size_t>(read);
    }
    if (done < target.size()) {
      // Zero-fills the missing tail so a caller that ignores the result never sees stale bytes
      // from an earlier read.
      std::fill(target.begin() + static_cast<std::ptrdiff_t>(done), target.end(), uint8_t{0});
      Problem(what + " lies beyond the end of the file");
      return false;
    }
    return true;
  }

  // The header takes up the first sector-sized block, so sector 0 starts at 512 in version 3 and
  // at 4096 in version 4.
  int64_t Offset(uint32_t sector) const { return (static_cast<int64_t>(sector) + 1) * sectorBytes_; }

  bool ReadHeader() {
    uint8_t h[512];
    length_ = file_.Length();
    if (!ReadAt(0, h, "the header")) return false;
    const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (!std::equal(std::begin(signature), std::end(signature), h)) {
      Problem("bad signature");
      return false;
    }
    major_ = static_cast<int>(GetLE(h + 0x1A, 2));
    const int shift = static_cast<int>(GetLE(h + 0x1E, 2));
    // Only two pairs are accepted: version 3 with 512-byte sectors and version 4 with 4096-byte
    // sectors.
    if (!((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12))) {
      Problem("bad version " + std::to_string(major_) + " or sector shift " + std::to_string(shift));
      return false;
    }
    // These three mismatches are recorded but do not stop the run, since the sector size is
    // already known.
    if (GetLE(h + 0x1C, 2) != 0xFFFE) Problem("bad byte order");
    if (GetLE(h + 0x20, 2) != 6) Problem("bad mini sector shift");
    if (GetLE(h + 0x38, 4) != kMiniCutoff) Problem("bad mini stream cut-off");
    sectorBytes_ = 1 << shift;
    slots_ = static_cast<uint32_t>(sectorBytes_ / 4);
    fatTotal_ = static_cast<uint32_t>(GetLE(h + 0x2C, 4));
    firstDirectory_ = static_cast<uint32_t>(GetLE(h + 0x30, 4));
    firstMiniFat_ = static_cast<uint32_t>(GetLE(h + 0x3C, 4));
    miniFatTotal_ = static_cast<uint32_t>(GetLE(h + 0x40, 4));
    difatStart_ = static_cast<uint32_t>(GetLE(h + 0x44, 4));
    difatTotal_ = static_cast<uint32_t>(GetLE(h + 0x48, 4));
    for (int i = 0; i < 109; ++i) headerDifat_[i] = static_cast<uint32_t>(GetLE(h + 0x4C + 4 * i, 4));
    // Sectors that follow the header, rounding a partial last sector up: a 1600-byte file with
    // 512-byte sectors gives (1600 - 512 + 511) / 512 = 3.
    sectorCount_ = length_ <= sectorBytes_ ? 0 : (length_ - sectorBytes_ + sectorBytes_ - 1) / sectorBytes_;
    return true;
  }

  bool ReadFat() {
    // FAT sector ids: the header's slots, then the DIFAT chain.
    for (uint32_t i = 0; i < 109; ++i) {
      // Only the first fatTotal_ slots count as FAT sectors; the rest must stay Free.
      if (i < fatTotal_) {
        fatSectors_.push_back(headerDifat_[i]);
      } else if (headerDifat_[i] != kFree) {
        Problem("header DIFAT slot " + std::to_string(i) + " is " + Hex(headerDifat_[i]) + ", not Free");
      }
    }
    uint32_t next = difatStart_;
    std::set<uint32_t> seen;
    std::vector<uint8_t> sector(static_cast<size_t>(sectorBytes_));
    // Each DIFAT sector must be a regular id inside the file and met only once; the set stops a
    // looping chain.
    for (uint32_t k = 0; k < difatTotal_; ++k) {
      if (next > kMaxRegular || next >= sectorCount_ || !seen.insert(next).second) {
        Problem("DIFAT sector " + std::to_string(k) + " has the bad id " + Hex(next));
        return false;
      }
      difatSectors_.push_back(next);
      if (!ReadAt(Offset(next), sector, "DIFAT sector " + std::to_string(next))) return false;
      // The last slot of a DIFAT sector is the link to the next one, so each sector holds slots_ -
      // 1 FAT ids, 127 with 512-byte sectors.
      for (uint32_t s = 0; s + 1 < slots_; ++s) {
        const uint32_t id = static_cast<uint32_t>(GetLE(&sector[s * 4], 4));
        // Overall DIFAT position: with 240 FAT sectors, 109 are in the header, 127 in DIFAT sector
        // 0, and the last 4 in DIFAT sector 1.
        const uint64_t index = 109 + uint64_t{k} * (slots_ - 1) + s;
        if (index < fatTotal_) {
          fatSectors_.push_back(id);
        } else if (id != kFree) {
          Problem("unused DIFAT slot " + std::to_string(index) + " is " + Hex(id) + ", not Free");
        }
      }
      next = static_cast<uint32_t>(GetLE(&sector[sectorBytes_ - 4], 4));
    }
    // With no DIFAT sectors, next is still the header's start field, which may then be either
    // EndOfChain or Free.
    if (next != kEnd && !(difatTotal_ == 0 && next == kFree)) {
      Problem("the DIFAT chain does not end after " + std::to_string(difatTotal_) + " sectors (link " + Hex(next) + ")");
    }
    if (fatSectors_.size() != fatTotal_) {
      Problem("the header counts " + std::to_string(fatTotal_) + " FAT sectors, the DIFAT lists " +
              std::to_string(fatSectors_.size()));
      return false;
    }
    // fat_ is indexed by sector id, so FAT sector i fills entries i * slots_ to i * slots_ +
    // slots_ - 1; entries past the file's end are allowed as long as they stay Free.
    fat_.assign(static_cast<size_t>(fatTotal_) * slots_, kFree);
    for (size_t i = 0; i < fatSectors_.size(); ++i) {
      const uint32_t id = fatSectors_[i];
      if (id > kMaxRegular || id >= sectorCount_) {
        Problem("FAT sector " + std::to_string(i) + " has the bad id " + Hex(id));
        return false;
      }
      if (!ReadAt(Offset(id), sector, "FAT sector " + std::to_string(id))) return false;
      for (uint32_t s = 0; s < slots_; ++s) fat_[i * slots_ + s] = static_cast<uint32_t>(GetLE(&sector[s * 4], 4));
    }
    owner_.assign(fat_.size(), kOwnerNone);
    return true;
  }

  void CheckMarks() {
    // The sets collapse repeated ids, so each sector is claimed once per table, and a sector named
    // by both tables is reported as belonging to two structures.
    std::set<uint32_t> fatIds(fatSectors_.begin(), fatSectors_.end());
    std::set<uint32_t> difatIds(difatSectors_.begin(), difatSectors_.end());
    for (uint32_t id : fatIds) Own(id, "the FAT", kFatSect);
    for (uint32_t id : difatIds) Own(id, "the DIFAT", kDifSect);
    // Checks the reverse direction: every FATSECT or DIFSECT mark has to sit on a sector that is
    // actually listed.
    for (size_t slot = 0; slot < fat_.size(); ++slot) {
      if (fat_[slot] == kFatSect && !fatIds.count(static_cast<uint32_t>(slot))) {
        Problem("FAT entry " + std::to_string(slot) + " is FATSECT but no FAT sector is there");
      }
      if (fat_[slot] == kDifSect && !difatIds.count(static_cast<uint32_t>(slot))) {
        Problem("FAT entry " + std::to_string(slot) + " is DIFSECT but no DIFAT sector is there");
      }
    }
  }

  // Marks a table sector as owned and checks its mark.
  void Own(uint32_t id, const std::string& what, uint32_t mark) {
    if (id >= fat_.size()) {
      Problem(what + " sector " + std::to_string(id) + " lies outside the FAT");
      return;
    }
    if (fat_[id] != mark) Problem(what + " sector " + std::to_string(id) + " is marked " + Hex(fat_[id]));
    if (owner_[id] != kOwnerNone) Problem("sector " + std::to_string(id) + " belongs to two structures");
    // Any value other than kOwnerNone claims the sector, so a later chain that reaches it is
    // reported.
    owner_[id] = 0;
  }

  // The sectors of a FAT chain; every sector is claimed for `name`.
  std::vector<uint32_t> WalkFat(uint32_t start, const std::string& name) {
    std::vector<uint32_t> chain;
    uint32_t id = start;
    // Both Free and EndOfChain as a start give an empty chain; Free returns here and EndOfChain
    // skips the loop.
    if (id == kFree) return chain;  // no chain
    while (id != kEnd) {
      if (id > kMaxRegular || id >= fat_.size() || id >= sectorCount_) {
        Problem(name + ": link " + Hex(id) + " after " + std::to_string(chain.size()) + " sectors is not a sector of the file");
        return chain;
      }
      // The ownership check also catches cycles, since a looping chain reaches a sector it has
      // already claimed.
      if (owner_[id] != kOwnerNone) {
        Problem(name + ": sector " + std::to_string(id) + " already belongs to another chain (or this one)");
        return chain;
      }
      owner_[id] = 1;
      chain.push_back(id);
      id = fat_[id];
    }
    return chain;
  }

  std::vector<uint32_t> WalkMini(uint32_t start, const std::string& name) {
    std::vector<uint32_t> chain;
    uint32_t id = start;
    if (id == kFree) return chain;
    while (id != kEnd) {
      if (id > kMaxRegular || id >= miniFat_.size()) {
        Problem(name + ": mini link " + Hex(id) + " after " + std::to_string(chain.size()) + " mini sectors is outside the mini FAT");
        return chain;
      }
      if (miniOwner_[id]) {
        Problem(name + ": mini sector " + std::to_string(id) + " already belongs to another chain (or this one)");
        return chain;
      }
      miniOwner_[id] = true;
      // The chain keeps walking after this report, so the count check in CheckChains still sees
      // the full chain length.
      if ((static_cast<int64_t>(id) + 1) * kMiniSector > miniStreamSize_) {
        Problem(name + ": mini sector " + std::to_string(id) + " lies beyond the mini stream");
      }
      chain.push_back(id);
      id = miniFat_[id];
    }
    return chain;
  }

  // Whole units needed for a size, with 0 for sizes of zero or less: Ceil(9000, 512) is 18.
  static int64_t Ceil(int64_t value, int64_t unit) { return value <= 0 ? 0 : (value + unit - 1) / unit; }

  void CheckChains() {
    const std::vector<uint32_t> directory = WalkFat(firstDirectory_, "the directory");
    std::vector<uint8_t> sector(static_cast<size_t>(sectorBytes_));
    for (uint32_t id : directory) {
      if (!ReadAt(Offset(id), sector, "directory sector " + std::to_string(id))) return;
      // Directory entries are 128 bytes long, so a sector holds 4 of them in version 3 and 32 in
      // version 4.
      for (int32_t k = 0; k < sectorBytes_ / 128; ++k) {
        const uint8_t* p = &sector[static_cast<size_t>(k) * 128];
        DirEntry entry;
        entry.id = static_cast<uint32_t>(entries_.size());
        entry.type = p[0x42];
        entry.left = static_cast<uint32_t>(GetLE(p + 0x44, 4));
        entry.right = static_cast<uint32_t>(GetLE(p + 0x48, 4));
        entry.child = static_cast<uint32_t>(GetLE(p + 0x4C, 4));
        entry.start = static_cast<uint32_t>(GetLE(p + 0x74, 4));
        // Version 3 reads only the low four bytes of the size.
        entry.size = major_ == 3 ? static_cast<int64_t>(GetLE(p + 0x78, 4)) : static_cast<int64_t>(GetLE(p + 0x78, 8));
        entries_.push_back(entry);
      }
    }
    // The root must have type 5; its size and start describe the mini stream, so nothing below can
    // be checked without it.
    if (entries_.empty() || entries_[0].type != 5) {
      Problem("entry 0 is not the root");
      return;
    }
    const DirEntry& root = entries_[0];
    // Set before any mini chain is walked, because WalkMini compares every mini sector with it.
    miniStreamSize_ = root.size;
    const std::vector<uint32_t> miniStream = WalkFat(root.start, "the mini stream");
    // The mini stream is an ordinary FAT chain, so its length is checked in full sectors: a
    // 320-byte mini stream needs one 512-byte sector.
    if (static_cast<int64_t>(miniStream.size()) != Ceil(root.size, sectorBytes_)) {
      Problem("the mini stream of " + std::to_string(root.size) + " bytes has " + std::to_string(miniStream.size()) +
              " sectors");
    }
    const std::vector<uint32_t> miniFatChain = WalkFat(firstMiniFat_, "the mini FAT");
    if (miniFatChain.size() != miniFatTotal_) {
      Problem("the header counts " + std::to_string(miniFatTotal_) + " mini FAT sectors, the chain has " +
              std::to_string(miniFatChain.size()));
    }
    for (uint32_t id : miniFatChain) {
      if (!ReadAt(Offset(id), sector, "mini FAT sector " + std::to_string(id))) return;
      for (uint32_t s = 0; s < slots_; ++s) miniFat_.push_back(static_cast<uint32_t>(GetLE(&sector[s * 4], 4)));
    }
    // Mini sectors may only be claimed after the whole mini FAT has been loaded.
    miniOwner_.assign(miniFat_.size(), false);

    // Every stream reachable from the root.
    std::vector<uint32_t> pending;
    // The root is counted as visited in advance, so any tree link that points back to it is
    // reported as linked twice.
    std::set<uint32_t> visited{0};
    if (root.child != kFree) pending.push_back(root.child);
    while (!pending.empty()) {
      const uint32_t id = pending.back();
      pending.pop_back();
      if (id >= entries_.size()) {
        Problem("a tree link names entry " + std::to_string(id) + ", beyond the directory");
        continue;
      }
      if (!visited.insert(id).second) {
        Problem("entry " + std::to_string(id) + " is linked twice");
        continue;
      }
      const DirEntry& entry = entries_[id];
      // Left and right siblings are followed for every entry, whatever its type; only storages
      // (type 1) add their child subtree.
      for (uint32_t link : {entry.left, entry.right}) {
        if (link != kFree) pending.push_back(link);
      }
      const std::string name = "stream entry " + std::to_string(id);
      if (entry.type == 1) {
        if (entry.child != kFree) pending.push_back(entry.child);
      } else if (entry.type == 2) {
        if (major_ == 3 && entry.size > 0x80000000LL) Problem(name + " is longer than 2 GB");
        // The size decides where the data lives: 4095 bytes are walked in mini sectors and 4096
        // bytes in regular sectors.
        if (entry.size < kMiniCutoff) {
          const std::vector<uint32_t> chain = WalkMini(entry.size == 0 && entry.start == kEnd ? kFree : entry.start, name);
          if (static_cast<int64_t>(chain.size()) != Ceil(entry.size, kMiniSector)) {
            Problem(name + " of " + std::to_string(entry.size) + " bytes has " + std::to_string(chain.size()) +
                    " mini sectors");
          }
        } else {
          const std::vector<uint32_t> chain = WalkFat(entry.start, name);
          if (static_cast<int64_t>(chain.size()) != Ceil(entry.size, sectorBytes_)) {
            Problem(name + " of " + std::to_string(entry.size) + " bytes has " + std::to_string(chain.size()) +
                    " sectors");
          }
        }
      } else {
        Problem("entry " + std::to_string(id) + " in the tree has type " + std::to_string(entry.type));
      }
    }
  }

  void CheckLeaks() {
    // The range-lock sector is only exempt in version 4 files that reach past kRangeLockStart;
    // there it has to be EndOfChain and claimed by no chain.
    const bool pastRangeLock = major_ == 4 && length_ > kRangeLockStart;
    for (size_t slot = 0; slot < fat_.size(); ++slot) {
      const bool rangeLock = major_ == 4 && slot == kRangeLockSector;
      if (rangeLock && pastRangeLock) {
        if (fat_[slot] != kEnd || owner_[slot] != kOwnerNone) {
          Problem("the range-lock sector is not reserved (entry " + Hex(fat_[slot]) + ")");
        }
        continue;
      }
      if (fat_[slot] != kFree && owner_[slot] == kOwnerNone) {
        Problem("FAT entry " + std::to_string(slot) + " is used (" + Hex(fat_[slot]) + ") but belongs to no chain");
      }
      // Catches used entries for sectors the file doesn't hold, which the chain walks never reach
      // because they stop at sectorCount_.
      if (fat_[slot] != kFree && static_cast<int64_t>(slot) >= sectorCount_) {
        Problem("FAT entry " + std::to_string(slot) + " is used but its sector lies beyond the file");
      }
    }
    for (size_t slot = 0; slot < miniFat_.size(); ++slot) {
      if (miniFat_[slot] != kFree && !miniOwner_[slot]) {
        Problem("mini FAT entry " + std::to_string(slot) + " is used (" + Hex(miniFat_[slot]) + ") but belongs to no chain");
      }
    }
  }

  void CheckTrimmed() {
    int64_t last = -1;
    for (size_t slot = 0; slot < fat_.size(); ++slot) {
      // The range-lock entry is left out, so its mark alone never makes the file count as reaching
      // that far.
      if (major_ == 4 && slot == kRangeLockSector) continue;
      if (fat_[slot] != kFree) last = static_cast<int64_t>(slot);
    }
    // Sector `last` occupies bytes (last + 1) * S up to (last + 2) * S: last 5 with 512-byte
    // sectors gives 3584, and a file with no used entry must be only the 512-byte header block.
    const int64_t end = (last + 2) * sectorBytes_;
    if (length_ != end) {
      Problem("the file is " + std::to_string(length_) + " bytes long; its last used sector ends at " +
              std::to_string(end));
    }
  }

  Platform::Stream& file_;
  bool expectTrimmed_;
  std::vector<std::string> problems_;
  int64_t length_ = 0;
  int major_ = 3;
  int32_t sectorBytes_ = 512;
  uint32_t slots_ = 128;
  int64_t sectorCount_ = 0;
  uint32_t fatTotal_ = 0;
  uint32_t firstDirectory_ = kEnd;
  uint32_t firstMiniFat_ = kEnd;
  uint32_t miniFatTotal_ = 0;
  uint32_t difatStart_ = kEnd;
  uint32_t difatTotal_ = 0;
  uint32_t headerDifat_[109] = {};
  std::vector<uint32_t> fatSectors_;
  std::vector<uint32_t> difatSectors_;
  std::vector<uint32_t> fat_;
  // Indexed by sector id, parallel to fat_; filled in by Own and WalkFat.
  std::vector<int> owner_;
  std::vector<uint32_t> miniFat_;
  // Indexed by mini sector id, parallel to miniFat_; set by WalkMini.
  std::vector<bool> miniOwner_;
  std::vector<DirEntry> entries_;
  int64_t miniStreamSize_ = 0;
};

}  // namespace

// Each call uses a fresh Checker, so no state is carried from one file to the next.
std::vector<std::string> CheckCompoundFile(Platform::Stream& file, bool expectTrimmed) {
  return Checker(file, expectTrimmed).Run();
}

std::vector<std::string> CheckCompoundFile(const Platform::Bytes& file, bool expectTrimmed) {
  // The bytes are copied into a shared buffer for the memory stream.
  Platform::MemoryStream stream(std::make_shared<const Platform::Bytes>(file));
  return CheckCompoundFile(stream, expectTrimmed);
}

std::string Describe(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

}  // namespace TestSupport
