// A small program for the exit test: sets the shared log factory up, logs and ends (returns from
// main, or calls exit), so the library's exit handler must flush and close what it set up.
//
// Usage: logging_shutdown_child <output file>
//            [hang | replaced | replaced-now | wrappers | exit-in-scope | held-stuck | busy-async [queue limit]]
//        logging_shutdown_child <file name> archive <max archive files> <ready file> <release file>
//            [<file name>...]
//        logging_shutdown_child <file name> shared-roll <max archive files> <milliseconds> <result file>
//            [pause=<milliseconds>] [start=<start file>] [minute] [suffix=<archive suffix format>]
//            [keepFileOpen=false] [stamps] [pairs]
//   (none)    a target that holds its lines until flushed (testing/HeldLinesTarget.h), two lines.
//   hang      the same target never completes a flush; the program must still end.
//   replaced  a file target writes one line to <output file>, then the configuration is replaced by
//             one with an asynchronous wrapper around a file target writing <output file>.2, and
//             three lines stay queued in the wrapper until the exit: that file is opened only then.
//   replaced-now  the same with the wrapper's default timing: the lines are written soon after
//             they are queued, or by the exit handler when the program ends first.
//   wrappers  a file target writes one line to <output file>, then an XML configuration replaces
//             it: every kind of wrapper and group, each behind a wrapper that keeps the events queued
//             until the exit, in front of a file target of its own (<output file>.<target name>).
//   exit-in-scope  the main thread, named, renders a variable and logs in a scope with a property,
//             and calls exit() inside it: the exit handler runs after the thread's thread-local
//             objects are gone. A file target writes <output file> at once and a footer at the
//             exit; another, behind a queueing wrapper, writes <output file>.queued at the exit.
//   held-stuck  a factory of its own: a file target writing <output file> behind a wrapper that
//             keeps two lines queued, and a target that a thread is stuck writing into (its lock
//             stays taken). The factory's last owner is a library hold, let go before main returns.
//   archive   a file target per file name (a layout) keeping <max archive files> archives writes
//             "<process id>|first", then the program makes <ready file> and waits for <release
//             file> (at most 30 seconds) before it writes "<process id>|second" and ends.
//   shared-roll  with throwExceptions on, a file target writing <file name> (a fixed name, which
//             other runs write at the same time) that rolls above 20,000 bytes keeping <max archive
//             files> archives writes lines ("<ticks>|<process id>|<line number> xxx...") for
//             <milliseconds>, one each <pause> milliseconds (none: at once); then <result file> holds
//             "<lines> <failed writes> <largest size of the file seen after a write> <deletions of the
//             file> <of them, files under 19,999 bytes or replaced before the deletion> <first line
//             stamped in the last minute>", and on a second line, with stamps, each line's stamp in
//             ticks. With start=<start file>, once set up the program makes <start file>.<process
//             id>, waits (at most 30 seconds) for <start file> and then writes: runs given one start
//             file begin together. The file holds "<shift> [<scale> <anchor>]" for the program's
//             clock: UTC moved by <shift> milliseconds and, from <anchor> (milliseconds since 1970)
//             on, running <scale> times as fast (the file system's times too), so those runs can see
//             a minute end at one moment, or several within seconds. With minute the file rolls every
//             minute instead, and its lines are "<yyyyMMddHHmm>|<process id>|<line number>". With
//             suffix= the old file is moved to the archive name that suffix gives; with
//             keepFileOpen=false the file is opened for each line; with pairs it writes two lines at
//             once each time.
//   busy-async  three asynchronous wrappers (Block, queue limit 100,000 unless given) in front of file
//             targets writing <output file>.a, .b and .c; eight threads log numbered lines
//             ("<thread> <n>") through all three for a while and go on logging while the program
//             ends. Before main returns, the last line each thread had finished logging goes to
//             <output file>.before ("<thread> <n>" lines); after the exit handlers, <output file>.exit
//             holds the milliseconds from main's return to the start of the configuration's close
//             and from there to the end of the exit handlers ("-1 -1" when it was not closed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/LogManager.h"
#include "logging/ScopeContext.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/time/TimeSource.h"
#include "platform/DateTime.h"
#include "platform/Thread.h"
#include "platform/TimeSpan.h"
#include "testing/FailingFileSystem.h"
#include "testing/HeldLinesTarget.h"
#include "testing/InternalLogCapture.h"
#include "testing/ProbeTarget.h"

