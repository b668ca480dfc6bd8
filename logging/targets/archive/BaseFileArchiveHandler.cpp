#include "logging/targets/archive/BaseFileArchiveHandler.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogEventInfo.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/PlatformDetector.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

bool FileExists(Platform::FileSystemAccess& files, const std::string& path) {
  try {
    const std::optional<Platform::FileStatus> status = files.Stat(path);
    return status && !status->isDirectory;
  } catch (const Platform::Exception&) {
    return false;
  }
}

bool DirectoryExists(Platform::FileSystemAccess& files, const std::string& path) {
  const std::optional<Platform::FileStatus> status = files.Stat(path);
  return status && status->isDirectory;
}

// The layout's own text cut around its renderers ("${...}", nested ones and the "\}" and "\:"
// escapes inside them included): the literal pieces, one more than the renderers, and the
// renderers' texts, and the configuration the layout renders with. None for a layout that is not
// a SimpleLayout.
struct LayoutPieces {
  std::vector<std::string> literals;
  std::vector<std::string> renderers;
  Config::LoggingConfiguration* configuration = nullptr;
};

std::optional<LayoutPieces> PiecesOf(const Layouts::Layout* layout) {
  const auto* simple = dynamic_cast<const Layouts::SimpleLayout*>(layout);
  if (simple == nullptr) return std::nullopt;
  const std::string& text = simple->OriginalText();
  LayoutPieces pieces;
  pieces.configuration = simple->LoggingConfiguration();
  pieces.literals.emplace_back();
  const auto opens = [&text](std::size_t at) { return at + 1 < text.size() && text[at] == '$' && text[at + 1] == '{'; };
  for (std::size_t at = 0; at < text.size();) {
    if (!opens(at)) {
      pieces.literals.back() += text[at++];
      continue;
    }
    const std::size_t start = at;
    at += 2;
    for (int depth = 1; at < text.size() && depth > 0;) {
      if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '}' || text[at + 1] == ':')) {
        at += 2;
      } else if (opens(at)) {
        ++depth;
        at += 2;
      } else {
        if (text[at] == '}') --depth;
        ++at;
      }
    }
    pieces.renderers.push_back(text.substr(start, at - start));
    pieces.literals.emplace_back();
  }
  return pieces;
}

// Whether a renderer writes (only) a date: ${date...} or ${shortdate}, also inside another one.
bool IsDateRenderer(const std::string& renderer) {
  return Platform::IndexOfIgnoreCase(renderer, "${date") != std::string::npos ||
         Platform::IndexOfIgnoreCase(renderer, "${shortdate") != std::string::npos;
}

// What the date renderers of `rendererText` wrote as `rendered` can write there as letters: the
// runs of letters they write for a stamp in every month, on every day of the week, before and after
// noon, and those they wrote now. They render with the file-name layout's configuration (a date
// without a culture of its own takes that configuration's). When the text does not compile or
// render again, only what they wrote now.
DateLetters DateLettersOf(const std::string& rendererText, Config::LoggingConfiguration* configuration,
                          std::string_view rendered, std::size_t from) {
  DateLetters letters{from, from + rendered.size(), {}};
  AddLetterRuns(rendered, letters.runs);
  std::shared_ptr<Layouts::Layout> layout;
  try {
    layout = Layouts::Layout::FromString(rendererText);
    layout->Initialize(configuration);
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    layout.reset();
  }
  const std::shared_ptr<LogEventInfo> sample = LogEventInfo::CreateNullEvent();
  letters.runs = DateLetterRuns(
      [&layout, &sample](const Platform::DateTime& stamp) {
        if (!layout) throw Platform::InvalidOperationException("no layout");
        sample->SetTimeStamp(stamp);
        return layout->Render(*sample);
      },
      std::move(letters.runs));
  return letters;
}

