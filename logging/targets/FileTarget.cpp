/*
 * Writes rendered log events to files whose names come from a layout, one file per distinct
 * rendered name. Each event is rendered and encoded into a reusable memory stream, then written
 * through a cached appender. OpenFile builds that appender, first letting the archive handler roll
 * or clean files, and OpenNewFileStream adds a byte order mark and header when a stream is opened.
 * The open-file cache is keyed by rendered name and is pruned by size, by deleted files and by an
 * optional monitor timer that closes idle files and flushes unflushed ones. InitializeTarget must
 * run before writing so the timer exists, and CloseTarget stops the timer before closing every
 * file with its footer.
 */
#include "logging/targets/FileTarget.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/SortHelpers.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileAppendStream.h"
#include "logging/targets/FileAppenders.h"
#include "logging/targets/archive/DisabledFileArchiveHandler.h"
#include "logging/time/TimeSource.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/MemoryStream.h"
#include "platform/RandomSource.h"

namespace Inkwell::Targets {

namespace {

// Message for the ArgumentException raised for an empty file name or a folder part that contains a
// NUL character.
constexpr const char* kIllegalPath = "The path is not of a legal form.";
// Upper bound in milliseconds that MonitorTimerDueTime clamps every due time to.
constexpr int64_t kLargestTimerDueTime = 4294967294;

using FileCache = Platform::OrderedMap<std::string, FileTarget::OpenFileAppender, Platform::OrdinalIgnoreCaseHash,
                                       Platform::OrdinalIgnoreCaseEqual>;

// The folder part of a full path ("" without a separator).
std::string DirectoryOf(std::string_view path) {
  // Only '/' counts as a separator here, unlike LastPathPart: "/var/log/a.txt" gives "/var/log",
  // "/a.txt" gives "/", and "a.txt" gives "".
  const size_t separator = path.find_last_of('/');
  if (separator == std::string_view::npos) return {};
  if (separator == 0) return "/";
  return std::string(path.substr(0, separator));
}

// Accepts either separator and returns the text after the last one, so "logs\a.txt" and
// "logs/a.txt" both give "a.txt"; with no separator the whole path comes back.
std::string_view LastPathPart(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Draws from [minInclusive, maxExclusive) by taking four random bytes modulo the span, so (4, 16)
// yields 4 plus a value from 0 to 11; an empty or inverted range returns minInclusive without
// drawing.
int DefaultRandomDraw(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint8_t bytes[4];
  Platform::FillRandomBytes(bytes);
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return minInclusive + static_cast<int>(value % static_cast<uint32_t>(maxExclusive - minInclusive));
}

// Blocks the calling thread; used for retry waits unless SetRetrySleeper installs another sleeper.
void DefaultSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// True for exactly the four listed code pages; SetEncoding uses it to turn on the byte order mark
// when none was chosen explicitly.
bool WritesBomByDefault(int codePage) {
  return codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001;
}

}  // namespace

// The monitor timer's callback reaches the target through this token; the target clears it (under
// the token's own mutex) before it is destroyed, so a late callback does nothing.
struct MonitorToken {
  // Serialises the timer callback with the destructor, so the target cannot be destroyed while a
  // callback is inside OpenFileMonitorTimer.
  std::mutex mutex;
  // Set by the constructor and reset to null by the destructor; the callback calls through it only
  // while it is non-null.
  FileTarget* target = nullptr;
};

// Holds the options, the replaceable seams and the mutable state; the accessors below read and
// write it under TargetLock.
struct FileTarget::Impl {
  // Options.
  std::shared_ptr<Layouts::Layout> fileName = Layouts::Layout::Empty();
  // Set only when the file name layout is a SimpleLayout of fixed text, letting
  // GetFileNameFromLayout skip rendering.
  std::optional<std::string> fixedFileName;
  bool createDirs = true;
  bool deleteOldFileOnStartup = false;
  bool replaceFileContentsOnEachWrite = false;
  bool keepFileOpen = true;
  bool enableFileDelete = true;
  LineEndingMode lineEnding = LineEndingMode::Default;
  bool autoFlush = true;
  // PruneOpenFileCache closes files until fewer than this many remain before one is added, so 5
  // allows at most five open files and 0 or less still allows one.
  int openFileCacheSize = 5;
  // Seconds a file may go unwritten before the monitor timer closes it; 0 disables idle closing.
  int openFileCacheTimeout = 0;
  // Seconds used by the monitor timer to flush recently written files; it only applies when
  // autoFlush is false.
  int openFileFlushTimeout = 0;
  // WriteLogEventsToFile cuts a batch once it passes 100 times this many bytes.
  int bufferSize = 32768;
  std::shared_ptr<const Platform::Encoding> encoding = Platform::Encoding::UTF8();
  bool discardAll = false;
  // Records whether writeBom was chosen, either explicitly or by SetEncoding, so later encoding
  // changes leave it alone.
  bool writeBom = false;
  bool writeBomSet = false;
  bool archiveOldFileOnStartup = false;
  bool writeHeaderWhenInitialFileNotEmpty = false;
  // Kept non-negative; 0 together with archiveEvery None means OpenFileToWrite never calls
  // RollArchiveFile.
  int64_t archiveAboveSize = 0;
  FileArchivePeriod archiveEvery = FileArchivePeriod::None;
  int maxArchiveFiles = -1;
  int maxArchiveDays = 0;
  bool writeFooterOnArchivingOnly = false;