namespace {

using Inkwell::LogLevel;
using Inkwell::LogManager;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::FileTarget;
using Inkwell::Targets::Wrappers::AsyncTargetWrapper;

std::shared_ptr<FileTarget> MakeFileTarget(const std::string& name, const std::string& path) {
  auto target = std::make_shared<FileTarget>(name);
  target->SetFileName(Layout::FromString(path));
  target->SetLayout(Layout::FromString("${level}|${logger}|${message}"));
  return target;
}

std::shared_ptr<LoggingConfiguration> ConfigurationWith(std::shared_ptr<Inkwell::Targets::Target> target) {
  auto configuration = std::make_shared<LoggingConfiguration>();
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, std::move(target), "*");
  return configuration;
}

void LogThenReplaceWithAsyncWrapper(const std::string& path, bool holdUntilExit) {
  const auto logger = LogManager::GetLogger("Child");
  LogManager::SetConfiguration(ConfigurationWith(MakeFileTarget("first", path)));
  logger->Info("before");
  auto wrapper = std::make_shared<AsyncTargetWrapper>(MakeFileTarget("second", path + ".2"));
  // A polling period far beyond the program's run: the lines stay queued until the exit.
  if (holdUntilExit) wrapper->SetTimeToSleepBetweenBatches(600000);
  LogManager::SetConfiguration(ConfigurationWith(wrapper));
  for (const char* text : {"one", "two", "three"}) logger->Info(text);
}

// A file target named `name` writing <path>.<name>.
std::string FileTargetXml(const std::string& path, const std::string& name) {
  return "<target type='File' name='" + name + "' fileName='" + path + "." + name +
         "' layout='${level:uppercase=true}|${logger}|${message}|${var:tag}'/>";
}

void SetXmlConfiguration(const std::string& xml) {
  const auto factory = LogManager::LogFactory();
  factory->SetConfiguration(std::make_shared<Inkwell::Config::XmlLoggingConfiguration>(xml, std::nullopt, factory.get()));
}

// `inner` behind an asynchronous wrapper that writes only when flushed.
std::string Queued(const std::string& name, const std::string& inner) {
  return "<target type='AsyncWrapper' name='" + name + "' timeToSleepBetweenBatches='600000'>" + inner + "</target>";
}

void LogThroughEveryWrapper(const std::string& path) {
  const auto logger = LogManager::GetLogger("Child");
  LogManager::SetConfiguration(ConfigurationWith(MakeFileTarget("first", path)));
  logger->Info("before");
  const auto file = [&](const std::string& name) { return FileTargetXml(path, name); };
  const std::string xml =
      "<inkwell><variable name='tag' value='v'/><targets>" + Queued("async", file("async.file")) +
      "<target type='BufferingWrapper' name='buffering' bufferSize='100'>" + file("buffering.file") + "</target>" +
      Queued("autoflush", "<target type='AutoFlushWrapper'>" + file("autoflush.file") + "</target>") +
      Queued("retrying", "<target type='RetryingWrapper' retryCount='2'>" + file("retrying.file") + "</target>") +
      Queued("repeating", "<target type='RepeatingWrapper' repeatCount='2'>" + file("repeating.file") + "</target>") +
      Queued("limiting", "<target type='LimitingWrapper' messageLimit='2'>" + file("limiting.file") + "</target>") +
      Queued("filtering", "<target type='FilteringWrapper' condition=\"level &gt;= LogLevel.Warn\">" +
                              file("filtering.file") + "</target>") +
      Queued("postfiltering", "<target type='PostFilteringWrapper' defaultFilter=\"level &gt;= LogLevel.Warn\">" +
                                  file("postfiltering.file") + "</target>") +
      Queued("groupby", "<target type='GroupByWrapper' key='${level}'>" + file("groupby.file") + "</target>") +
      Queued("split", "<target type='SplitGroup'>" + file("split.a") + file("split.b") + "</target>") +
      Queued("fallback", "<target type='FallbackGroup'>" + file("fallback.file") + "</target>") +
      Queued("roundrobin", "<target type='RoundRobinGroup'>" + file("roundrobin.file") + "</target>") +
      Queued("randomize", "<target type='RandomizeGroup'>" + file("randomize.file") + "</target>") +
      "</targets><rules><logger name='*' minlevel='Debug' writeTo='async,buffering,autoflush,retrying,"
      "repeating,limiting,filtering,postfiltering,groupby,split,fallback,roundrobin,randomize'/></rules></inkwell>";
  SetXmlConfiguration(xml);
  logger->Info("one");
  logger->WriteToTargets(LogLevel::Warn, "two");
  logger->Error("three");
}