// The kind of each byte of `rendered`: the literal pieces found in order (the first at the start,
// the last at the end, those between leftmost) are Literal; what lies between two of them is Date
// when every renderer there is a date renderer, else Rendered. Empty when the pieces are not all
// there. `dates` receives, for each stretch of Date bytes that holds a letter, what its renderers
// can write there.
std::vector<NameByte> NameBytesOf(const LayoutPieces& pieces, std::string_view rendered,
                                  std::vector<DateLetters>& dates) {
  const std::vector<std::string>& literals = pieces.literals;
  const std::string& first = literals.front();
  if (literals.size() == 1) {
    return rendered == first ? std::vector<NameByte>(rendered.size(), NameByte::Literal) : std::vector<NameByte>();
  }
  const std::string& last = literals.back();
  if (rendered.size() < first.size() + last.size() || !rendered.starts_with(first) || !rendered.ends_with(last)) return {};
  std::vector<NameByte> kinds(rendered.size(), NameByte::Rendered);
  const auto mark = [&kinds](std::size_t from, std::size_t to, NameByte kind) {
    std::fill(kinds.begin() + static_cast<std::ptrdiff_t>(from), kinds.begin() + static_cast<std::ptrdiff_t>(to), kind);
  };
  const std::size_t end = rendered.size() - last.size();
  mark(0, first.size(), NameByte::Literal);
  mark(end, rendered.size(), NameByte::Literal);
  // The gap after the literal piece last found, its renderers, and whether they all write dates.
  std::size_t gap = first.size();
  std::string gapRenderers = pieces.renderers.front();
  bool dated = IsDateRenderer(gapRenderers);
  const auto markGap = [&](std::size_t to) {
    if (!dated) return;
    mark(gap, to, NameByte::Date);
    const std::string_view text = rendered.substr(gap, to - gap);
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
      if (!Platform::IsLetter(point.value)) continue;
      dates.push_back(DateLettersOf(gapRenderers, pieces.configuration, text, gap));
      break;
    }
  };
  for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
    if (literals[i].empty()) {
      gapRenderers += pieces.renderers[i];
      dated = dated && IsDateRenderer(pieces.renderers[i]);
      continue;
    }
    const std::size_t at = rendered.substr(0, end).find(literals[i], gap);
    if (at == std::string_view::npos) {
      dates.clear();
      return {};
    }
    markGap(at);
    mark(at, at + literals[i].size(), NameByte::Literal);
    gap = at + literals[i].size();
    gapRenderers = pieces.renderers[i];
    dated = IsDateRenderer(gapRenderers);
  }
  markGap(end);
  return kinds;
}

// Whether `path` ends with `name`, a NUL of path standing for the "_" that cleaning put there.
bool EndsWithCleanedName(std::string_view path, std::string_view name) {
  if (path.size() < name.size()) return false;
  const std::string_view tail = path.substr(path.size() - name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (tail[i] != name[i] && !(tail[i] == '\0' && name[i] == '_')) return false;
  }
  return true;
}

}  // namespace

BaseFileArchiveHandler::CleanupWildcard BaseFileArchiveHandler::GetCleanupWildcard(const std::string& filePath,
                                                                                   std::string_view renderedName,
                                                                                   const Layouts::Layout* layout) {
  const ArchivePathParts parts = ArchivePathParts::Of(filePath);
  std::vector<NameByte> kinds;
  std::vector<DateLetters> baseDates;
  if (const std::optional<LayoutPieces> pieces = PiecesOf(layout)) {
    std::vector<DateLetters> dates;
    const std::vector<NameByte> bytes = NameBytesOf(*pieces, renderedName, dates);
    if (!bytes.empty() && EndsWithCleanedName(renderedName, parts.fileName)) {
      const std::size_t start = renderedName.size() - parts.fileName.size();
      const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(start);
      kinds.assign(from, from + static_cast<std::ptrdiff_t>(parts.baseName.size()));
      // The stretches as bytes of the base name.
      for (DateLetters& date : dates) {
        const std::size_t to = std::min(date.to, start + parts.baseName.size());
        if (date.from >= to || to <= start) continue;
        date.from = date.from > start ? date.from - start : 0;
        date.to = to - start;
        baseDates.push_back(std::move(date));
      }
    }
  }
  std::string wildcard = FileInfoDateTime::GetDeleteOldFileNameWildcard(filePath, kinds);
  const bool varies = parts.BaseNameVaries(kinds);
  return {std::move(wildcard), varies, std::move(kinds), std::move(baseDates)};
}

BaseFileArchiveHandler::BaseFileArchiveHandler(FileTarget& target) : target_(target) {}

ArchiveNamePattern BaseFileArchiveHandler::OwnNames(const std::string& filePath, const CleanupWildcard& cleanup,
                                                    bool dated) const {
  return ArchiveNamePattern::Of(ArchivePathParts::Of(filePath).fileName, cleanup.kinds, cleanup.dates,
                                target_.ArchiveSuffixFormat(), dated);
}

