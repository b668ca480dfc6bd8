// Throughput of the file target against spdlog's file sinks, both in one process and one run.
//
// Both writers produce the same bytes: the line "yyyy-MM-dd HH:mm:ss.ffff|LEVEL|Quillon.MyLog|text\n"
// (ours: the default layout; spdlog: the pattern below with two custom flags), one write(2) per event
// (ours: AutoFlush; spdlog: flush_on(trace)), no fsync, to a file in the same folder deleted before
// each half and kept open. The benchmark checks this itself from /proc/self/io and the file sizes and
// prints "SEMANTICS MISMATCH" (exit status 1) when the halves differ.
//
// N events per half, one warm-up round, seven rounds in ABBA order; per round the ratio of our events
// per second to spdlog's. Variants: (a) one thread through a logger, its rule and the file target;
// (b) the same from four threads; (c) /dev/null as the file on both sides; (d) archiving at 1 MiB with
// three archives against spdlog's rotating sink (informative: the archive semantics differ). The fstat
// the exclusive appender makes before each write is timed alone at the end.
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"

namespace {

constexpr int kEvents = 100000;
constexpr int kRounds = 7;

struct IoCounters {
  long long writeCalls = 0;
  long long bytesWritten = 0;
};

IoCounters ReadIo() {
  IoCounters counters;
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") counters.writeCalls = value;
    if (key == "wchar:") counters.bytesWritten = value;
  }
  return counters;
}

// The message of event i, built the same way for both writers.
std::string MessageText(int i) {
  std::string text = "Converted message number ";
  text += std::to_string(i);
  text += " of the mailbox";
  return text;
}

// One writer under test: Open before the timed loop, Log per event, Close after it.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Open(const std::string& path) = 0;
  virtual void Log(const std::string& text) = 0;
  virtual void Close() = 0;
};

// Four fraction digits, truncated (the default layout's ".ffff").
class FractionFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& dest) override {
    const auto sinceEpoch = message.time.time_since_epoch();
    const auto tenths = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() / 100 % 10000;
    long long rest = tenths < 0 ? tenths + 10000 : tenths;
    char digits[4];
    for (int i = 3; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    dest.append(digits, digits + 4);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FractionFlag>(); }
};

// The level name in upper case ("INFO").
class UpperLevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& dest) override {
    static constexpr const char* kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
    const char* name = kNames[static_cast<int>(message.level)];
    dest.append(name, name + std::char_traits<char>::length(name));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

class SpdlogWriter : public Writer {
 public:
  explicit SpdlogWriter(bool rotating) : rotating_(rotating) {}
  void Open(const std::string& path) override {
    spdlog::sink_ptr sink;
    if (rotating_)
      sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, 1024 * 1024, 3);
    else
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path);
    logger_ = std::make_shared<spdlog::logger>("Quillon.MyLog", sink);
    auto formatter = std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S.%&|%*|%n|%v",
                                                                spdlog::pattern_time_type::local, "\n");
    formatter->add_flag<FractionFlag>('&');
    formatter->add_flag<UpperLevelFlag>('*');
    formatter->set_pattern("%Y-%m-%d %H:%M:%S.%&|%*|%n|%v");
    logger_->set_formatter(std::move(formatter));
    logger_->set_level(spdlog::level::trace);
    logger_->flush_on(spdlog::level::trace);
  }
  void Log(const std::string& text) override { logger_->info(text); }
  void Close() override { logger_.reset(); }

 private:
  bool rotating_;
  std::shared_ptr<spdlog::logger> logger_;
};

