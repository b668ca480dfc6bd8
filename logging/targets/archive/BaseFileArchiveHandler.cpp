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
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/Factory.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/PlatformDetector.h"
#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/ProcessRenderers.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Enum.h"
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
// layout that is not a SimpleLayout.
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

// The options of the reference that opens at `at`, cut at the ":" outside nested references and
// escapes: "${processinfo:property=StartTime}" gives {"property=StartTime"}.
std::vector<std::string_view> OptionsOf(std::string_view text, std::size_t at) {
  const std::size_t end = ReferenceEnd(text, at);
  const std::size_t close = text[end - 1] == '}' ? end - 1 : end;
  std::vector<std::string_view> options;
  std::size_t i = at + 2;
  while (i < close && text[i] != ':') ++i;  // the name
  while (i < close) {
    const std::size_t start = ++i;
    while (i < close && text[i] != ':') {
      if (text[i] == '\\') {
        i += 2;
      } else if (text.compare(i, 2, "${") == 0) {
        i = ReferenceEnd(text, i);
      } else {
        ++i;
      }
    }
    options.push_back(text.substr(start, std::min(i, close) - start));
  }
  return options;
}

// Whether the reference that opens at `at` writes what changes with time (a date, a time of day,
// the time since logging started) or from run to run (the process id, the process's start time);
// a wrapper answers with nullopt (what it writes is what it holds).
std::optional<bool> WritesTimeOrRun(std::string_view text, std::size_t at) {
  const std::size_t nameEnd = text.find_first_of(":}", at + 2);
  const std::string name(Platform::Trim(text.substr(at + 2, nameEnd - (at + 2))));
  std::shared_ptr<Platform::Object> item;
  try {
    Config::LayoutRendererFactory& renderers = Config::ConfigurationItemFactory::Default().LayoutRendererFactory();
    if (!renderers.TryCreateInstance(name, item)) return false;
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return false;
  }
  const Platform::Object* renderer = item.get();
  if (dynamic_cast<const LayoutRenderers::WrapperLayoutRendererBase*>(renderer) != nullptr) return std::nullopt;
  if (dynamic_cast<const LayoutRenderers::ProcessInfoLayoutRenderer*>(renderer) != nullptr) {
    // Its property is the default option or "property=" (the process id when unset).
    LayoutRenderers::ProcessInfoProperty property = LayoutRenderers::ProcessInfoProperty::Id;
    for (const std::string_view option : OptionsOf(text, at)) {
      const std::size_t equals = option.find('=');
      if (equals != std::string_view::npos &&
          !Platform::EqualsOrdinalIgnoreCase(Platform::Trim(option.substr(0, equals)), "property")) {
        continue;
      }
      const std::string_view value = equals == std::string_view::npos ? option : option.substr(equals + 1);
      if (!Platform::TryParseEnum(Platform::Trim(value), true, property)) return false;
    }
    return property == LayoutRenderers::ProcessInfoProperty::Id ||
           property == LayoutRenderers::ProcessInfoProperty::StartTime;
  }
  return dynamic_cast<const LayoutRenderers::DateLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::ShortDateLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::LongDateLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::TimeLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::TicksLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::ProcessTimeLayoutRenderer*>(renderer) != nullptr ||
         dynamic_cast<const LayoutRenderers::ProcessIdLayoutRenderer*>(renderer) != nullptr;
}

// Whether a renderer's text ("${lowercase:${date:format=dddd}}") writes only what changes with time
// or from run to run: every reference in it is a renderer of time or of the run, or a wrapper, and
// one is not a wrapper. A reference to any other renderer, anywhere in it, makes it write text that
// stands for itself.
bool WritesOnlyTimeOrRun(std::string_view renderer) {
  bool any = false;
  for (std::size_t at = renderer.find("${"); at != std::string_view::npos; at = renderer.find("${", at + 2)) {
    const std::optional<bool> writes = WritesTimeOrRun(renderer, at);
    if (writes == false) return false;
    any = any || writes.has_value();
  }
  return any;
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

// What the renderer `layout` wrote as `rendered` at byte `from` can write there as letters: the runs
// of letters it writes for a stamp in every month, on every day of the week, before and after noon,
// and those it wrote now (only those when it cannot render again).
DateLetters DateLettersOf(const std::shared_ptr<Layouts::Layout>& layout, std::string_view rendered, std::size_t from) {
  DateLetters letters{from, from + rendered.size(), {}};
  AddLetterRuns(rendered, letters.runs);
  const std::shared_ptr<LogEventInfo> sample = LogEventInfo::CreateNullEvent();
  letters.runs = DateLetterRuns(
      [&layout, &sample](const Platform::DateTime& stamp) {
        sample->SetTimeStamp(stamp);
        return layout->Render(*sample);
      },
      std::move(letters.runs));
  return letters;
}

// The kind of each byte of `rendered`, the name that the layout of `pieces` rendered for
// `logEvent`: the bytes that renderers of time or of the run wrote are Date, the rest Literal. Those
// renderers are rendered again for the event; the name is lined up with the layout's own text and
// their texts, where any other renderer may have written any text (the first way found, shortest
// texts first). Empty when it does not line up. `dates` receives, for each Date stretch that holds
// a letter, what its renderer can write there.
std::vector<NameByte> NameBytesOf(const LayoutPieces& pieces, std::string_view rendered, const LogEventInfo& logEvent,
                                  std::vector<DateLetters>& dates) {
  // The name in order: literal pieces and the renderers' texts (known for those of time or of the
  // run, any text for the others).
  struct Piece {
    std::optional<std::string> text;
    std::shared_ptr<Layouts::Layout> varying;  // the renderer of time or of the run that wrote it
  };
  std::vector<Piece> order;
  for (std::size_t i = 0; i < pieces.literals.size(); ++i) {
    if (!pieces.literals[i].empty()) order.push_back({pieces.literals[i], nullptr});
    if (i == pieces.renderers.size()) break;
    Piece piece;
    if (WritesOnlyTimeOrRun(pieces.renderers[i])) {
      piece.varying = Compile(pieces.renderers[i], pieces.configuration);
      if (piece.varying) piece.text = piece.varying->Render(logEvent);
    }
    if (!piece.text) piece.varying.reset();
    order.push_back(std::move(piece));
  }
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
    const std::string_view text = rendered.substr(from, to - from);
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(text)) {
      if (!Platform::IsLetter(point.value)) continue;
      dates.push_back(DateLettersOf(order[p].varying, text, from));
      break;
    }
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
  std::vector<DateLetters> baseDates;
  if (const std::optional<LayoutPieces> pieces = PiecesOf(layout)) {
    std::vector<DateLetters> dates;
    const std::vector<NameByte> bytes = NameBytesOf(*pieces, renderedName, logEvent, dates);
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
      target_.CloseOpenFileBeforeArchiveCleanup(filePath);
      // A writer holds a shared lock on every file it keeps open (FileAppendStream): a file whose
      // exclusive lock cannot be taken at once is in use and stays. The lock is held while the
      // name goes. A file system without locks, or a file this user may not read, tells nothing:
      // the file counts as not in use.
      Platform::FileHandle file;
      try {
        file = files->Open(filePath, O_RDONLY | O_NONBLOCK);
      } catch (const Platform::UnauthorizedAccessException&) {
      }
      if (file.IsOpen() && files->Lock(file, Platform::FileLockKind::Exclusive) == Platform::LockResult::Conflict) {
        InternalLogger::Info("{0}: Cleanup file archive {1}. Skip file in use: '{2}'.", target_, reason, filePath);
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