  // Seams.
  Sleeper sleeper = DefaultSleep;
  // Draws the jittered retry wait in CreateFileStreamWithRetry.
  RandomDraw randomDraw = DefaultRandomDraw;
  // Consulted only by InitializeTarget when it creates the timer.
  std::shared_ptr<Platform::ITimerFactory> timerFactory = Platform::ITimerFactory::Current();

  // State.
  std::string lastRenderedFileName;
  // Keyed by rendered file name, compared case-insensitively; each entry owns one appender until
  // CloseFile disposes it.
  FileCache openFiles;
  // Null until InitializeTarget creates it with a positive interval, and again after CloseTarget
  // disposes it.
  std::shared_ptr<Platform::ITimer> timer;
  // The timer callback holds only a weak reference to this token, never to the target itself.
  std::shared_ptr<MonitorToken> token = std::make_shared<MonitorToken>();
  // Pool of memory streams that events are encoded into before one write per file.
  Internal::ReusableStreamCreator batchStreams{true};
  // Full paths where a failed write left part of a line: the next write there starts a new line.
  std::set<std::string> pendingFragments;
};

// ---- Construction -------------------------------------------------------------------------------

FileTarget::FileTarget() : impl_(std::make_unique<Impl>()) { impl_->token->target = this; }

// Delegates to the default constructor, so the token is bound before the name is set.
FileTarget::FileTarget(std::string name) : FileTarget() { SetName(std::move(name)); }

// Dispose runs first, then the token is cleared under its mutex; a callback already running holds
// that mutex, so destruction waits for it, and later callbacks see null and return.
FileTarget::~FileTarget() {
  Dispose();
  std::lock_guard<std::mutex> guard(impl_->token->mutex);
  impl_->token->target = nullptr;
}

// ---- Options ------------------------------------------------------------------------------------

#define FILE_TARGET_OPTION(Type, Name, field)                   \
  Type FileTarget::Name() const {                               \
    std::lock_guard<std::recursive_mutex> guard(TargetLock());  \
    return impl_->field;                                        \
  }                                                             \
  void FileTarget::Set##Name(Type value) {                      \
    std::lock_guard<std::recursive_mutex> guard(TargetLock());  \
    impl_->field = value;                                       \
  }

// Each expansion defines a getter and setter guarded by TargetLock; these store the value
// unchecked and, unlike the archive setters, leave the archive handler in place.
FILE_TARGET_OPTION(bool, CreateDirs, createDirs)
FILE_TARGET_OPTION(bool, DeleteOldFileOnStartup, deleteOldFileOnStartup)
FILE_TARGET_OPTION(bool, ReplaceFileContentsOnEachWrite, replaceFileContentsOnEachWrite)
FILE_TARGET_OPTION(bool, KeepFileOpen, keepFileOpen)
FILE_TARGET_OPTION(bool, EnableFileDelete, enableFileDelete)
FILE_TARGET_OPTION(bool, AutoFlush, autoFlush)
FILE_TARGET_OPTION(int, OpenFileCacheSize, openFileCacheSize)
FILE_TARGET_OPTION(int, OpenFileCacheTimeout, openFileCacheTimeout)
FILE_TARGET_OPTION(int, OpenFileFlushTimeout, openFileFlushTimeout)
FILE_TARGET_OPTION(int, BufferSize, bufferSize)
FILE_TARGET_OPTION(bool, DiscardAll, discardAll)
FILE_TARGET_OPTION(bool, ArchiveOldFileOnStartup, archiveOldFileOnStartup)
FILE_TARGET_OPTION(bool, WriteHeaderWhenInitialFileNotEmpty, writeHeaderWhenInitialFileNotEmpty)
FILE_TARGET_OPTION(bool, WriteFooterOnArchivingOnly, writeFooterOnArchivingOnly)

#undef FILE_TARGET_OPTION

std::shared_ptr<Layouts::Layout> FileTarget::FileName() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->fileName;
}

// The fixed name is reset first so that switching to a rendered layout cannot keep stale text; a
// SimpleLayout of fixed text is never rendered per event.
void FileTarget::SetFileName(std::shared_ptr<Layouts::Layout> fileName) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->fixedFileName.reset();
  if (auto simple = std::dynamic_pointer_cast<Layouts::SimpleLayout>(fileName); simple && simple->IsFixedText()) {
    impl_->fixedFileName = simple->FixedText();
  }
  impl_->fileName = std::move(fileName);
}

// Returns one of the shared constants matched by name, not the impl_ field, so the reference stays
// valid after the lock is released and after a later SetLineEnding; an unmatched name yields
// Default.
const LineEndingMode& FileTarget::LineEnding() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  // The modes are shared constants: hand out the one with this text.
  for (const LineEndingMode* mode : LineEndingMode::AllModes()) {
    if (mode->Name() == impl_->lineEnding.Name()) return *mode;
  }
  return LineEndingMode::Default;
}

void FileTarget::SetLineEnding(const LineEndingMode& value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->lineEnding = value;
}

std::shared_ptr<const Platform::Encoding> FileTarget::Encoding() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->encoding;
}

// Null is rejected before locking. Without an explicit choice, one of the four code pages turns
// writeBom on and marks it chosen, so SetEncoding with such a page followed by SetEncoding with
// UTF-8 keeps the mark on.
void FileTarget::SetEncoding(std::shared_ptr<const Platform::Encoding> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  if (!impl_->writeBomSet && WritesBomByDefault(value->CodePage())) {
    impl_->writeBom = true;
    impl_->writeBomSet = true;
  }
  impl_->encoding = std::move(value);
}

