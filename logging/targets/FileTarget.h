// FileTarget ("File"): writes each event's text, rendered with Layout and encoded with Encoding, to a
// file whose name is itself a layout, so one target can feed many files.
//
// Write path (under the target lock, through the base's WriteAsyncThreadSafe):
// - one event: the file name (the fixed text of a constant FileName, else rendered; an unchanged
//   rendering reuses the last string), the event's text + LineEnding encoded into a reusable memory
//   stream, then WriteBytesToFile. An empty name is ArgumentException "The path is not of a legal
//   form."; other failures are logged as Error "{0}: Failed writing to FileName: '{1}'".
// - a list: grouped by file name (ordinal, in order of first appearance); each group written in
//   batches cut after the event that makes the batch longer than BufferSize x 100 bytes (a whole
//   group in one write under ReplaceFileContentsOnEachWrite). A group with an empty name fails alone.
//   Archiving by period, a batch goes in runs of one period: an event stamped past the next archive
//   time of the file being written ends the run, and the roll is decided on it.
// - WriteBytesToFile: the open-file cache entry (OpenFile when missing), the archive roll step when
//   archiving by size or period, the appender's Write, a Flush under AutoFlush. A failure closes the
//   file and drops it from the cache; the next write opens it again.
//
// Files are held by appenders (FileAppenders.h): exclusive (KeepFileOpen, the default), minimal
// (open, write, close per write) or discarding (DiscardAll). Streams are the target's own append
// streams (FileAppendStream.h) over the installed Platform::FileSystemAccess.
//
// Open-file cache: up to OpenFileCacheSize files, keyed by the rendered name ignoring case, in a
// Platform::OrderedMap. A monitor timer (from the ITimerFactory the target was given, the current
// one by default) exists only when OpenFileMonitorTimerInterval() is above 0; it closes idle files
// and flushes recently written ones.
//
// Options may be changed between writes and from other threads: every setter and getter takes the
// (re-entrant) target lock.
//
// Archiving (RollArchiveFile and the archive handlers) lives in FileTargetArchiving.cpp and
// logging/targets/archive/.
//
// Example:
//   auto target = std::make_shared<Inkwell::Targets::FileTarget>("logfile");
//   target->SetFileName(Inkwell::Layouts::Layout::FromString("${basedir}/Quillon_log.txt"));
//   target->SetArchiveAboveSize(99999);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/internal/ReusableObjectCreator.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/IFileAppender.h"
#include "logging/targets/LineEndingMode.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "logging/targets/archive/IFileArchiveHandler.h"
#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Enum.h"
#include "platform/FileSystemAccess.h"
#include "platform/OrderedMap.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Timer.h"

namespace Platform {
class MemoryStream;
class ModuleBuilder;
}

namespace Inkwell::Targets {

// When a file is archived by period. The numbers are the configuration's.
enum class FileArchivePeriod : int {
  None = 0,
  Year = 1,
  Month = 2,
  Day = 3,
  Hour = 4,
  Minute = 5,
  Sunday = 6,
  Monday = 7,
  Tuesday = 8,
  Wednesday = 9,
  Thursday = 10,
  Friday = 11,
  Saturday = 12,
};
PLATFORM_DECLARE_ENUM(FileArchivePeriod, "Inkwell.Targets.FileArchivePeriod", None, Year, Month, Day, Hour, Minute,
                      Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday)

class FileTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  // One file of the open-file cache: its appender and the archive sequence number it was opened
  // with (0: the plain file name). Empty (no appender) when nothing is open.
  struct OpenFileAppender {
    std::shared_ptr<IFileAppender> FileAppender;
    int SequenceNumber = 0;
    explicit operator bool() const noexcept { return FileAppender != nullptr; }
  };

  // Waits for the given milliseconds (the open retries' back-off).
  using Sleeper = std::function<void(int milliseconds)>;
  // A whole number from minInclusive up to, not including, maxExclusive.
  using RandomDraw = std::function<int(int minInclusive, int maxExclusive)>;

  FileTarget();
  explicit FileTarget(std::string name);
  ~FileTarget() override;

  // ---- Options ------------------------------------------------------------------------------