[[noreturn]] void ExitInsideAScope(const std::string& path) {
  Platform::Thread::SetCurrentName("the main thread of the exit test");
  const auto logger = LogManager::GetLogger("Child");
  const std::string layout = "${threadname}|${scopeproperty:item}|${var:tag}|${message}";
  const std::string xml =
      "<inkwell><variable name='tag' value='v'/><targets>"
      "<target type='File' name='direct' fileName='" + path + "' layout='" + layout +
      "' footer='${threadname}|${scopeproperty:item}|${var:tag}|closed'/>" +
      Queued("queued", "<target type='File' fileName='" + path + ".queued' layout='" + layout + "'/>") +
      "</targets><rules><logger name='*' minlevel='Debug' writeTo='direct,queued'/></rules></inkwell>";
  SetXmlConfiguration(xml);
  const auto scope = Inkwell::ScopeContext::PushProperty("item", "x");
  logger->Info("one");
  logger->Info("two");
  std::exit(0);
}

void LetGoOfALibraryHeldFactoryWithAStuckTarget(const std::string& path) {
  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto queue = std::make_shared<AsyncTargetWrapper>(MakeFileTarget("file", path));
  queue->SetName("queue");
  queue->SetTimeToSleepBetweenBatches(600000);  // the lines stay queued until flushed or closed
  auto stuck = std::make_shared<TestSupport::ProbeTarget>("stuck");
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, queue, "*");
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, stuck, "Stuck");
  factory->SetConfiguration(configuration);
  configuration.reset();
  {
    const auto logger = factory->GetLogger("Child");
    logger->Info("one");
    logger->Info("two");
  }
  stuck->BlockIn(TestSupport::ProbeTarget::Operation::Write, std::make_shared<std::latch>(1));  // never released
  std::thread([stuck] {
    stuck->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(
        std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "Stuck", "stuck"), nullptr));
  }).detach();
  stuck->WaitUntilBlocked();
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  std::shared_ptr<Inkwell::LogFactory> hold = Inkwell::LogFactory::HoldForLibrary(std::move(factory));
  hold.reset();  // the last owner
  // Gives the close of the configuration left behind (which waits for the stuck target) time to
  // start before the program ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!log.Contains("Closing ProbeTarget(Name=stuck)") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void LogAroundARelease(const std::vector<std::string>& fileNames, int maxArchiveFiles, const std::string& ready,
                       const std::string& release) {
  auto configuration = std::make_shared<LoggingConfiguration>();
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    auto target = MakeFileTarget("file" + std::to_string(i), fileNames[i]);
    target->SetLayout(Layout::FromString("${processid}|${message}"));
    target->SetMaxArchiveFiles(maxArchiveFiles);
    configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
  }
  LogManager::SetConfiguration(configuration);
  const auto logger = LogManager::GetLogger("Child");
  logger->Info("first");
  std::ofstream(ready) << "open\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(release) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  logger->Info("second");
}

constexpr int64_t kSharedLogCap = 20000;