bool FileTarget::WriteBom() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->writeBom;
}

// Marking the value as chosen stops SetEncoding from overriding it later.
void FileTarget::SetWriteBom(bool value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->writeBom = value;
  impl_->writeBomSet = true;
}

int64_t FileTarget::ArchiveAboveSize() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->archiveAboveSize;
}

// A negative size becomes 0, turning size-based archiving off; dropping the handler makes the next
// FileArchiveHandler call build one from the new options.
void FileTarget::SetArchiveAboveSize(int64_t value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->archiveAboveSize = std::max<int64_t>(value, 0);
  ResetFileArchiveHandler();
}

FileArchivePeriod FileTarget::ArchiveEvery() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->archiveEvery;
}

// Each archive setter drops the handler so it is rebuilt with current options on next use.
void FileTarget::SetArchiveEvery(FileArchivePeriod value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->archiveEvery = value;
  ResetFileArchiveHandler();
}

int FileTarget::MaxArchiveFiles() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->maxArchiveFiles;
}

void FileTarget::SetMaxArchiveFiles(int value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->maxArchiveFiles = value;
  ResetFileArchiveHandler();
}

int FileTarget::MaxArchiveDays() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->maxArchiveDays;
}

void FileTarget::SetMaxArchiveDays(int value) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  // Negative day counts are stored as 0.
  impl_->maxArchiveDays = std::max(value, 0);
  ResetFileArchiveHandler();
}

// Passing an empty function restores the blocking default.
void FileTarget::SetRetrySleeper(Sleeper sleeper) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->sleeper = sleeper ? std::move(sleeper) : Sleeper(DefaultSleep);
}

void FileTarget::SetRetryRandomDraw(RandomDraw draw) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  // Passing an empty function restores DefaultRandomDraw.
  impl_->randomDraw = draw ? std::move(draw) : RandomDraw(DefaultRandomDraw);
}

// The sleeper is copied under the lock and called outside it, so sleeping does not hold
// TargetLock.
void FileTarget::RetrySleep(int milliseconds) {
  Sleeper sleeper;
  {
    std::lock_guard<std::recursive_mutex> guard(TargetLock());
    sleeper = impl_->sleeper;
  }
  sleeper(milliseconds);
}

// Only timers created later, in InitializeTarget, use the new factory; an existing timer is kept.
void FileTarget::SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  impl_->timerFactory = factory ? std::move(factory) : Platform::ITimerFactory::Current();
}

// OpenFile keeps its own shared pointer to the handler, so a reset during archiving does not
// destroy the handler in use.
void FileTarget::ResetFileArchiveHandler() {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  fileArchiveHandler_.reset();
}

// Created lazily via CreateFileArchiveHandler; the returned reference lasts until the next
// ResetFileArchiveHandler.
IFileArchiveHandler& FileTarget::FileArchiveHandler() {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  if (!fileArchiveHandler_) fileArchiveHandler_ = CreateFileArchiveHandler();
  return *fileArchiveHandler_;
}

// ---- Monitor interval ---------------------------------------------------------------------------

int FileTarget::OpenFileMonitorTimerInterval(int openFileCacheTimeout, int openFileFlushTimeout, bool autoFlush,
                                             bool keepFileOpen) noexcept {
  const int c = openFileCacheTimeout;
  const int f = openFileFlushTimeout;
  // When no timed flush is needed, a cache timeout of 500 or less or of 3600 or more is used as is
  // and anything between becomes 300: 30 gives 30, 600 gives 300, 4000 gives 4000, and 0 gives no
  // timer.
  if (f <= 0 || autoFlush || !keepFileOpen) return (c <= 500 || c >= 3600) ? c : 300;
  // With a timed flush the smaller positive timeout wins: c=10, f=60 gives 10; c=0, f=60 gives 60;
  // c=90, f=60 gives 60.
  return (c > 0 && c < f) ? c : f;
}

int FileTarget::OpenFileMonitorTimerInterval() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return OpenFileMonitorTimerInterval(impl_->openFileCacheTimeout, impl_->openFileFlushTimeout, impl_->autoFlush,
                                      impl_->keepFileOpen);
}

int64_t FileTarget::MonitorTimerDueTime(int intervalSeconds) noexcept {
  // Converts seconds to milliseconds in 64 bits, so large intervals cannot overflow, then clamps:
  // 300 gives 300000, and a negative interval gives 0.
  return std::clamp<int64_t>(static_cast<int64_t>(intervalSeconds) * 1000, 0, kLargestTimerDueTime);
}

// ---- Paths --------------------------------------------------------------------------------------

std::string FileTarget::CleanFullFilePath(std::string_view filePath) {
  // A NUL in the folder part is rejected, while a NUL in the file name part becomes '_':
  // "logs/a\0b.txt" turns into the base directory plus "logs/a_b.txt", then FullPath normalises
  // it; any path not starting with '/' counts as relative.
  const size_t separator = filePath.find_last_of("\\/");
  const size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  if (filePath.substr(0, nameStart).find('\0') != std::string_view::npos) {
    throw Platform::ArgumentException(kIllegalPath);
  }
  std::string path(filePath);
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart), path.end(), '\0', '_');
  if (path.empty() || path[0] != '/') path = Platform::Environment::BaseDirectory() + path;
  return Platform::FileSystemAccess::FullPath(path);
}

// ---- Life cycle ---------------------------------------------------------------------------------

