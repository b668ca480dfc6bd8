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
#include "logging/layouts/RenderReferenceGuard.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/VariableRenderer.h"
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

// Where the renderer reference that opens at `at` ("${") ends: after its "}", nested references and
// the "\}" and "\:" escapes inside it included (the text's end when it is not closed).
std::size_t ReferenceEnd(std::string_view text, std::size_t at) {
  at += 2;
  for (int depth = 1; at < text.size() && depth > 0;) {
    if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '}' || text[at + 1] == ':')) {
      at += 2;
    } else if (text.compare(at, 2, "${") == 0) {
      ++depth;
      at += 2;
    } else {
      if (text[at] == '}') --depth;
      ++at;
    }
  }
  return at;
}

// The layout's own text cut around its renderers: the literal pieces, one more than the renderers,
// and the renderers' texts ("${...}"), and the configuration the layout renders with. None for a
// layout that is not a SimpleLayout, or one made in code from renderers without their text.
struct LayoutPieces {
  std::vector<std::string> literals;
  std::vector<std::string> renderers;
  Config::LoggingConfiguration* configuration = nullptr;
};

std::optional<LayoutPieces> PiecesOf(const Layouts::Layout* layout) {
  const auto* simple = dynamic_cast<const Layouts::SimpleLayout*>(layout);
  if (simple == nullptr) return std::nullopt;
  const std::string& text = simple->OriginalText();
  if (text.empty() && !simple->Renderers().empty()) return std::nullopt;
  LayoutPieces pieces;
  pieces.configuration = simple->LoggingConfiguration();
  pieces.literals.emplace_back();
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, 2, "${") != 0) {
      pieces.literals.back() += text[at++];
      continue;
    }
    const std::size_t end = ReferenceEnd(text, at);
    pieces.renderers.push_back(text.substr(at, end - at));
    pieces.literals.emplace_back();
    at = end;
  }
  return pieces;
}

// The variable that `layout` refers to when that is all it holds ("${var:stamp}"), else null.
const LayoutRenderers::VariableLayoutRenderer* VariableOf(const Layouts::Layout* layout) {
  const auto* simple = dynamic_cast<const Layouts::SimpleLayout*>(layout);
  if (simple == nullptr || simple->Renderers().size() != 1) return nullptr;
  return dynamic_cast<const LayoutRenderers::VariableLayoutRenderer*>(simple->Renderers().front().get());
}

// A renderer's text compiled on its own with the file-name layout's configuration; null when it
// does not compile.
std::shared_ptr<Layouts::Layout> Compile(const std::string& renderer, Config::LoggingConfiguration* configuration) {
  try {
    std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString(renderer);
    layout->Initialize(configuration);
    return layout;
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return nullptr;
  }
}

// The number of digits in each run of decimal digits of `text`, in order.
std::vector<std::size_t> DigitRuns(std::string_view text) {
  std::vector<std::size_t> runs;
  std::size_t end = std::string_view::npos;  // of the run being read
  for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
    if (!Platform::IsDigit(point.value)) continue;
    if (point.offset != end) runs.push_back(0);
    ++runs.back();
    end = point.offset + point.length;
  }
  return runs;
}

// What the renderer `layout` (of time, or of the run) wrote as `rendered` at byte `from` can write
// there: as letters, the runs it writes for a stamp in every month, on every day of the week,
// before and after noon, and those it wrote now (only those when it cannot render again); as
// digits, for a renderer of time, the fewest and the most in each run, rendered again for stamps
// whose parts take the fewest and the most digits (not known when a stamp gives other runs).
DateText DateTextOf(const std::shared_ptr<Layouts::Layout>& layout, std::string_view rendered, std::size_t from,
                    bool ofTime) {
  DateText date{from, from + rendered.size(), {}, {}};
  const std::shared_ptr<LogEventInfo> sample = LogEventInfo::CreateNullEvent();
  const auto render = [&layout, &sample](const Platform::DateTime& stamp) {
    sample->SetTimeStamp(stamp);
    return layout->Render(*sample);
  };
  AddLetterRuns(rendered, date.runs);
  if (!date.runs.empty()) date.runs = DateLetterRuns(render, std::move(date.runs));
  const std::vector<std::size_t> own = DigitRuns(rendered);
  if (!ofTime || own.empty()) return date;
  for (const std::size_t digits : own) date.digits.emplace_back(digits, digits);
  try {
    for (const Platform::DateTime& stamp : DigitWidthStamps()) {
      const std::vector<std::size_t> runs = DigitRuns(render(stamp));
      if (runs.size() != own.size()) {
        date.digits.clear();
        break;
      }
      for (std::size_t i = 0; i < runs.size(); ++i) {
        date.digits[i] = {std::min(date.digits[i].first, runs[i]), std::max(date.digits[i].second, runs[i])};
      }
    }
  } catch (const Platform::Exception&) {
    date.digits.clear();
  }
  return date;
}