bool BaseFileArchiveHandler::DeleteOldFilesBeforeArchive(const std::string& directory, const std::string& wildcard,
                                                         bool firstOpen, bool readSequenceNumbers,
                                                         std::optional<std::string_view> excludedFileName,
                                                         const ArchiveNamePattern& ownNames) {
  if (wildcard.empty() || directory.empty()) return false;
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    if (!DirectoryExists(*files, directory)) {
      InternalLogger::Debug("{0}: Archive Cleanup found no files matching wildcard {1} in directory: {2}", target_,
                            wildcard, directory);
      return false;
    }
    std::vector<std::string> names = files->ListFiles(directory, wildcard);
    InternalLogger::Debug("{0}: Archive Cleanup found {1} files matching wildcard {2} in directory: {3}", target_,
                          static_cast<int64_t>(names.size()), wildcard, directory);
    // The wildcard finds more than this target's names (svc1*.log also finds svc10.log, app-*T*.log
    // also app-20240301T08-err.log): the target's own naming decides.
    std::erase_if(names, [&ownNames](const std::string& name) { return !ownNames.Matches(name); });
    if (names.empty()) return false;

    const int maxArchiveFiles = target_.MaxArchiveFiles();
    const int maxArchiveDays = target_.MaxArchiveDays();
    const bool deleteOldFileOnStartup = target_.DeleteOldFileOnStartup();
    int keep;
    if (firstOpen && (!target_.ArchiveOldFileOnStartup() || deleteOldFileOnStartup)) {
      keep = deleteOldFileOnStartup ? 0 : maxArchiveFiles;
    } else {
      keep = maxArchiveFiles > 0 ? maxArchiveFiles - 1 : maxArchiveFiles;
    }
    std::string reason;
    if (firstOpen && deleteOldFileOnStartup) {
      reason = "DeleteOldFileOnStartup=true";
    } else if (maxArchiveFiles < 0 && maxArchiveDays > 0) {
      reason = Platform::Format(Platform::CultureInfo::InvariantCulture(), "MaxArchiveDays={0}", maxArchiveDays);
    } else {
      reason = Platform::Format(Platform::CultureInfo::InvariantCulture(), "MaxArchiveFiles={0}", maxArchiveFiles);
    }

    // The "*" locates the sequence number in a name. Without numbers to read it is not passed on,
    // so that a letter where it matched (".bak", a month's name) does not count as another file's
    // name: the naming already said it is not.
    const WildcardPosition at = readSequenceNumbers ? WildcardPosition::Of(wildcard) : WildcardPosition{};
    const std::vector<FileInfoDateTime> chosen = FileInfoDateTime::CleanupFiles(
        directory, names, keep, maxArchiveDays, at.star, at.tail, readSequenceNumbers, excludedFileName);
    for (const FileInfoDateTime& file : chosen) DeleteOldArchiveFile(file.FullName(), reason);
    return !chosen.empty();
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "{0}: Failed to cleanup archive folder: {1}  {2}", target_, directory, wildcard);
    });
    return false;
  }
}

bool BaseFileArchiveHandler::DeleteOldArchiveFile(const std::string& filePath, std::string_view reason) {
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      InternalLogger::Info("{0}: Cleanup file archive {1}. Delete file: '{2}'.", target_, reason, filePath);
      target_.CloseOpenFileBeforeArchiveCleanup(filePath);
      files->Unlink(filePath);
      return true;
    } catch (const Platform::DirectoryNotFoundException&) {
      InternalLogger::Debug(std::current_exception(), "{0}: Failed to delete old file as directory not found: '{1}'",
                            target_, filePath);
      return true;
    } catch (const Platform::FileNotFoundException&) {
      InternalLogger::Debug(std::current_exception(), "{0}: Failed to delete old file as file not found: '{1}'",
                            target_, filePath);
      return true;
    } catch (const Platform::IOException&) {
      const std::exception_ptr error = std::current_exception();
      InternalLogger::Debug(error, "{0}: Failed to delete old file, maybe file is locked: '{1}'", target_, filePath);
      if (!FileExists(*files, filePath)) return true;
      if (attempt == 3 && Internal::ExceptionHelper::MustBeRethrown(error, &target_)) throw;
      target_.RetrySleep(attempt * 10);
    } catch (...) {
      Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
        InternalLogger::Warn(error, "{0}: Failed to delete old archive file: '{1}'.", target_, filePath);
      });
      return false;
    }
  }
  return false;
}

void BaseFileArchiveHandler::FixWindowsFileSystemTunneling(const std::string& filePath) {
  if (!Internal::PlatformDetector::IsWin32()) return;
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    if (FileExists(*files, filePath)) return;
    Platform::FileHandle file = files->Open(filePath, O_RDWR | O_CREAT | O_EXCL);
    files->Close(file);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Debug(error, "{0}: Failed to refresh CreationTimeUtc for FileName: {1}", target_, filePath);
  }
}

}  // namespace Inkwell::Targets