void FileTarget::InitializeTarget() {
  // A missing layout or the shared Empty layout means there is nothing to name files with, so
  // configuration fails early.
  if (!impl_->fileName || impl_->fileName == Layouts::Layout::Empty()) {
    throw InkwellConfigurationException(
        "FileTarget FileName-property must be assigned. FileName is needed for file writing.");
  }
  CheckArchiveSuffix();
  // The timer is made once, only for a positive interval, and starts disarmed; CacheOpenFile arms
  // it when the first file opens.
  if (OpenFileMonitorTimerInterval() > 0 && !impl_->timer) {
    std::weak_ptr<MonitorToken> token = impl_->token;
    impl_->timer = impl_->timerFactory->CreateTimer(
        [token] {
          // If the token has been released the target is gone, so the callback ends without
          // touching it.
          const std::shared_ptr<MonitorToken> alive = token.lock();
          if (!alive) return;
          // The token mutex is held for the whole call, which lets the destructor wait for a
          // running callback.
          std::lock_guard<std::mutex> guard(alive->mutex);
          if (alive->target != nullptr) alive->target->OpenFileMonitorTimer();
        },
        Platform::ITimer::Infinite, Platform::ITimer::Infinite);
  }
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
}

// Runs as a one-shot timer: each run closes idle files, flushes recent ones and re-arms only while
// files remain open.
void FileTarget::OpenFileMonitorTimer() {
  std::shared_ptr<Platform::ITimer> timer;
  bool filesRemain = false;
  int64_t dueTime = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(TargetLock());
    // A null timer means CloseTarget already ran, so nothing is closed or re-armed.
    if (!impl_->timer) return;
    try {
      const Platform::DateTime now = Time::TimeSource::Current()->Time();
      if (impl_->openFileCacheTimeout > 0) {
        // With a 30 second timeout, files last written more than 30 seconds before now are
        // collected first and closed afterwards, because CloseFile removes entries from the map
        // being walked.
        const Platform::DateTime cutoff = now.AddSeconds(-static_cast<double>(impl_->openFileCacheTimeout));
        std::vector<std::pair<std::string, OpenFileAppender>> idle;
        for (const auto& [name, openFile] : impl_->openFiles) {
          if (openFile.FileAppender->LastWriteTime() < cutoff) idle.emplace_back(name, openFile);
        }
        for (const auto& [name, openFile] : idle) CloseFile(name, openFile);
      }
      if (impl_->openFileFlushTimeout > 0 && !impl_->autoFlush) {
        // The flush window reaches back (f + 1) * 1.5 seconds, for example 16.5 s for f=10; only
        // files written inside it are flushed, and longer-idle files are skipped.
        const Platform::DateTime cutoff =
            now.AddSeconds(-(static_cast<double>(impl_->openFileFlushTimeout) + 1) * 1.5);
        for (const auto& [name, openFile] : impl_->openFiles) {
          if (openFile.FileAppender->LastWriteTime() > cutoff) openFile.FileAppender->Flush();
        }
      }
    } catch (...) {
      // Failures are logged and not rethrown, since they would otherwise escape on the timer's
      // thread.
      InternalLogger::Warn(std::current_exception(), "{0}: Exception in OpenFileMonitorTimer", *this);
    }
    // Captured under the lock, while the timer is re-armed outside it; with no files open the
    // timer stays disarmed until CacheOpenFile arms it again.
    filesRemain = impl_->openFiles.Count() > 0;
    timer = impl_->timer;
    dueTime = MonitorTimerDueTime(OpenFileMonitorTimerInterval());
  }
  if (timer && filesRemain) {
    try {
      // CloseTarget may dispose the timer between releasing the lock and this call; that disposal
      // is ignored.
      timer->Change(dueTime, Platform::ITimer::Infinite);
    } catch (const Platform::ObjectDisposedException&) {
      // closed meanwhile
    }
  }
}

void FileTarget::CloseTarget() {
  // The timer is disposed before the files close, so a callback cannot re-arm it during shutdown.
  if (impl_->timer) {
    impl_->timer->Dispose();
    impl_->timer.reset();
  }
  std::vector<std::pair<std::string, OpenFileAppender>> open;
  // A snapshot is taken because each close removes its entry from openFiles; every file gets its
  // footer unless writeFooterOnArchivingOnly suppresses it.
  for (const auto& [name, openFile] : impl_->openFiles) open.emplace_back(name, openFile);
  for (const auto& [name, openFile] : open) CloseFileWithFooter(name, openFile, false);
  impl_->openFiles.Clear();
}

void FileTarget::FlushAsync(AsyncContinuation asyncContinuation) {
  try {
    InternalLogger::Trace("{0}: FlushAsync", *this);
    // Flushes every cached appender, then reports success; a failure is either rethrown or passed
    // to the continuation, depending on ExceptionMustBeRethrown.
    for (const auto& [name, openFile] : impl_->openFiles) openFile.FileAppender->Flush();
    asyncContinuation(nullptr);
    InternalLogger::Trace("{0}: FlushAsync Done", *this);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (ExceptionMustBeRethrown(failure, "FlushAsync")) throw;
    asyncContinuation(failure);
  }
}

// ---- Writing ------------------------------------------------------------------------------------