// UTC moved by a fixed shift and, from an anchor on, running `scale` times as fast, for the
// source's own times and for the file system's, so that runs given one clock see a period end at
// the same moment, and the files' birth times on that clock. A clock that runs faster takes the
// file system's times a tick of the file system's clock later (that clock is up to a tick behind),
// so that a file made after a moment never reads as made before it, however fast the clock runs.
class ShiftedUtcTimeSource final : public Inkwell::Time::TimeSource {
 public:
  ShiftedUtcTimeSource(int64_t shiftMilliseconds, int64_t scale, int64_t anchorMilliseconds)
      : shift_(shiftMilliseconds * Platform::TimeSpan::TicksPerMillisecond),
        scale_(scale),
        anchor_(Platform::DateTime::UnixEpochTicks + anchorMilliseconds * Platform::TimeSpan::TicksPerMillisecond) {
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    if (scale_ != 1) fileSystemTick_ = (tick.tv_sec * 1000000000 + tick.tv_nsec) / 100;
  }
  Platform::DateTime Time() const override { return Moved(Platform::DateTime::UtcNow().Ticks()); }
  Platform::DateTime FromSystemTime(Platform::DateTime systemTime) const override {
    return Moved(systemTime.ToUniversalTime().Ticks() + fileSystemTick_);
  }

 private:
  Platform::DateTime Moved(int64_t utcTicks) const {
    return Platform::DateTime(anchor_ + (utcTicks - anchor_) * scale_ + shift_, Platform::DateTimeKind::Utc);
  }

  int64_t shift_;
  int64_t scale_;
  int64_t anchor_;
  int64_t fileSystemTick_ = 0;
};

// Counts the deletions of one file name and which of them took a file under the size limit. Just
// before each deletion the file the name names is opened and its size read; once the deletion is
// over, that file having no name left shows it was the one deleted. One that still has a name
// shows that another file took the name in between, and that one went (counted as under the limit).
class DeletionRecorder {
 public:
  DeletionRecorder(const std::string& path, int64_t limit) : path_(path), limit_(limit) {
    TestSupport::FileFault fault;
    fault.call = TestSupport::FileCall::Unlink;
    fault.path = path;
    fault.times = std::numeric_limits<int>::max();
    fault.before = [this] { BeforeDeletion(); };
    files_.Inject(std::move(fault));
  }
  ~DeletionRecorder() { Settle(0); }

  int64_t Deleted() {
    Settle(0);
    return deleted_;
  }
  int64_t UnderTheLimit() {
    Settle(0);
    return underTheLimit_;
  }

 private:
  struct Seen {
    int descriptor;
    int64_t size;
  };

  void BeforeDeletion() {
    std::lock_guard lock(mutex_);
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat info {};
    ::fstat(descriptor, &info);
    seen_.push_back({descriptor, static_cast<int64_t>(info.st_size)});
    // The deletion before this one is over.
    SettleLocked(1);
  }

  void Settle(std::size_t keep) {
    std::lock_guard lock(mutex_);
    SettleLocked(keep);
  }

  void SettleLocked(std::size_t keep) {
    while (seen_.size() > keep) {
      const Seen seen = seen_.front();
      seen_.pop_front();
      struct stat info {};
      ::fstat(seen.descriptor, &info);
      ::close(seen.descriptor);
      ++deleted_;
      if (info.st_nlink != 0 || seen.size + 1 < limit_) ++underTheLimit_;
    }
  }

  TestSupport::FailingFileSystem files_;
  std::string path_;
  int64_t limit_;
  std::mutex mutex_;
  std::deque<Seen> seen_;
  int64_t deleted_ = 0;
  int64_t underTheLimit_ = 0;
};

struct SharedRollOptions {
  int pauseMilliseconds = 0;
  std::optional<std::string> start;  // begin when this file is there, with the clock it gives
  bool minute = false;                // roll every minute instead of by size
  std::optional<std::string> suffix;
  bool keepFileOpen = true;
  bool stamps = false;  // the result file's second line: each line's stamp (ticks)
  bool pairs = false;   // two lines at once each time
};