// The kind of each byte of `rendered`, the name that the layout of `pieces` rendered for
// `logEvent`: the bytes that renderers of time or of the run wrote are Date, the rest Literal. What
// a renderer writes is its own to say (LayoutRenderer::Variance; wrappers and variables answer for
// what they hold). Those renderers are rendered again for the event; the name is lined up with the
// layout's own text and their texts, where any other renderer may have written any text (the first
// way found, shortest texts first). Empty when it does not line up. `dates` receives, for each
// Date stretch, what its renderer can write there.
std::vector<NameByte> NameBytesOf(const LayoutPieces& pieces, std::string_view rendered, const LogEventInfo& logEvent,
                                  std::vector<DateText>& dates) {
  // The name in order: literal pieces and the renderers' texts (known for those of time or of the
  // run, any text for the others).
  struct Piece {
    std::optional<std::string> text;
    std::shared_ptr<Layouts::Layout> varying;  // the renderer of time or of the run that wrote it
    bool ofTime = false;
  };
  std::vector<Piece> order;
  // A reference to a variable alone ("${var:stamp}") writes what the variable's layout writes: that
  // layout's own text and renderers are lined up in its place (not when it refers to itself).
  const auto add = [&order, &logEvent](const auto& self, const LayoutPieces& pieces) -> void {
    for (std::size_t i = 0; i < pieces.literals.size(); ++i) {
      if (!pieces.literals[i].empty()) order.push_back({pieces.literals[i], nullptr});
      if (i == pieces.renderers.size()) break;
      std::shared_ptr<Layouts::Layout> layout = Compile(pieces.renderers[i], pieces.configuration);
      if (const auto* variable = VariableOf(layout.get())) {
        const LayoutRenderers::RenderReferenceGuard guard(LayoutRenderers::RenderReferenceGuard::Kind::Variable,
                                                          variable->Name());
        std::optional<LayoutPieces> held;
        if (guard.Entered()) held = PiecesOf(variable->ActiveLayout().get());
        if (held) {
          if (held->configuration == nullptr) held->configuration = pieces.configuration;
          self(self, *held);
          continue;
        }
      }
      Piece piece;
      const LayoutRenderers::TextVariance variance =
          layout ? Layouts::SimpleLayout::VarianceOf(layout.get()) : LayoutRenderers::TextVariance::Other;
      if (variance == LayoutRenderers::TextVariance::Time || variance == LayoutRenderers::TextVariance::Run) {
        piece.text = layout->Render(logEvent);
        piece.varying = std::move(layout);
        piece.ofTime = variance == LayoutRenderers::TextVariance::Time;
      }
      order.push_back(std::move(piece));
    }
  };
  add(add, pieces);
  // failed[p * (n + 1) + i]: pieces from p on cannot give the name from i on.
  const std::size_t n = rendered.size();
  std::vector<bool> failed((order.size() + 1) * (n + 1), false);
  std::vector<std::size_t> starts(order.size() + 1, 0);
  const auto match = [&](const auto& self, std::size_t p, std::size_t i) -> bool {
    if (p == order.size()) return i == n;
    if (failed[p * (n + 1) + i]) return false;
    starts[p] = i;
    const std::optional<std::string>& text = order[p].text;
    if (text) {
      if (rendered.substr(i).starts_with(*text) && self(self, p + 1, i + text->size())) return true;
    } else {
      for (std::size_t end = i; end <= n; ++end) {
        if (self(self, p + 1, end)) return true;
      }
    }
    failed[p * (n + 1) + i] = true;
    return false;
  };
  if (!match(match, 0, 0)) return {};
  std::vector<NameByte> kinds(n, NameByte::Literal);
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (!order[p].varying) continue;
    const std::size_t from = starts[p];
    const std::size_t to = from + order[p].text->size();
    std::fill(kinds.begin() + static_cast<std::ptrdiff_t>(from), kinds.begin() + static_cast<std::ptrdiff_t>(to),
              NameByte::Date);
    dates.push_back(DateTextOf(order[p].varying, rendered.substr(from, to - from), from, order[p].ofTime));
  }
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
                                                                                   const Layouts::Layout* layout,
                                                                                   const LogEventInfo& logEvent) {
  const ArchivePathParts parts = ArchivePathParts::Of(filePath);
  std::vector<NameByte> kinds;
  std::vector<DateText> nameDates;
  if (const std::optional<LayoutPieces> pieces = PiecesOf(layout)) {
    std::vector<DateText> dates;
    const std::vector<NameByte> bytes = NameBytesOf(*pieces, renderedName, logEvent, dates);
    if (!bytes.empty() && EndsWithCleanedName(renderedName, parts.fileName)) {
      const std::size_t start = renderedName.size() - parts.fileName.size();
      kinds.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
      // The stretches as bytes of the file name; the runs of digits of one that the folder's end cuts
      // are not known.
      for (DateText& date : dates) {
        if (date.to <= start) continue;
        if (date.from < start) {
          date.from = start;
          date.digits.clear();
        }
        date.from -= start;
        date.to -= start;
        nameDates.push_back(std::move(date));
      }
    }
  }
  std::string wildcard = FileInfoDateTime::GetDeleteOldFileNameWildcard(filePath, kinds);
  const bool varies = parts.NameVaries(kinds);
  return {std::move(wildcard), varies, std::move(kinds), std::move(nameDates)};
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
                                                         const ArchiveNamePattern& ownNames,
                                                         std::optional<std::string_view> rolledFileName) {
  if (wildcard.empty() || directory.empty()) return false;
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    if (!DirectoryExists(*files, directory)) {
      InternalLogger::Debug("{0}: Archive Cleanup found no files matching wildcard {1} in directory: {2}", target_,
                            wildcard, directory);
      return false;
    }
    std::vector<std::string> names = target_.ListArchiveFiles(directory, wildcard);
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
    for (const FileInfoDateTime& file : chosen) {
      DeleteOldArchiveFile(file.FullName(), reason, !firstOpen && file.Name() == rolledFileName);
    }
    return !chosen.empty();
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "{0}: Failed to cleanup archive folder: {1}  {2}", target_, directory, wildcard);
    });
    return false;
  }
}