const std::string& FileTarget::GetFileNameFromLayout(const LogEventInfo& logEvent) {
  // A fixed file name is returned directly without rendering.
  if (impl_->fixedFileName) return *impl_->fixedFileName;
  auto lent = ReusableLayoutBuilder().Allocate();
  std::string& builder = lent.Result();
  impl_->fileName->Render(logEvent, builder);
  // The stored string is assigned only when the text changes, so its buffer is reused across
  // events; the returned reference lasts until the next render.
  if (builder != impl_->lastRenderedFileName) impl_->lastRenderedFileName = builder;
  return impl_->lastRenderedFileName;
}

void FileTarget::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  Layout()->Render(logEvent, builder);
}

// Renders the event, appends the configured newline and encodes it at the end of the stream, so
// events already in a batch are kept in front of it.
void FileTarget::AppendEventBytes(const LogEventInfo& logEvent, Platform::MemoryStream& stream) {
  auto lent = ReusableLayoutBuilder().Allocate();
  std::string& builder = lent.Result();
  RenderFormattedMessage(logEvent, builder);
  builder.append(impl_->lineEnding.NewLineText());
  stream.SetPosition(stream.Length());
  Internal::StringBuilderExt::CopyToStream(builder, stream, *impl_->encoding);
}

void FileTarget::Write(const LogEventInfo& logEvent) {
  const std::string& fileName = GetFileNameFromLayout(logEvent);
  // The empty-name check sits outside the try, so this case is thrown without the Error log below.
  if (fileName.empty()) throw Platform::ArgumentException(kIllegalPath);
  try {
    auto lent = impl_->batchStreams.Allocate();
    Platform::MemoryStream& stream = lent.Result();
    AppendEventBytes(logEvent, stream);
    // Only the written length of the pooled buffer is passed on, not its whole capacity.
    WriteBytesToFile(fileName, logEvent, stream.GetBuffer().first(static_cast<size_t>(stream.Length())));
  } catch (...) {
    InternalLogger::Error(std::current_exception(), "{0}: Failed writing to FileName: '{1}'", *this, fileName);
    throw;
  }
}

void FileTarget::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  // The lambda returns the name by value, so each bucket key is a copy and is not overwritten by
  // the next render.
  auto buckets = Internal::SortHelpers::BucketSort(
      logEvents, [this](const AsyncLogEventInfo& item) { return GetFileNameFromLayout(*item.LogEvent()); });
  for (const auto& [fileName, events] : buckets) {
    // Events whose name renders empty each receive an ArgumentException, while other buckets are
    // still written.
    if (fileName.empty()) {
      InternalLogger::Warn("{0}: FileName Layout returned empty string. The path is not of a legal form.", *this);
      for (const AsyncLogEventInfo& item : events) {
        item.Continuation()(std::make_exception_ptr(Platform::ArgumentException(kIllegalPath)));
      }
      continue;
    }
    // Counts the events already completed with success, so on failure only the rest get the
    // exception and no continuation runs twice.
    size_t completed = 0;
    try {
      WriteLogEventsToFile(fileName, events, completed);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      InternalLogger::Error(failure, "{0}: Failed writing to FileName: '{1}'", *this, fileName);
      if (ExceptionMustBeRethrown(failure, "Write")) throw;
      for (size_t i = completed; i < events.size(); ++i) events[i].Continuation()(failure);
    }
  }
}

void FileTarget::WriteLogEventsToFile(const std::string& fileName, const std::vector<AsyncLogEventInfo>& events,
                                      size_t& completed) {
  auto lent = impl_->batchStreams.Allocate();
  Platform::MemoryStream& batch = lent.Result();
  // With the default 32768 the cut comes after the event that takes a batch past 3276800 bytes; in
  // replace mode the whole bucket stays one batch, since each write replaces the file.
  const int64_t limit = static_cast<int64_t>(impl_->bufferSize) * 100;
  // A batch (as an asynchronous wrapper hands one over) may span the end of a roll period: it is
  // written in runs of one period, each to the file that its first event rolls to, so that every
  // file holds its own period's lines. ends[i]: where the line of the batch's event i ends.
  const bool byPeriod = impl_->archiveEvery != FileArchivePeriod::None;
  std::vector<int64_t> ends;
  size_t next = 0;
  while (next < events.size()) {
    batch.SetLength(0);
    ends.clear();
    const size_t first = next;
    while (next < events.size()) {
      AppendEventBytes(*events[next].LogEvent(), batch);
      ++next;
      if (byPeriod) ends.push_back(batch.Length());
      if (!impl_->replaceFileContentsOnEachWrite && batch.Length() > limit) break;
    }
    const std::span<const uint8_t> bytes = batch.GetBuffer().first(static_cast<size_t>(batch.Length()));
    // Example: events with line ends [40, 90, 130] where the file's period covers events 0 and 1:
    // the first run writes bytes [0, 90), then OpenFileToWrite rolls for event 2 and [90, 130)
    // goes to the new file; starting "to" at from + 1 gives every run at least one event, so the
    // loop always advances.
    for (size_t from = first; from < next;) {
      // The run's first event decides whether the file rolls before writing.
      const OpenFileAppender openFile = OpenFileToWrite(fileName, *events[from].LogEvent());
      size_t to = next;
      size_t start = 0;
      size_t end = bytes.size();
      if (byPeriod) {
        const int64_t periodEnd = openFile.FileAppender->NextArchiveTime().Ticks();
        to = from + 1;
        while (to < next && events[to].LogEvent()->TimeStamp().Ticks() <= periodEnd) ++to;
        start = from == first ? 0 : static_cast<size_t>(ends[from - first - 1]);
        end = static_cast<size_t>(ends[to - first - 1]);
      }
      WriteToOpenFile(fileName, openFile, bytes.subspan(start, end - start));
      // completed is advanced before each continuation, so an exception from a later run leaves
      // earlier events reported once.
      for (size_t i = from; i < to; ++i) {
        completed = i + 1;
        events[i].Continuation()(nullptr);
      }
      from = to;
    }
  }
}