void WriteBesideOtherRuns(const std::string& path, int maxArchiveFiles, int milliseconds, const std::string& result,
                          const SharedRollOptions& options) {
  auto target = MakeFileTarget("shared", path);
  if (options.minute) {
    target->SetLayout(Layout::FromString("${date:format=yyyyMMddHHmm}|${processid}|${message}"));
    target->SetArchiveEvery(Inkwell::Targets::FileArchivePeriod::Minute);
  } else {
    target->SetLayout(Layout::FromString("${ticks}|${processid}|${message}"));
    target->SetArchiveAboveSize(kSharedLogCap);
  }
  if (options.suffix) target->SetArchiveSuffixFormat(*options.suffix);
  target->SetKeepFileOpen(options.keepFileOpen);
  target->SetMaxArchiveFiles(maxArchiveFiles);
  DeletionRecorder deletions(path, kSharedLogCap);
  LogManager::SetThrowExceptions(true);
  LogManager::SetConfiguration(ConfigurationWith(target));
  const auto logger = LogManager::GetLogger("Child");
  if (options.start) {
    const std::string& start = *options.start;
    std::ofstream(start + "." + std::to_string(::getpid())) << "set up\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(start) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int64_t shift = 0;
    int64_t scale = 1;
    int64_t anchor = 0;
    std::ifstream(start) >> shift >> scale >> anchor;
    Inkwell::Time::TimeSource::SetCurrent(std::make_shared<ShiftedUtcTimeSource>(shift, scale, anchor));
  }
  const std::string text = options.minute ? std::string() : " " + std::string(60, 'x');
  int64_t lines = 0;
  int64_t failed = 0;
  int64_t firstOfLastMinute = 0;
  int64_t lastMinute = -1;
  std::uintmax_t largest = 0;
  std::string stamps;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    auto event = std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "Child", std::to_string(++lines) + text);
    const int64_t minute = event->TimeStamp().Ticks() / Platform::TimeSpan::TicksPerMinute;
    if (minute != lastMinute) {
      lastMinute = minute;
      firstOfLastMinute = lines;
    }
    if (options.stamps) stamps += std::to_string(event->TimeStamp().Ticks()) + ' ';
    try {
      logger->WriteToTargets(event);
    } catch (const std::exception&) {
      ++failed;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) largest = std::max(largest, size);
    if (options.pauseMilliseconds > 0 && (!options.pairs || lines % 2 == 0)) {
      std::this_thread::sleep_until(
          std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pauseMilliseconds)));
    }
  }
  LogManager::SetConfiguration(nullptr);
  std::ofstream(result) << lines << ' ' << failed << ' ' << largest << ' ' << deletions.Deleted() << ' '
                        << deletions.UnderTheLimit() << ' ' << firstOfLastMinute << '\n'
                        << stamps << '\n';
}

// What the logging threads of busy-async and its exit clock share; never destroyed, since the
// threads log on while the program ends.
struct BusyExit {
  static constexpr int kThreads = 8;
  std::atomic<int64_t> logged[kThreads] = {};  // the last line each thread finished logging
  std::atomic<int64_t> exitStart{0};           // steady clock ticks: main returned
  std::atomic<int64_t> closeStart{0};          // the close of the configuration began (0: never)
  std::string timeFile;
};
BusyExit* gBusyExit = nullptr;

int64_t Ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

int64_t MillisecondsBetween(int64_t from, int64_t to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration(to - from)).count();
}

// The first target of the configuration: the first one closed, so its close tells when the
// configuration's close began.
class CloseClock final : public Inkwell::Targets::Target {
 protected:
  void CloseTarget() override {
    int64_t none = 0;
    gBusyExit->closeStart.compare_exchange_strong(none, Ticks());
  }
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override { logEvent.Continuation()(nullptr); }
  using Inkwell::Targets::Target::Write;
};