// Ours: the program's road, a logger of a log factory through the configuration's one rule (Debug to
// Fatal, every logger) to a file target with the default layout, kept open, one write per event.
class OurWriter : public Writer {
 public:
  explicit OurWriter(bool archiving) : archiving_(archiving) {}
  void Open(const std::string& path) override {
    factory_ = std::make_shared<Inkwell::LogFactory>();
    auto target = std::make_shared<Inkwell::Targets::FileTarget>("logfile");
    target->SetFileName(Inkwell::Layouts::Layout::FromString(path));
    target->SetKeepFileOpen(true);
    target->SetAutoFlush(true);
    if (archiving_) {
      target->SetArchiveAboveSize(1024 * 1024);
      target->SetMaxArchiveFiles(3);
    }
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory_.get());
    configuration->AddRule(Inkwell::LogLevel::Debug, Inkwell::LogLevel::Fatal, target, "*", false);
    factory_->SetConfiguration(configuration);
    logger_ = factory_->GetLogger("Quillon.MyLog");
  }
  void Log(const std::string& text) override { logger_->Info(text); }
  void Close() override {
    logger_.reset();
    factory_->Dispose();
    factory_.reset();
  }

 private:
  bool archiving_;
  std::shared_ptr<Inkwell::LogFactory> factory_;
  std::shared_ptr<Inkwell::Logger> logger_;
};

struct HalfResult {
  double seconds = 0;
  IoCounters io;
  long long fileBytes = 0;
  std::string firstLine;
};

long long SizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

HalfResult RunHalf(Writer& writer, const std::string& path, int threads) {
  if (path != "/dev/null") std::filesystem::remove(path);
  writer.Open(path);
  const IoCounters before = ReadIo();
  const auto start = std::chrono::steady_clock::now();
  if (threads == 1) {
    for (int i = 0; i < kEvents; ++i) writer.Log(MessageText(i));
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (int i = t; i < kEvents; i += threads) writer.Log(MessageText(i));
      });
    for (std::thread& thread : pool) thread.join();
  }
  const auto stop = std::chrono::steady_clock::now();
  const IoCounters after = ReadIo();
  writer.Close();
  HalfResult result;
  result.seconds = std::chrono::duration<double>(stop - start).count();
  result.io = {after.writeCalls - before.writeCalls, after.bytesWritten - before.bytesWritten};
  result.fileBytes = path == "/dev/null" ? 0 : SizeOf(path);
  if (path != "/dev/null") {
    std::ifstream file(path);
    std::getline(file, result.firstLine);
  }
  return result;
}

// The line with its digits masked: the time and the event number may differ between the halves.
std::string Masked(std::string line) {
  for (char& c : line)
    if (c >= '0' && c <= '9') c = '#';
  return line;
}

struct Variant {
  const char* name;
  int threads;
  bool devNull;
  bool archiving;
};

struct Figures {
  std::vector<double> ratios;
  std::vector<double> oursMicros;
  std::vector<double> spdlogMicros;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool Mismatch(const char* variant, const char* what, long long ours, long long theirs) {
  std::printf("SEMANTICS MISMATCH in %s: %s ours %lld, spdlog %lld\n", variant, what, ours, theirs);
  return true;
}

// Checks one round's halves; returns false (after printing why) when they did not do the same work.
bool SameWork(const Variant& variant, const HalfResult& ours, const HalfResult& theirs) {
  constexpr long long kSetUpCalls = 8;
  bool mismatch = false;
  if (!variant.archiving) {
    for (const auto* half : {&ours, &theirs}) {
      const long long calls = half->io.writeCalls;
      // From several threads spdlog's sink may write several lines with one flush: it takes its lock
      // again for the flush, after the other threads' lines went into the buffer (at most one each,
      // as each of them flushes before its next line). Fewer calls there, at least N / threads.
      const long long fewest = half == &theirs && variant.threads > 1 ? kEvents / variant.threads : kEvents;
      if (calls < fewest || calls > kEvents + kSetUpCalls)
        mismatch = Mismatch(variant.name, half == &ours ? "write calls (ours)" : "write calls (spdlog)", ours.io.writeCalls,
                            theirs.io.writeCalls);
    }
    if (ours.fileBytes != theirs.fileBytes) mismatch = Mismatch(variant.name, "file bytes", ours.fileBytes, theirs.fileBytes);
  }
  if (ours.io.bytesWritten != theirs.io.bytesWritten)
    mismatch = Mismatch(variant.name, "bytes written", ours.io.bytesWritten, theirs.io.bytesWritten);
  // With archiving the lines go on in a numbered file on our side: no first line to compare.
  if (!variant.archiving && Masked(ours.firstLine) != Masked(theirs.firstLine)) {
    std::printf("SEMANTICS MISMATCH in %s: first lines differ\n  ours:   %s\n  spdlog: %s\n", variant.name,
                ours.firstLine.c_str(), theirs.firstLine.c_str());
    mismatch = true;
  }
  return !mismatch;
}

// The fstat the exclusive appender makes before each write, alone: N calls on the descriptor of an
// open log file of the same size class.
double FstatMicros(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat info {};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) ::fstat(fd, &info);
  const auto stop = std::chrono::steady_clock::now();
  ::close(fd);
  return std::chrono::duration<double, std::micro>(stop - start).count() / kEvents;
}

}  // namespace