void FileTarget::WriteBytesToFile(const std::string& fileName, const LogEventInfo& firstLogEvent,
                                  std::span<const uint8_t> bytes) {
  // OpenFileToWrite may roll to a new appender before these bytes are written.
  WriteToOpenFile(fileName, OpenFileToWrite(fileName, firstLogEvent), bytes);
}

// Uses the cached appender or opens one with sequence number 0; without size or period archiving
// it is returned unchanged. If rolling fails the appender is closed, so the next write reopens the
// file.
FileTarget::OpenFileAppender FileTarget::OpenFileToWrite(const std::string& fileName, const LogEventInfo& firstLogEvent) {
  const OpenFileAppender* cached = impl_->openFiles.Find(fileName);
  const bool wasOpen = cached != nullptr;
  OpenFileAppender openFile = wasOpen ? *cached : OpenFile(fileName, firstLogEvent, std::nullopt, 0);
  if (impl_->archiveAboveSize <= 0 && impl_->archiveEvery == FileArchivePeriod::None) return openFile;
  try {
    return RollArchiveFile(openFile, fileName, firstLogEvent, wasOpen);
  } catch (...) {
    CloseAfterFailure(fileName, openFile);
    throw;
  }
}

void FileTarget::WriteToOpenFile(const std::string& fileName, const OpenFileAppender& openFile,
                                 std::span<const uint8_t> bytes) {
  // Discard mode drops the bytes before any file access.
  if (impl_->discardAll) return;
  try {
    IFileAppender& appender = *openFile.FileAppender;
    // A path left mid-line by an earlier failed write gets a newline first; its entry is erased
    // only after the write and flush succeed, so another failure repeats the newline next time.
    const bool fragment = !impl_->pendingFragments.empty() && impl_->pendingFragments.contains(appender.FilePath());
    if (fragment) appender.Write(impl_->encoding->GetBytes(impl_->lineEnding.NewLineText()));
    appender.Write(bytes);
    if (impl_->autoFlush) appender.Flush();
    if (fragment) impl_->pendingFragments.erase(appender.FilePath());
  } catch (...) {
    // On failure the appender is closed and removed from the cache, so the next write opens the
    // file afresh.
    CloseAfterFailure(fileName, openFile);
    throw;
  }
}

// Errors from closing are swallowed so that the caller's original exception propagates; an empty
// OpenFileAppender is skipped.
void FileTarget::CloseAfterFailure(const std::string& fileName, const OpenFileAppender& openFile) {
  try {
    if (openFile) CloseFile(fileName, openFile);
  } catch (...) {
    // the write's failure is the one reported
  }
}

// ---- Streams ------------------------------------------------------------------------------------

std::unique_ptr<Platform::Stream> FileTarget::CreateFileStream(const std::string& filePath, int bufferSize) {
  // The callback copies the path and adds it to pendingFragments, which WriteToOpenFile uses to
  // start the next write on a new line.
  return std::make_unique<FileAppendStream>(filePath, impl_->replaceFileContentsOnEachWrite, bufferSize,
                                            [this, filePath] { impl_->pendingFragments.insert(filePath); });
}

// Runs under TargetLock, including the sleeps. It tries once with keepFileOpen and up to six times
// otherwise; a missing directory is rethrown at once. Waits run 1 ms, 4 ms, then random draws from
// [4, 16), [4, 64) and [4, 256), before the sixth failure is thrown.
std::unique_ptr<Platform::Stream> FileTarget::CreateFileStreamWithRetry(IFileAppender& appender, int bufferSize,
                                                                        bool initialFileOpen) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  const std::string& filePath = appender.FilePath();
  const int attempts = impl_->keepFileOpen ? 1 : 6;
  int nominalWait = 1;
  for (int attempt = 0;; ++attempt) {
    try {
      return CreateFileStreamWithDirectory(filePath, bufferSize, initialFileOpen);
    } catch (const Platform::DirectoryNotFoundException&) {
      throw;
    } catch (const Platform::IOException& failure) {
      if (attempt + 1 >= attempts) throw;
      const int wait = nominalWait > 4 ? impl_->randomDraw(4, nominalWait) : nominalWait;
      InternalLogger::Warn("{0}: Attempt #{1} to open {2} failed - {3} {4}. Sleeping for {5}ms", *this, attempt,
                           filePath, failure.TypeName(), failure.Message(), wait);
      impl_->sleeper(wait);
      nominalWait *= 4;
    }
  }
}

std::unique_ptr<Platform::Stream> FileTarget::CreateFileStreamWithDirectory(const std::string& filePath, int bufferSize,
                                                                            bool initialFileOpen) {
  try {
    // Only DirectoryNotFoundException is caught, and only when createDirs is set, leading to one
    // directory creation and one more attempt; every other failure passes straight through.
    return OpenNewFileStream(filePath, bufferSize, initialFileOpen);
  } catch (const Platform::DirectoryNotFoundException&) {
    if (!impl_->createDirs) throw;
  }
  InternalLogger::Debug("{0}: DirectoryNotFoundException - Attempting to create directory for file: {1}", *this,
                        filePath);
  const std::string directory = DirectoryOf(filePath);
  try {
    Platform::FileSystemAccess::Current()->CreateDirectories(directory);
  } catch (...) {
    // Directory creation failures are wrapped with the folder named, keeping the cause.
    throw InkwellRuntimeException("Could not create directory " + directory, std::current_exception());
  }
  return OpenNewFileStream(filePath, bufferSize, initialFileOpen);
}