// Registered before the first factory, so it runs after the library's exit handler.
void RecordExitTime() {
  const int64_t end = Ticks();
  const int64_t start = gBusyExit->exitStart.load();
  const int64_t closeStart = gBusyExit->closeStart.load();
  if (std::FILE* file = std::fopen(gBusyExit->timeFile.c_str(), "w")) {
    std::fprintf(file, "%lld %lld\n", static_cast<long long>(closeStart == 0 ? -1 : MillisecondsBetween(start, closeStart)),
                 static_cast<long long>(closeStart == 0 ? -1 : MillisecondsBetween(closeStart, end)));
    std::fclose(file);
  }
}

void LogFromBusyThreadsThroughTheExit(const std::string& path, int32_t queueLimit) {
  gBusyExit = new BusyExit();
  gBusyExit->timeFile = path + ".exit";
  std::atexit(RecordExitTime);
  auto configuration = std::make_shared<LoggingConfiguration>();
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, std::make_shared<CloseClock>(), "CloseClock");
  for (const char* name : {"a", "b", "c"}) {
    auto file = MakeFileTarget(std::string("file.") + name, path + "." + name);
    file->SetLayout(Layout::FromString("${message}"));
    auto wrapper = std::make_shared<AsyncTargetWrapper>(
        file, queueLimit, Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction::Block);
    wrapper->SetName(name);
    configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, wrapper, "Child");
  }
  LogManager::SetConfiguration(configuration);
  const auto logger = LogManager::GetLogger("Child");
  for (int thread = 0; thread < BusyExit::kThreads; ++thread) {
    std::thread([logger, thread] {
      const std::string prefix = std::to_string(thread) + " ";
      for (int64_t line = 1;; ++line) {
        logger->Info(prefix + std::to_string(line));
        gBusyExit->logged[thread].store(line);
      }
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream before(path + ".before");
  for (int thread = 0; thread < BusyExit::kThreads; ++thread) {
    before << thread << ' ' << gBusyExit->logged[thread].load() << '\n';
  }
  before.close();
  gBusyExit->exitStart.store(Ticks());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "replaced" || mode == "replaced-now") {
    LogThenReplaceWithAsyncWrapper(argv[1], mode == "replaced");
    return 0;
  }
  if (mode == "wrappers") {
    LogThroughEveryWrapper(argv[1]);
    return 0;
  }
  if (mode == "exit-in-scope") ExitInsideAScope(argv[1]);
  if (mode == "archive" && argc >= 6) {
    std::vector<std::string> fileNames = {argv[1]};
    fileNames.insert(fileNames.end(), argv + 6, argv + argc);
    LogAroundARelease(fileNames, std::atoi(argv[3]), argv[4], argv[5]);
    return 0;
  }
  if (mode == "shared-roll" && argc >= 6) {
    SharedRollOptions options;
    for (int i = 6; i < argc; ++i) {
      const std::string option = argv[i];
      const std::size_t equals = option.find('=');
      const std::string name = option.substr(0, equals);
      const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
      if (name == "pause") {
        options.pauseMilliseconds = std::atoi(value.c_str());
      } else if (name == "start") {
        options.start = value;
      } else if (name == "minute") {
        options.minute = true;
      } else if (name == "suffix") {
        options.suffix = value;
      } else if (name == "keepFileOpen") {
        options.keepFileOpen = value != "false";
      } else if (name == "stamps") {
        options.stamps = true;
      } else if (name == "pairs") {
        options.pairs = true;
      } else {
        return 2;
      }
    }
    WriteBesideOtherRuns(argv[1], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], options);
    return 0;
  }
  if (mode == "busy-async") {
    LogFromBusyThreadsThroughTheExit(argv[1], argc > 3 ? std::atoi(argv[3]) : 100000);
    return 0;
  }
  if (mode == "held-stuck") {
    LetGoOfALibraryHeldFactoryWithAStuckTarget(argv[1]);
    return 0;
  }
  TestSupport::ConfigureHeldLinesLogging(argv[1], mode == "hang");
  const auto logger = Inkwell::LogManager::GetLogger("Child");
  logger->Info("first");
  logger->Error("second");
  return 0;
}
