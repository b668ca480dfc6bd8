#include "logging/targets/archive/FileInfoDateTime.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/internal/FileInfoHelper.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "logging/time/TimeSource.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"

namespace Inkwell::Targets {

namespace {

// The part of a name (as UTF-16) that the wildcard's "*" matched; empty when star or tail are not
// both valid or the name is too short.
std::u16string_view MatchedPart(std::u16string_view name, int star, int tail) {
  if (star < 0 || tail <= 0) return {};
  const int64_t last = static_cast<int64_t>(name.size()) - tail;  // included
  if (last < star) return {};
  return name.substr(static_cast<std::size_t>(star), static_cast<std::size_t>(last - star + 1));
}

bool IsDecimalDigit(char16_t unit) { return Platform::IsDigit(unit); }

// One kind per UTF-16 unit of `text` (unitCount units) from one kind per byte: a character takes
// the kind of its first byte. All Literal when `kinds` does not cover the text.
std::vector<NameByte> UnitKinds(std::string_view text, const std::vector<NameByte>& kinds, std::size_t unitCount) {
  std::vector<NameByte> units;
  if (kinds.size() >= text.size()) {
    units.reserve(unitCount);
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
      units.insert(units.end(), point.value > 0xFFFF ? 2 : 1, kinds[point.offset]);
    }
  }
  if (units.size() != unitCount) units.assign(unitCount, NameByte::Literal);
  return units;
}

// `text` with each run that starts at a character that varies as "*"; `kinds` from its first byte on.
std::u16string StarRuns(std::string_view text, const std::vector<NameByte>& kinds) {
  const std::u16string base = Platform::ToUtf16(text);
  const std::vector<NameByte> unitKinds = UnitKinds(text, kinds, base.size());
  // A surrogate half is neither digit nor letter: it stays as it is.
  const auto varies = [&](std::size_t at) { return NameCharVaries(base[at], unitKinds[at]); };
  // A run goes on over what varies and over what is neither a letter nor a digit ("2024-03-05",
  // "20240305_"): a letter or a digit that stays ends it.
  const auto continues = [&](std::size_t at) {
    return varies(at) || (!Platform::IsLetter(base[at]) && !IsDecimalDigit(base[at]));
  };
  std::u16string wildcard;
  for (std::size_t i = 0; i < base.size();) {
    if (!varies(i)) {
      wildcard += base[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < base.size() && continues(end)) ++end;
    wildcard += u'*';
    i = end;
  }
  return wildcard;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Names compared with each run of ASCII digits read as a number ("app_20240305_98" before
// "app_20240305_100"; "7" and "07" alike) and the text between them ordinal, ignoring case; a name
// that the other goes on from comes first.
int CompareNumbersInNames(std::string_view x, std::string_view y) {
  std::size_t i = 0;
  std::size_t j = 0;
  const auto runEnd = [](std::string_view text, std::size_t at, bool digits) {
    while (at < text.size() && IsAsciiDigit(text[at]) == digits) ++at;
    return at;
  };
  while (i < x.size() && j < y.size()) {
    const bool digits = IsAsciiDigit(x[i]) && IsAsciiDigit(y[j]);
    const std::size_t endX = runEnd(x, i, digits);
    const std::size_t endY = runEnd(y, j, digits);
    if (digits) {
      const std::size_t leadX = std::min(x.find_first_not_of('0', i), endX);
      const std::size_t leadY = std::min(y.find_first_not_of('0', j), endY);
      if (endX - leadX != endY - leadY) return endX - leadX < endY - leadY ? -1 : 1;
      if (const int order = x.substr(leadX, endX - leadX).compare(y.substr(leadY, endY - leadY)); order != 0) {
        return order < 0 ? -1 : 1;
      }
    } else if (const int order = Platform::CompareOrdinalIgnoreCase(x.substr(i, endX - i), y.substr(j, endY - j));
               order != 0) {
      return order;
    }
    i = endX;
    j = endY;
  }
  if (i < x.size()) return 1;
  return j < y.size() ? -1 : 0;
}

// Whether the wildcard's "*" matched nothing of name: in a numbered log, the plain file.
bool StarMatchedNothing(std::string_view name, int star, int tail) {
  return star >= 0 && tail > 0 && Platform::Utf16Length(name) + 1 == static_cast<std::size_t>(star + tail);
}

int DigitValue(char16_t unit) {
  if (unit < 256) return unit - u'0';
  return u_charDigitValue(static_cast<UChar32>(unit));
}

}  // namespace

WildcardPosition WildcardPosition::Of(std::string_view wildcard) {
  const std::u16string text = Platform::ToUtf16(wildcard);
  WildcardPosition position;
  const std::size_t first = text.find(u'*');
  if (first == std::u16string::npos) return position;
  position.star = static_cast<int>(first);
  if (text.find(u'*', first + 1) == std::u16string::npos) position.tail = static_cast<int>(text.size() - first);
  return position;
}

FileInfoDateTime::FileInfoDateTime(std::string fullName, std::string name, Platform::DateTime creationTimeUtc,
                                   std::optional<int> archiveSequenceNumber)
    : fullName_(std::move(fullName)),
      name_(std::move(name)),
      creationTimeUtc_(creationTimeUtc),
      archiveSequenceNumber_(archiveSequenceNumber) {}

int FileInfoDateTime::Compare(const FileInfoDateTime& x, const FileInfoDateTime& y) {
  if (x.archiveSequenceNumber_ && y.archiveSequenceNumber_) {
    return *x.archiveSequenceNumber_ < *y.archiveSequenceNumber_ ? -1 : (*x.archiveSequenceNumber_ > *y.archiveSequenceNumber_ ? 1 : 0);
  }
  if (x.creationTimeUtc_.Date() != y.creationTimeUtc_.Date()) return x.creationTimeUtc_ < y.creationTimeUtc_ ? -1 : 1;
  // The base names first: a file ("app-2024-03-05.log") comes before the numbered files rolled
  // from it ("app-2024-03-05-1.log", "app-2024-03-05.1.log") whatever the suffix's separator.
  const std::string xBase = ArchivePathParts::Of(x.name_).baseName;
  if (const int order = CompareNumbersInNames(xBase, ArchivePathParts::Of(y.name_).baseName); order != 0) return order;
  if (const int order = CompareNumbersInNames(x.name_, y.name_); order != 0) return order;
  return Platform::CompareOrdinalIgnoreCase(x.name_, y.name_);
}

void FileInfoDateTime::Sort(std::vector<FileInfoDateTime>& entries) {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    for (std::size_t j = i; j > 0 && Compare(entries[j - 1], entries[j]) > 0; --j) std::swap(entries[j - 1], entries[j]);
  }
}

std::string FileInfoDateTime::GetDeleteOldFileNameWildcard(std::string_view path, const std::vector<NameByte>& kinds) {
  const ArchivePathParts parts = ArchivePathParts::Of(path);
  if (parts.baseName.empty() && parts.extension.empty()) return {};
  std::u16string wildcard = StarRuns(parts.baseName, kinds);
  if (wildcard.empty() || wildcard.back() != u'*') wildcard += u'*';
  const std::size_t extensionStart = std::min(parts.fileName.size() - parts.extension.size(), kinds.size());
  wildcard += StarRuns(parts.extension,
                       std::vector<NameByte>(kinds.begin() + static_cast<std::ptrdiff_t>(extensionStart), kinds.end()));
  return Platform::ToUtf8(wildcard);
}

std::optional<int> FileInfoDateTime::TryParseStartSequenceNumber(std::string_view name, int star, int tail) {
  if (star < 0 || tail <= 0) return std::nullopt;
  const std::u16string text = Platform::ToUtf16(name);
  const std::u16string_view part = MatchedPart(text, star, tail);
  std::optional<int64_t> number;
  bool ended = false;
  for (const char16_t unit : part) {
    if (IsDecimalDigit(unit)) {
      if (ended) return std::nullopt;
      const int digit = DigitValue(unit);
      if (digit < 0) return std::nullopt;
      number = number.value_or(0) * 10 + digit;
      if (*number > INT32_MAX) return std::nullopt;
    } else if (number) {
      ended = true;
    }
  }
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

bool FileInfoDateTime::ExcludeFileName(std::string_view name, int star, int tail,
                                       std::optional<std::string_view> excludedName) {
  if (star >= 0 && tail > 0) {
    const std::u16string text = Platform::ToUtf16(name);
    for (const char16_t unit : MatchedPart(text, star, tail)) {
      if (Platform::IsLetter(unit)) return true;
    }
  }
  return excludedName && Platform::EqualsOrdinalIgnoreCase(name, *excludedName);
}

std::optional<int> FileInfoDateTime::ScanFileNamesForMaxSequenceNo(const std::vector<std::string>& names, int star,
                                                                  int tail) {
  if (star < 0) return std::nullopt;
  std::optional<int> highest;
  for (const std::string& name : names) {
    if (ExcludeFileName(name, star, tail, std::nullopt)) continue;
    const std::optional<int> number = TryParseStartSequenceNumber(name, star, tail);
    if (number && (!highest || *number > *highest)) highest = number;
  }
  return highest;
}

std::vector<FileInfoDateTime> FileInfoDateTime::CleanupFiles(const std::string& folder,
                                                             const std::vector<std::string>& names, int keep,
                                                             int maxArchiveDays, int star, int tail, bool readNumbers,
                                                             std::optional<std::string_view> excludedName) {
  std::vector<FileInfoDateTime> chosen;
  const auto fullNameOf = [&folder](const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
  };
  if (names.size() <= 1) {
    if (names.size() == 1 && keep == 0 && !ExcludeFileName(names[0], star, tail, excludedName)) {
      const std::string fullName = fullNameOf(names[0]);
      const std::optional<Platform::DateTime> created = Internal::FileInfoHelper::LookupValidFileCreationTimeUtc(fullName);
      chosen.emplace_back(fullName, names[0], created.value_or(Platform::DateTime()), std::nullopt);
    }
    return chosen;
  }
  if (!(keep < static_cast<int64_t>(names.size()) || maxArchiveDays > 0)) return chosen;

  std::vector<FileInfoDateTime> entries;
  entries.reserve(names.size());
  for (const std::string& name : names) {
    if (ExcludeFileName(name, star, tail, excludedName)) continue;
    std::string fullName = fullNameOf(name);
    const std::optional<Platform::DateTime> created = Internal::FileInfoHelper::LookupValidFileCreationTimeUtc(fullName);
    if (!created) continue;  // removed meanwhile: nothing left to delete
    // The plain file of a numbered log is number 0, older than every numbered file.
    std::optional<int> number;
    if (readNumbers) number = StarMatchedNothing(name, star, tail) ? 0 : TryParseStartSequenceNumber(name, star, tail);
    entries.emplace_back(std::move(fullName), name, *created, number);
  }
  Sort(entries);

  const std::shared_ptr<Time::TimeSource> current = Time::TimeSource::Current();  // held for the whole walk
  const Time::TimeSource& timeSource = *current;
  std::optional<Platform::DateTime> today;
  const std::size_t count = entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (keep >= 0 && static_cast<int64_t>(count - i) > keep) {
      chosen.push_back(std::move(entries[i]));
      continue;
    }
    if (maxArchiveDays <= 0) break;
    if (!today) today = timeSource.Time().Date();
    const Platform::DateTime created = timeSource.FromSystemTime(entries[i].CreationTimeUtc()).Date();
    const double age = (*today - created).TotalDays();
    if (!(age > maxArchiveDays)) break;
    InternalLogger::Debug(
        "FileTarget: Detected old file in archive. FileName={0}, FileDateUtc={1:u}, CurrentDateUtc={2:u}, Age={3} days",
        entries[i].FullName(), entries[i].CreationTimeUtc(), *today,
        Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0:0.0}", age));
    chosen.push_back(std::move(entries[i]));
  }
  return chosen;
}

}  // namespace Inkwell::Targets