std::unique_ptr<Platform::Stream> FileTarget::OpenNewFileStream(const std::string& filePath, int bufferSize,
                                                                bool initialFileOpen) {
  // Writes a byte order mark and a header onto a freshly opened stream as the options require, and
  // disposes the stream if that fails.
  std::unique_ptr<Platform::Stream> stream = CreateFileStream(filePath, bufferSize);
  try {
    std::optional<bool> isNew;
    if (impl_->writeBom) {
      // The file's newness is computed before the mark is written and reused for the header,
      // because the mark makes Length non-zero.
      isNew = impl_->replaceFileContentsOnEachWrite || stream->Length() == 0;
      if (*isNew) {
        InternalLogger::Trace("{0}: Write byte order mark from encoding={1}", *this, impl_->encoding->WebName());
        const Platform::ByteSpan preamble = impl_->encoding->GetPreamble();
        if (!preamble.empty()) stream->Write(preamble);
      }
    }
    if (Header()) {
      const bool fileIsNew = isNew ? *isNew : stream->Length() == 0;
      // The header goes out for a new file, in replace mode, or on the initial open with
      // writeHeaderWhenInitialFileNotEmpty even though the file already has content.
      if ((initialFileOpen && impl_->writeHeaderWhenInitialFileNotEmpty) || impl_->replaceFileContentsOnEachWrite ||
          fileIsNew) {
        InternalLogger::Trace("{0}: Write header", *this);
        const Platform::Bytes header = GetHeaderLayoutBytes();
        if (!header.empty()) stream->Write(header);
      }
    }
  } catch (...) {
    try {
      // Disposal errors are swallowed so that the header or BOM failure is the one rethrown.
      stream->Dispose();
    } catch (...) {
      // the first failure is the one reported
    }
    throw;
  }
  return stream;
}

Platform::Bytes FileTarget::GetLayoutBytes(const std::shared_ptr<Layouts::Layout>& layout) {
  // Renders header or footer against a null event plus the configured newline and encodes it; a
  // null layout yields no bytes.
  if (!layout) return {};
  const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
  std::string text = RenderLogEvent(layout, *nullEvent);
  text.append(LineEnding().NewLineText());
  return Encoding()->GetBytes(text);
}

Platform::Bytes FileTarget::GetHeaderLayoutBytes() { return GetLayoutBytes(Header()); }

Platform::Bytes FileTarget::GetFooterLayoutBytes() {
  InternalLogger::Trace("{0}: Write footer", *this);
  return GetLayoutBytes(Footer());
}

// ---- Open-file cache ----------------------------------------------------------------------------

std::shared_ptr<IFileAppender> FileTarget::CreateFileAppender(const std::string& fullPath) {
  // Discard mode wins; keeping files open without replace mode takes an exclusive lock, and every
  // other combination uses minimal locking.
  if (impl_->discardAll) return std::make_shared<DiscardAllFileAppender>(fullPath);
  if (impl_->keepFileOpen && !impl_->replaceFileContentsOnEachWrite) {
    return std::make_shared<ExclusiveFileLockingAppender>(*this, fullPath);
  }
  return std::make_shared<MinimalFileLockingAppender>(*this, fullPath);
}

FileTarget::OpenFileAppender FileTarget::OpenFile(const std::string& fileName, const LogEventInfo& firstLogEvent,
                                                  std::optional<Platform::DateTime> previousFileLastModified,
                                                  int sequenceNumber) {
  // Directory verification happens only for sequence number 0 with createDirs set and an empty
  // cache, checked before pruning empties it. Pruning first makes room, and the handler is then
  // asked for the sequence number that goes into the path.
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  const bool verifyDirectory = sequenceNumber == 0 && impl_->createDirs && impl_->openFiles.Count() == 0;
  PruneOpenFileCache();
  FileArchiveHandler();
  // Held for the call: a handler may change an archive option, which discards the chosen one.
  const std::shared_ptr<IFileArchiveHandler> handler = fileArchiveHandler_;
  // A handler that may delete or move files does so in this target's turn, which lasts until the
  // file opened is locked (FileAppendStream).
  std::optional<FolderTurn> turn;
  if (handler != DisabledFileArchiveHandler::Default()) turn.emplace(*this, CleanFullFilePath(fileName));
  const int number = handler->ArchiveBeforeOpenFile(fileName, firstLogEvent, previousFileLastModified, sequenceNumber);
  const std::string fullPath = BuildFullFilePath(fileName, number, std::nullopt);
  if (verifyDirectory) {
    InternalLogger::Debug("{0}: Verify directory and creating writer to file: {1}", *this, fullPath);
    const std::string directory = DirectoryOf(fullPath);
    if (!directory.empty()) {
      const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
      // The folder is created only when Stat reports it missing.
      const std::optional<Platform::FileStatus> status = files->Stat(directory);
      if (!status) files->CreateDirectories(directory);
    }
  } else {
    InternalLogger::Debug("{0}: Creating writer to file: {1}", *this, fullPath);
  }
  return CacheOpenFile(fileName, fullPath, number);
}