  // The shared empty layout until set. Also sets the fixed file name (a SimpleLayout's fixed text).
  std::shared_ptr<Layouts::Layout> FileName() const;
  void SetFileName(std::shared_ptr<Layouts::Layout> fileName);
  bool CreateDirs() const;                                   // true
  void SetCreateDirs(bool value);
  bool DeleteOldFileOnStartup() const;                       // false
  void SetDeleteOldFileOnStartup(bool value);
  bool ReplaceFileContentsOnEachWrite() const;               // false
  void SetReplaceFileContentsOnEachWrite(bool value);
  bool KeepFileOpen() const;                                 // true
  void SetKeepFileOpen(bool value);
  // Changes nothing on this platform: an open file can always be deleted or renamed.
  bool EnableFileDelete() const;                             // true
  void SetEnableFileDelete(bool value);
  const LineEndingMode& LineEnding() const;                  // Default ("\n")
  void SetLineEnding(const LineEndingMode& value);
  bool AutoFlush() const;                                    // true
  void SetAutoFlush(bool value);
  int OpenFileCacheSize() const;                             // 5
  void SetOpenFileCacheSize(int value);
  int OpenFileCacheTimeout() const;                          // 0 seconds: off
  void SetOpenFileCacheTimeout(int value);
  int OpenFileFlushTimeout() const;                          // 0 seconds: off
  void SetOpenFileFlushTimeout(int value);
  int BufferSize() const;                                    // 32768 bytes
  void SetBufferSize(int value);
  // UTF-8 without BOM unless WriteBom. Setting a UTF-16 or UTF-32 encoding (code pages 1200, 1201,
  // 12000, 12001) while WriteBom was never set turns WriteBom on, once.
  std::shared_ptr<const Platform::Encoding> Encoding() const;
  void SetEncoding(std::shared_ptr<const Platform::Encoding> value);
  bool DiscardAll() const;                                   // false
  void SetDiscardAll(bool value);
  bool WriteBom() const;                                     // false
  void SetWriteBom(bool value);
  bool ArchiveOldFileOnStartup() const;                      // false
  void SetArchiveOldFileOnStartup(bool value);
  bool WriteHeaderWhenInitialFileNotEmpty() const;           // false
  void SetWriteHeaderWhenInitialFileNotEmpty(bool value);
  // Bytes; 0 is off. A negative value is stored as 0. Discards the chosen archive handler.
  int64_t ArchiveAboveSize() const;
  void SetArchiveAboveSize(int64_t value);
  // Discards the chosen archive handler.
  FileArchivePeriod ArchiveEvery() const;                    // None
  void SetArchiveEvery(FileArchivePeriod value);
  // -1: no limit. Discards the chosen archive handler.
  int MaxArchiveFiles() const;
  void SetMaxArchiveFiles(int value);
  // Days; 0 is off. A negative value is stored as 0. Discards the chosen archive handler.
  int MaxArchiveDays() const;
  void SetMaxArchiveDays(int value);
  bool WriteFooterOnArchivingOnly() const;                   // false
  void SetWriteFooterOnArchivingOnly(bool value);

  // The archive naming options (defined with archiving, FileTargetArchiving.cpp).
  std::optional<std::string> ArchiveDateFormat() const;
  void SetArchiveDateFormat(std::optional<std::string> value);
  // "Sequence" while unset.
  std::string ArchiveNumbering() const;
  void SetArchiveNumbering(std::optional<std::string> value);
  // The format in use (derived from the period and the archive file name when not set).
  std::string ArchiveSuffixFormat() const;
  void SetArchiveSuffixFormat(std::optional<std::string> value);
  // Reads as FileName while nothing was set and the suffix holds a date or no number (a suffix
  // without the number names one archive, so the file is moved there rather than numbered).
  // Discards the chosen archive handler.
  std::shared_ptr<Layouts::Layout> ArchiveFileName() const;
  void SetArchiveFileName(std::shared_ptr<Layouts::Layout> value);

  // ---- Seams for tests ----------------------------------------------------------------------