bool BaseFileArchiveHandler::DeleteOldArchiveFile(const std::string& filePath, std::string_view reason, bool rolled) {
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      target_.CloseOpenFileBeforeArchiveCleanup(filePath);
      // A writer holds a shared lock on every file it keeps open (FileAppendStream): a file whose
      // exclusive lock cannot be taken at once is in use and stays. The lock is held while the
      // name goes. A file system without locks, or a file this user may not read, tells nothing:
      // the file counts as not in use. The file being rolled goes whoever writes it: the other
      // writers of its name follow the roll.
      Platform::FileHandle file;
      try {
        if (!rolled) file = files->Open(filePath, O_RDONLY | O_NONBLOCK);
      } catch (const Platform::UnauthorizedAccessException&) {
      }
      if (file.IsOpen() && files->Lock(file, Platform::FileLockKind::Exclusive) == Platform::LockResult::Conflict) {
        InternalLogger::Info("{0}: Cleanup file archive {1}. Skip file in use: '{2}'.", target_, reason, filePath);
        return false;
      }
      // The file rolled goes only while its name still names it: another writer that rolled it
      // first has a new file there, which stays.
      if (rolled && !target_.NamesRolledFile(filePath)) {
        InternalLogger::Debug("{0}: Cleanup file archive {1}. Skip file another writer rolled already: '{2}'.",
                              target_, reason, filePath);
        return false;
      }
      InternalLogger::Info("{0}: Cleanup file archive {1}. Delete file: '{2}'.", target_, reason, filePath);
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