// Opens a specific sequence number without consulting the archive handler or verifying the
// directory.
FileTarget::OpenFileAppender FileTarget::OpenFileAt(const std::string& fileName, int sequenceNumber) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  PruneOpenFileCache();
  const std::string fullPath = BuildFullFilePath(fileName, sequenceNumber, std::nullopt);
  InternalLogger::Debug("{0}: Creating writer to file: {1}", *this, fullPath);
  return CacheOpenFile(fileName, fullPath, sequenceNumber);
}

FileTarget::OpenFileAppender FileTarget::CacheOpenFile(const std::string& fileName, const std::string& fullPath,
                                                       int sequenceNumber) {
  // An existing entry for the name is replaced first and its old appender disposed afterwards,
  // unless it is the same object.
  OpenFileAppender openFile{CreateFileAppender(fullPath), sequenceNumber};
  if (const OpenFileAppender* replaced = impl_->openFiles.Find(fileName)) {
    const std::shared_ptr<IFileAppender> old = replaced->FileAppender;
    impl_->openFiles.Set(fileName, openFile);
    if (old && old != openFile.FileAppender) old->Dispose();
  } else {
    impl_->openFiles.Set(fileName, openFile);
  }
  // A count of 1 after insertion means this is the only open file, so the disarmed timer is armed
  // now.
  if (impl_->openFiles.Count() == 1 && impl_->timer) {
    impl_->timer->Change(MonitorTimerDueTime(OpenFileMonitorTimerInterval()), Platform::ITimer::Infinite);
  }
  return openFile;
}

void FileTarget::PruneOpenFileCache() {
  // Closes files that no longer exist, one per pass, restarting each time because CloseFile
  // changes the map.
  for (;;) {
    std::optional<std::pair<std::string, OpenFileAppender>> deleted;
    for (const auto& [name, openFile] : impl_->openFiles) {
      if (!openFile.FileAppender->VerifyFileExists()) {
        deleted.emplace(name, openFile);
        break;
      }
    }
    if (!deleted) break;
    CloseFile(deleted->first, deleted->second);
  }
  // Closes the least recently written file, with its footer, until the count drops below
  // openFileCacheSize: at size 5 with five open, one closes and the caller's insert brings it back
  // to five; at size 0 every file closes.
  while (impl_->openFiles.Count() > 0 &&
         static_cast<int64_t>(impl_->openFiles.Count()) >= static_cast<int64_t>(impl_->openFileCacheSize)) {
    std::optional<std::pair<std::string, OpenFileAppender>> oldest;
    for (const auto& [name, openFile] : impl_->openFiles) {
      if (!oldest || openFile.FileAppender->LastWriteTime() < oldest->second.FileAppender->LastWriteTime()) {
        oldest.emplace(name, openFile);
      }
    }
    CloseFileWithFooter(oldest->first, oldest->second, false);
  }
}

// The entry is removed before disposal, and the appender is disposed even if removal or disarming
// throws; removing the last file disarms the timer.
void FileTarget::CloseFile(const std::string& fileName, const OpenFileAppender& openFile) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  const std::shared_ptr<IFileAppender> appender = openFile.FileAppender;
  try {
    impl_->openFiles.Remove(fileName);
    if (impl_->openFiles.Count() == 0 && impl_->timer) {
      impl_->timer->Change(Platform::ITimer::Infinite, Platform::ITimer::Infinite);
    }
  } catch (...) {
    if (appender) appender->Dispose();
    throw;
  }
  if (appender) appender->Dispose();
}

void FileTarget::CloseFileWithFooter(const std::string& fileName, const OpenFileAppender& openFile, bool archiving) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  try {
    // The footer is skipped in replace mode, when writeFooterOnArchivingOnly applies and this
    // close is not for archiving, or when no footer is set.
    if (!impl_->replaceFileContentsOnEachWrite && !(impl_->writeFooterOnArchivingOnly && !archiving) && Footer()) {
      const Platform::Bytes footer = GetFooterLayoutBytes();
      if (!footer.empty() && openFile.FileAppender) openFile.FileAppender->Write(footer);
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    InternalLogger::Error(failure, "{0}: Failed closing file: '{1}'", *this, fileName);
    // The file is closed in both paths; only exceptions that must be rethrown immediately escape
    // after closing.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(failure)) {
      CloseFile(fileName, openFile);
      throw;
    }
  }
  CloseFile(fileName, openFile);
}

// Matches open files by their last path part alone, case-insensitively and whatever their folder,
// and closes every match without a footer, restarting after each close.
void FileTarget::CloseOpenFileBeforeArchiveCleanup(const std::string& filePath) {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  const std::string_view fileNamePart = LastPathPart(filePath);
  for (;;) {
    std::optional<std::pair<std::string, OpenFileAppender>> match;
    for (const auto& [name, openFile] : impl_->openFiles) {
      if (Platform::EqualsOrdinalIgnoreCase(LastPathPart(openFile.FileAppender->FilePath()), fileNamePart)) {
        match.emplace(name, openFile);
        break;
      }
    }
    if (!match) break;
    InternalLogger::Debug("{0}: Archive cleanup closing file: {1}", *this, filePath);
    CloseFile(match->first, match->second);
  }
}

// Locked read of the open-file cache size.
size_t FileTarget::OpenFileCount() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->openFiles.Count();
}

// True from InitializeTarget until CloseTarget when a positive interval created a timer.
bool FileTarget::HasMonitorTimer() const {
  std::lock_guard<std::recursive_mutex> guard(TargetLock());
  return impl_->timer != nullptr;
}

}  // namespace Inkwell::Targets
