/*
 * Walks the DIFAT chain one sector at a time and remembers every id it has read, in walked_, along
 * with the link stored in the last of them, in frontierNext_. Positions already seen are revisited
 * from memory, and only a step past the end of walked_ reads the file. MoveNext is the only method
 * that reads links. MoveTo either jumps within walked_ or walks forward with MoveNext, never past
 * the header's DifatSectorTotal. Add first moves to the last sector, then writes the new sector,
 * rewrites the old last link and updates the header.
 */
#include "storage/DifatSectorEnumerator.h"

#include "platform/Exception.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/SectorDataCache.h"

namespace Cfb {

namespace {
// The message that Current throws when the enumerator is not on any sector.
constexpr const char* kNotStarted = "Enumeration has not started. Call MoveNext.";
}  // namespace

// current_ starts as the no-sector value for this file's sector size, so it is a well-formed
// Sector before any move.
DifatSectorEnumerator::DifatSectorEnumerator(RootContext& context)
    : context_(context), current_(Sector::NoSector(context.SectorBytes())) {}

// walked_ and frontierNext_ survive Reset, so walking the chain again after Reset costs no reads.
void DifatSectorEnumerator::Reset() {
  atStart_ = true;
  ended_ = false;
  index_ = -1;
  current_ = Sector::NoSector(context_.SectorBytes());
}

bool DifatSectorEnumerator::MoveNext() {
  // The first MoveNext after construction or Reset restarts from position -1, so the step below
  // targets position 0.
  if (atStart_) {
    atStart_ = false;
    ended_ = false;
    index_ = -1;
  }
  // Once the end is reached, MoveNext keeps returning false until Reset, MoveTo or Add clears
  // ended_.
  if (ended_) {
    return false;
  }
  const size_t target = static_cast<size_t>(index_ + 1);
  // This position was read before, so its id comes from walked_ without any I/O.
  if (target < walked_.size()) {
    index_ = static_cast<int64_t>(target);
    current_ = Sector(walked_[target], context_.SectorBytes());
    return true;
  }
  // Position 0 starts at the header's DifatStartSectorId; every later step follows the link read
  // from the last walked sector.
  const uint32_t next = walked_.empty() ? context_.FileHeader().DifatStartSectorId : frontierNext_;
  // Only EndOfChain ends the chain; index_ returns to -1 so that Current throws after the end.
  if (next == SectorType::EndOfChain) {
    ended_ = true;
    index_ = -1;
    current_ = Sector::NoSector(context_.SectorBytes());
    return false;
  }
  const Sector sector(next, context_.SectorBytes());
  // The link to the next DIFAT sector is the last 4 bytes of this one; with 512-byte sectors it is
  // bytes 508 to 511.
  const uint32_t link = context_.ReadUInt32At(sector.EndPosition() - 4);
  walked_.push_back(next);
  frontierNext_ = link;
  index_ = static_cast<int64_t>(target);
  current_ = sector;
  return true;
}

// Checking against DifatSectorTotal first bounds the walk, so a chain that links a sector to
// itself cannot loop.
bool DifatSectorEnumerator::MoveTo(uint32_t index) {
  if (index >= context_.FileHeader().DifatSectorTotal) {
    return false;
  }
  // From the start, one MoveNext reads position 0, so walked_ holds the first id unless the chain
  // is empty.
  if (atStart_ && !MoveNext()) {
    return false;
  }
  if (index < walked_.size()) {
    ended_ = false;
    index_ = index;
    current_ = Sector(walked_[index], context_.SectorBytes());
    return true;
  }
  if (walked_.empty()) {
    return false;  // the chain is empty
  }
  ended_ = false;
  // Standing on the last cached position lets MoveNext continue from frontierNext_; with 2 ids
  // walked and index 4, index_ becomes 1 and MoveNext reads positions 2, 3 and 4.
  index_ = static_cast<int64_t>(walked_.size()) - 1;
  while (index_ < static_cast<int64_t>(index)) {
    if (!MoveNext()) {
      return false;
    }
  }
  return true;
}

void DifatSectorEnumerator::Add(uint32_t id) {
  Header& header = context_.MutableHeader();
  const uint32_t total = header.DifatSectorTotal;
  // MoveTo leaves Current on the last sector counted by the header, and that sector's link is
  // rewritten below.
  if (total > 0 && !MoveTo(total - 1)) {
    throw FileFormatException("The DIFAT sector count is invalid.");
  }
  const Sector sector(id, context_.SectorBytes());
  const std::span<const uint8_t> filled = SectorDataCache::GetFatEntryData(context_.SectorBytes());
  // Every slot but the link takes the cached fill data; the last 4 bytes are then set to
  // EndOfChain.
  context_.WriteAt(sector.Position(), filled.first(filled.size() - 4));
  context_.WriteUInt32At(sector.EndPosition() - 4, SectorType::EndOfChain);
  // The stream must reach the new sector's end even when id lies past the current length.
  context_.ExtendStreamLength(sector.EndPosition());
  if (total == 0) {
    header.DifatStartSectorId = id;
    // Any cached ids belonged to a chain that had no counted sectors, so they are dropped and the
    // new sector becomes position 0.
    walked_.clear();
  } else {
    context_.WriteUInt32At(Current().EndPosition() - 4, id);
    // MoveTo reached position total - 1, so walked_ holds at least total ids; ids beyond that are
    // dropped before the new id is appended at position total.
    walked_.resize(total);
  }
  header.DifatSectorTotal = total + 1;
  walked_.push_back(id);
  // This matches the EndOfChain link just written into the new sector.
  frontierNext_ = SectorType::EndOfChain;
  atStart_ = false;
  ended_ = false;
  index_ = static_cast<int64_t>(total);
  current_ = sector;
}

const Sector& DifatSectorEnumerator::Current() const {
  if (atStart_ || index_ < 0) {
    throw Platform::InvalidOperationException(kNotStarted);
  }
  return current_;
}

}  // namespace Cfb
