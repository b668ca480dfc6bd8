#include "platform/internal/LocalTimeZone.h"

#include <time.h>

#include <array>

namespace Platform::Internal {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr int64_t kUnixEpochSeconds = 62'135'596'800;  // 1970-01-01 in seconds since 0001-01-01
// A few zones' local mean time lay beyond +/-14 h (Manila -15:56 before 1845); such offsets are
// held at the limit, so every local offset is one a DateTimeOffset can carry.
constexpr int64_t kMaxOffset = 14 * 60 * kTicksPerMinute;
// Inputs are kept well inside the 64-bit range so that adding a day or an offset cannot overflow.
constexpr int64_t kTickLimit = int64_t{1} << 62;

struct Reading {
  int64_t offsetTicks = 0;
  bool dst = false;
};

int64_t Clamp(int64_t ticks) { return ticks < -kTickLimit ? -kTickLimit : ticks > kTickLimit ? kTickLimit : ticks; }

// What the time-zone data says at a UTC instant: the offset (cut to whole minutes) and whether it is
// daylight-saving time. Where the system cannot tell, UTC.
Reading ReadAt(int64_t utcTicks) {
  int64_t seconds = utcTicks / kTicksPerSecond;
  if (utcTicks % kTicksPerSecond < 0) --seconds;  // floor: offsets change at whole seconds
  time_t t = static_cast<time_t>(seconds - kUnixEpochSeconds);
  struct tm parts {};
  if (localtime_r(&t, &parts) == nullptr) {
    return {};
  }
  int64_t offset = static_cast<int64_t>(parts.tm_gmtoff) / 60 * kTicksPerMinute;
  offset = offset < -kMaxOffset ? -kMaxOffset : offset > kMaxOffset ? kMaxOffset : offset;
  return {offset, parts.tm_isdst > 0};
}

// Standard time wins over daylight-saving time; between equals the smaller offset.
bool MoreStandard(const Reading& candidate, const Reading& best) {
  if (candidate.dst != best.dst) return !candidate.dst;
  return candidate.offsetTicks < best.offsetTicks;
}

// Offsets that may apply near a wall time: those a day either side (offsets stay within a day of
// the wall time), the one at the wall time read as UTC, and the ones they lead to.
struct Candidates {
  std::array<int64_t, 8> offsets{};
  size_t count = 0;
  void Add(int64_t offset) {
    for (size_t i = 0; i < count; ++i) {
      if (offsets[i] == offset) return;
    }
    if (count < offsets.size()) offsets[count++] = offset;
  }
};

// The offset for a wall time; hint, when given, is one more offset to consider (the one a UTC
// instant had, so its own reading is never missed).
int64_t Resolve(int64_t localTicks, bool preferDaylight, const int64_t* hint) {
  Reading before = ReadAt(localTicks - kTicksPerDay);
  Reading after = ReadAt(localTicks + kTicksPerDay);
  Reading atWall = ReadAt(localTicks);

  Candidates candidates;
  if (hint != nullptr) candidates.Add(*hint);
  for (const Reading& reading : {before, after, atWall}) {
    candidates.Add(reading.offsetTicks);
    candidates.Add(ReadAt(localTicks - reading.offsetTicks).offsetTicks);
  }

  // An offset is valid when the instant it gives maps back to this wall time.
  std::array<Reading, 8> valid{};
  size_t validCount = 0;
  for (size_t i = 0; i < candidates.count; ++i) {
    Reading reading = ReadAt(localTicks - candidates.offsets[i]);
    if (reading.offsetTicks == candidates.offsets[i]) valid[validCount++] = reading;
  }

  if (validCount == 1) {
    return valid[0].offsetTicks;
  }
  if (validCount == 0) {
    // A skipped wall time: the standard offset of the two sides.
    return (MoreStandard(after, before) ? after : before).offsetTicks;
  }
  // A repeated wall time.
  size_t standard = 0;
  for (size_t i = 1; i < validCount; ++i) {
    if (MoreStandard(valid[i], valid[standard])) standard = i;
  }
  if (!preferDaylight) {
    return valid[standard].offsetTicks;
  }
  size_t daylight = standard == 0 ? 1 : 0;
  for (size_t i = 0; i < validCount; ++i) {
    if (i != standard && valid[i].offsetTicks > valid[daylight].offsetTicks) daylight = i;
  }
  return valid[daylight].offsetTicks;
}

}  // namespace

int64_t LocalOffsetFromLocal(int64_t localTicks, bool preferDaylight) {
  return Resolve(Clamp(localTicks), preferDaylight, nullptr);
}

LocalOffset LocalOffsetFromUtc(int64_t utcTicks) {
  utcTicks = Clamp(utcTicks);
  Reading reading = ReadAt(utcTicks);
  // Away from a change of offset the wall time cannot be ambiguous.
  if (ReadAt(utcTicks - kTicksPerDay).offsetTicks == reading.offsetTicks &&
      ReadAt(utcTicks + kTicksPerDay).offsetTicks == reading.offsetTicks) {
    return {reading.offsetTicks, false};
  }
  int64_t standard = Resolve(utcTicks + reading.offsetTicks, false, &reading.offsetTicks);
  return {reading.offsetTicks, standard != reading.offsetTicks};
}

}  // namespace Platform::Internal