// With an argument ("a", "c", "ac", ...) only the variants of those letters run (for profiling).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "abcd";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillon-vs-spdlog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const Variant variants[] = {
      {"(a) whole road", 1, false, false},
      {"(b) four threads", 4, false, false},
      {"(c) /dev/null", 1, true, false},
      {"(d) archiving 1 MiB x 3", 1, false, true},
  };
  std::printf("N = %d events per half, 1 warm-up round, %d rounds ABBA; ratio = our events/s / spdlog's\n", kEvents,
              kRounds);
  int status = 0;
  double wholeRoadMicros = 0;
  for (const Variant& variant : variants) {
    if (only.find(variant.name[1]) == std::string::npos) continue;
    const std::string oursPath = variant.devNull ? "/dev/null" : (folder / "ours.txt").string();
    const std::string spdlogPath = variant.devNull ? "/dev/null" : (folder / "spdlog.txt").string();
    Figures figures;
    for (int round = 0; round <= kRounds; ++round) {
      // Archives of the previous half go too.
      for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
      OurWriter ours(variant.archiving);
      SpdlogWriter spdlog(variant.archiving);
      HalfResult oursHalf, spdlogHalf;
      if (round % 2 == 0) {
        oursHalf = RunHalf(ours, oursPath, variant.threads);
        spdlogHalf = RunHalf(spdlog, spdlogPath, variant.threads);
      } else {
        spdlogHalf = RunHalf(spdlog, spdlogPath, variant.threads);
        oursHalf = RunHalf(ours, oursPath, variant.threads);
      }
      if (!SameWork(variant, oursHalf, spdlogHalf)) status = 1;
      if (round == 0 && variant.threads == 1 && !variant.devNull && !variant.archiving) {
        std::printf("first lines: ours   %s\n             spdlog %s\n", oursHalf.firstLine.c_str(),
                    spdlogHalf.firstLine.c_str());
      }
      if (round == 0) continue;  // warm-up
      figures.ratios.push_back(spdlogHalf.seconds / oursHalf.seconds);
      figures.oursMicros.push_back(oursHalf.seconds * 1e6 / kEvents);
      figures.spdlogMicros.push_back(spdlogHalf.seconds * 1e6 / kEvents);
    }
    const double oursMedian = Median(figures.oursMicros);
    if (variant.threads == 1 && !variant.devNull && !variant.archiving) wholeRoadMicros = oursMedian;
    std::printf("%-26s ratio median %.3f min %.3f max %.3f | us/event ours %.3f spdlog %.3f%s\n", variant.name,
                Median(figures.ratios), *std::min_element(figures.ratios.begin(), figures.ratios.end()),
                *std::max_element(figures.ratios.begin(), figures.ratios.end()), oursMedian,
                Median(figures.spdlogMicros), variant.archiving ? " (informative)" : "");
    std::fflush(stdout);
  }
  const double fstatMicros = FstatMicros((folder / "ours.txt").string());
  if (wholeRoadMicros > 0)
    std::printf("fstat per write (plain loop of fstat on the open log's descriptor): %.3f us/event, %.1f%% of (a) ours\n",
              fstatMicros, 100.0 * fstatMicros / wholeRoadMicros);
  std::filesystem::remove_all(folder);
  if (status != 0) std::printf("SEMANTICS MISMATCH: the halves did not do the same work\n");
  return status;
}
