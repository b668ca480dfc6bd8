/*
 * Collects the figures for ProcessFigures::Current from several sources, each read on its own:
 * /proc/self/stat with the btime line of /proc/stat for the start time, getrusage for processor
 * times, one read of /proc/self/status for the memory figures, a count of /proc/self/fd, and
 * getsid. Each helper gives an empty optional on failure instead of throwing, so an unreadable
 * source leaves only its own figures absent. Nothing is cached; every call reads the system again.
 */
#include "platform/ProcessFigures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace Platform {

namespace {

std::optional<std::string> ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // A read that fails partway gives no value rather than a partial text.
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Skips leading spaces and tabs, then parses digits up to the first other character, so "  123 kB"
// gives 123; a leading minus gets through here and is rejected by the callers.
std::optional<int64_t> ParseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// A "Name:   123 kB" line of /proc/self/status, in bytes.
std::optional<int64_t> StatusKilobytes(std::string_view status, std::string_view name) {
  // Looks for the first line where name is followed directly by a colon, so a name that is only a
  // prefix of another never matches. Example: "VmRSS:\t 123 kB" parses to 123 and gives 125952
  // bytes.
  size_t at = 0;
  while (at < status.size()) {
    size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      auto kilobytes = ParseInteger(line.substr(name.size() + 1));
      // Anything above INT64_MAX >> 10 would overflow when multiplied by 1024, so it counts as
      // unreadable.
      if (!kilobytes || *kilobytes < 0 || *kilobytes > (INT64_MAX >> 10)) return std::nullopt;
      return *kilobytes * 1024;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<DateTime> StartTime() {
  auto stat = ReadSmallFile("/proc/self/stat");
  auto systemStat = ReadSmallFile("/proc/stat");
  if (!stat || !systemStat) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold spaces and parentheses itself.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  // After ")" come field 3 (state) onwards; the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  // The loop reads twenty tokens, so field now holds field 22.
  auto startTicks = ParseInteger(field);
  // The leading newline ties the match to the start of a line; 7 is the length of "\nbtime ".
  const size_t btime = systemStat->find("\nbtime ");
  if (!startTicks || btime == std::string::npos) return std::nullopt;
  auto bootSeconds = ParseInteger(std::string_view(*systemStat).substr(btime + 7));
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!bootSeconds || ticksPerSecond <= 0 || *startTicks < 0) return std::nullopt;
  // Splitting the ticks into whole seconds and a remainder keeps each product small. Example: boot
  // at 1000 s, 250 ticks at 100 per second: 1000 s + 2 s + 50/100 s = 1002.5 s after the epoch.
  const int64_t unixTicks = *bootSeconds * TimeSpan::TicksPerSecond +
                            *startTicks / ticksPerSecond * TimeSpan::TicksPerSecond +
                            *startTicks % ticksPerSecond * TimeSpan::TicksPerSecond / ticksPerSecond;
  try {
    // Any exception from building or converting the time leaves the start time absent.
    return DateTime(DateTime::UnixEpochTicks + unixTicks, DateTimeKind::Utc).ToLocalTime();
  } catch (...) {
    return std::nullopt;
  }
}

TimeSpan FromTimeval(const timeval& value) {
  return TimeSpan(static_cast<int64_t>(value.tv_sec) * TimeSpan::TicksPerSecond +
                  static_cast<int64_t>(value.tv_usec) * TimeSpan::TicksPerMicrosecond);
}

std::optional<int32_t> OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return std::nullopt;
  int32_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count - 1;  // the descriptor that reads the folder
}

}  // namespace

ProcessFigures ProcessFigures::Current() {
  ProcessFigures figures;
  figures.startTime = StartTime();
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) {
    figures.userProcessorTime = FromTimeval(usage.ru_utime);
    figures.privilegedProcessorTime = FromTimeval(usage.ru_stime);
    figures.totalProcessorTime = TimeSpan(figures.userProcessorTime->Ticks() + figures.privilegedProcessorTime->Ticks());
  }
  if (auto status = ReadSmallFile("/proc/self/status")) {
    figures.workingSet = StatusKilobytes(*status, "VmRSS");
    figures.peakWorkingSet = StatusKilobytes(*status, "VmHWM");
    figures.virtualMemorySize = StatusKilobytes(*status, "VmSize");
    figures.peakVirtualMemorySize = StatusKilobytes(*status, "VmPeak");
    figures.privateMemorySize = StatusKilobytes(*status, "VmData");
    figures.swappedMemorySize = StatusKilobytes(*status, "VmSwap");
  }
  figures.handleCount = OpenDescriptors();
  // getsid(0) asks about the calling process; a negative result leaves sessionId absent.
  const pid_t session = ::getsid(0);
  if (session >= 0) figures.sessionId = static_cast<int32_t>(session);
  return figures;
}

}  // namespace Platform