  // The back-off's wait and random draw (a real sleep and the platform's random source unless set).
  void SetRetrySleeper(Sleeper sleeper);
  void SetRetryRandomDraw(RandomDraw draw);
  // Waits through the sleeper set by SetRetrySleeper (a real sleep unless set): the archive
  // handlers' retries wait here too.
  void RetrySleep(int milliseconds);
  // The factory the monitor timer is taken from (ITimerFactory::Current() when the target is made).
  void SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory);

  // ---- Monitor interval ---------------------------------------------------------------------

  // Seconds between runs of the monitor timer (0: no timer), from c = OpenFileCacheTimeout and
  // f = OpenFileFlushTimeout: when f <= 0, autoFlush or !keepFileOpen: c when c <= 500 or
  // c >= 3600, else 300; otherwise c when 0 < c < f, else f.
  static int OpenFileMonitorTimerInterval(int openFileCacheTimeout, int openFileFlushTimeout, bool autoFlush,
                                          bool keepFileOpen) noexcept;
  int OpenFileMonitorTimerInterval() const;
  // interval x 1000 ms in 64 bits, at most the platform timer's largest due time.
  static int64_t MonitorTimerDueTime(int intervalSeconds) noexcept;

  // ---- Paths --------------------------------------------------------------------------------

  // The full path of a file name: NUL in the last part becomes "_" (a NUL in the folder part is
  // ArgumentException "The path is not of a legal form."), a relative path goes under the base
  // directory, then the layer's full path.
  static std::string CleanFullFilePath(std::string_view filePath);

  // ---- Used by appenders and archive handlers (under the target lock) ----------------------

  // Opens a stream with the retry loop, directory creation, BOM and header rules.
  std::unique_ptr<Platform::Stream> CreateFileStreamWithRetry(IFileAppender& appender, int bufferSize,
                                                              bool initialFileOpen);
  // The footer rendered for a null event + LineEnding, encoded; empty without a footer. Trace
  // "{0}: Write footer" first.
  Platform::Bytes GetFooterLayoutBytes();
  Platform::Bytes GetHeaderLayoutBytes();

  // The open-file cache.
  OpenFileAppender OpenFile(const std::string& fileName, const LogEventInfo& firstLogEvent,
                            std::optional<Platform::DateTime> previousFileLastModified, int sequenceNumber);
  void CloseFile(const std::string& fileName, const OpenFileAppender& openFile);
  void CloseFileWithFooter(const std::string& fileName, const OpenFileAppender& openFile, bool archiving);
  void CloseOpenFileBeforeArchiveCleanup(const std::string& filePath);
  // Number of open files (tests).
  size_t OpenFileCount() const;
  bool HasMonitorTimer() const;

  // ---- Archiving (FileTargetArchiving.cpp) --------------------------------------------------

  // The roll step: while archiving is due and the handler gives a new number, close and reopen.
  OpenFileAppender RollArchiveFile(OpenFileAppender openFile, const std::string& fileName,
                                   const LogEventInfo& firstLogEvent, bool wasOpen);
  bool MustArchiveBySize(IFileAppender& appender);
  bool MustArchiveEveryTimePeriod(IFileAppender& appender, const LogEventInfo& firstLogEvent);
  static Platform::DateTime CalculateNextArchiveEventTime(FileArchivePeriod period, Platform::DateTime time);
  std::string BuildFullFilePath(const std::string& fileName, int sequenceNumber,
                                std::optional<Platform::DateTime> archiveDate);
  std::shared_ptr<IFileArchiveHandler> CreateFileArchiveHandler();
  // Whether an archive file name exists (ArchiveFileName set, or FileName under a suffix with a
  // date or without the number).
  bool HasArchiveFileName() const;
  // The sequence number a first open continues from (the highest numbered file found).
  virtual int RollToInitialSequenceNumber(const std::string& filePath);
  // While a roll runs, whether a status is of the file that the roll closed (true outside a roll,
  // or when that file was not found), and whether path still names that file (false when nothing
  // is there). Another writer may have rolled the file meanwhile and started a new one under its
  // name: a handler deletes or moves the name only while it names the file rolled.
  bool IsRolledFile(const Platform::FileStatus& status) const;
  bool NamesRolledFile(const std::string& path) const;
  // The files of directory that match wildcard (Platform::FileSystemAccess::ListFiles). In a roll
  // of a numbered log, the folder as the look for the newest number read it serves the clean-up
  // that follows, once: such a roll reads the folder once.
  std::vector<std::string> ListArchiveFiles(const std::string& directory, std::string_view wildcard);

  // The chosen archive handler, created (CreateFileArchiveHandler) on first need.
  IFileArchiveHandler& FileArchiveHandler();

 protected:
  // Renders Layout for the event into builder.
  virtual void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder);
  // The stream a file is written through: the target's append stream (create mode under
  // ReplaceFileContentsOnEachWrite). bufferSize 0 or 1: unbuffered.
  virtual std::unique_ptr<Platform::Stream> CreateFileStream(const std::string& filePath, int bufferSize);

  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const LogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;

  // Forgets the chosen archive handler (an archive option changed).
  void ResetFileArchiveHandler();
  // Raises InkwellConfigurationException when archiving is on and an archive would take the file's
  // own name (no ArchiveFileName and a suffix that adds nothing): no size limit could hold.
  void CheckArchiveSuffix() const;

 private:
  struct Impl;

  // The monitor timer's run (under the lock), then its re-arming.
  void OpenFileMonitorTimer();
  // The fixed file name, or FileName rendered for the event (the same string while unchanged).
  const std::string& GetFileNameFromLayout(const LogEventInfo& logEvent);
  // The event's text + LineEnding, encoded at the end of stream.
  void AppendEventBytes(const LogEventInfo& logEvent, Platform::MemoryStream& stream);
  // completed: how many events (from the first) had their continuation called.
  void WriteLogEventsToFile(const std::string& fileName, const std::vector<AsyncLogEventInfo>& events,
                            size_t& completed);
  void WriteBytesToFile(const std::string& fileName, const LogEventInfo& firstLogEvent, std::span<const uint8_t> bytes);
  // The two steps of WriteBytesToFile: the file of fileName (from the cache, else opened), rolled
  // when archiving is due for the event; then the write to it. A failure of either closes the file.
  OpenFileAppender OpenFileToWrite(const std::string& fileName, const LogEventInfo& firstLogEvent);
  void WriteToOpenFile(const std::string& fileName, const OpenFileAppender& openFile, std::span<const uint8_t> bytes);
  void CloseAfterFailure(const std::string& fileName, const OpenFileAppender& openFile);
  std::unique_ptr<Platform::Stream> CreateFileStreamWithDirectory(const std::string& filePath, int bufferSize,
                                                                  bool initialFileOpen);
  std::unique_ptr<Platform::Stream> OpenNewFileStream(const std::string& filePath, int bufferSize, bool initialFileOpen);
  Platform::Bytes GetLayoutBytes(const std::shared_ptr<Layouts::Layout>& layout);
  std::shared_ptr<IFileAppender> CreateFileAppender(const std::string& fullPath);
  void PruneOpenFileCache();
  // Opens the file a roll is about to close (read-only, unlocked) and keeps it in rolledFile_.
  void HoldRolledFile(const std::string& filePath);
  // Opens the file of sequenceNumber as it stands, without the archive handler: a file that another
  // writer's roll made.
  OpenFileAppender OpenFileAt(const std::string& fileName, int sequenceNumber);
  // Makes the appender of fullPath the cache entry of fileName (disposing the one it replaces).
  OpenFileAppender CacheOpenFile(const std::string& fileName, const std::string& fullPath, int sequenceNumber);
  // The number of the newest file of a numbered log: the highest number that the folder holds of
  // the file name's own names, not below sequenceNumber (nor when the folder cannot be read).
  // Without a clean-up the folder is read only when the file after sequenceNumber exists.
  int NewestSequenceNumber(const std::string& fileName, int sequenceNumber);
  // The names in the folder of filePath that the target gives it and its numbered files (with
  // keepListing the folder's files are kept for the roll's clean-up, ListArchiveFiles), and the
  // highest number among them (0: none).
  std::vector<std::string> NumberedFileNames(const std::string& filePath, bool keepListing = false);
  int HighestSequenceNumber(const std::string& filePath, const std::vector<std::string>& names);

  // A turn at a log's folder, taken for the archive handler's work at an open and for a roll, and
  // let go when the object goes. Processes writing logs in one folder take turns there: an exclusive
  // flock on the folder, held while one of them checks, deletes, moves or makes a log's files, so no
  // other sees a file half rolled (closed by its writer and not yet gone, or made and not yet
  // locked). Nothing is added to the folder. Where the folder cannot be locked (no locks on its file
  // system, no right to read it), or another writer keeps the lock longer than 2 s, the work goes
  // on without a turn. A thread takes one turn at a time: what it does inside one (the open that
  // ends a roll, a write that a handler of the internal log makes to another log) works in that
  // turn, or without one where that turn went on without.
  class FolderTurn {
   public:
    FolderTurn(const FileTarget& target, const std::string& filePath);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

   private:
    bool outermost_ = false;       // whether this object is the thread's turn, not one inside it
    Platform::FileHandle folder_;  // closing it lets the lock go
  };

  std::unique_ptr<Impl> impl_;

  // ---- Archive naming state (read and written by FileTargetArchiving.cpp, under the lock) ----
  std::optional<std::string> archiveSuffixFormat_;
  bool archiveSuffixHasDate_ = false;
  bool archiveSuffixHasNumber_ = true;
  std::optional<std::string> archiveDateFormat_;
  std::optional<std::string> archiveNumbering_;
  std::shared_ptr<Layouts::Layout> archiveFileName_;
  std::shared_ptr<IFileArchiveHandler> fileArchiveHandler_;
  // The file the roll in progress closed (RollArchiveFile), held open read-only and unlocked until
  // the roll is over: while it is open its device and inode cannot pass to a new file.
  struct RolledFile {
    Platform::FileHandle file;
    Platform::FileStatus status;
  };
  std::optional<RolledFile> rolledFile_;
  // The files of a folder as the roll in progress listed them, for its clean-up (ListArchiveFiles).
  struct FolderListing {
    std::string directory;
    std::vector<std::string> names;
  };
  std::optional<FolderListing> rollListing_;

};

// The type-registry description of FileTarget ("Inkwell.Targets.FileTarget", target name "File") and
// of FileArchivePeriod. Called by Internal::RegisterLibrary.
void DescribeFileTarget(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets
