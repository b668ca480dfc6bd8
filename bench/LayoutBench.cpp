// The program's log line "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}",
// in one run:
//   - BM_RenderProgramLine: the compiled layout renders an Info event into a reused builder; counter
//     "allocs_per_event" from a counting operator new after warm-up.
//   - BM_HandWrittenLine (the reference): a function that writes the same bytes with std::to_chars
//     into the same kind of reused builder.
//   - BM_CompileProgramLine: Layout::FromString of the line's text (a new layout each time).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bench/CountingNew.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/layouts/Layout.h"
#include "platform/DateTime.h"
#include "testing/LogEventFixtures.h"

namespace {

constexpr std::string_view kLine = "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}";

std::shared_ptr<Inkwell::LogEventInfo> MakeLineEvent() {
  auto event = TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Quillon.MyLog", "Converted 3 files");
  event->FormattedMessage();
  return event;
}

void AppendDigits(std::string& builder, int32_t value, int width) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = end - digits; length < width; ++length) builder += '0';
  builder.append(digits, end);
}

// What the layout writes for an event without exception, written by hand.
void WriteLineByHand(const Inkwell::LogEventInfo& event, std::string& builder) {
  const Platform::DateTime stamp = event.TimeStamp();
  int32_t year = 0, month = 0, day = 0;
  stamp.GetDate(year, month, day);
  AppendDigits(builder, year, 4);
  builder += '-';
  AppendDigits(builder, month, 2);
  builder += '-';
  AppendDigits(builder, day, 2);
  builder += ' ';
  AppendDigits(builder, stamp.Hour(), 2);
  builder += ':';
  AppendDigits(builder, stamp.Minute(), 2);
  builder += ':';
  AppendDigits(builder, stamp.Second(), 2);
  builder += '.';
  AppendDigits(builder, stamp.TicksOfSecond() / 1000, 4);
  builder += '|';
  builder += "INFO";
  builder += '|';
  builder += event.LoggerName();
  builder += '|';
  builder += event.FormattedMessage();
}

void BM_RenderProgramLine(benchmark::State& state) {
  const std::shared_ptr<Inkwell::Layouts::Layout> layout = Inkwell::Layouts::Layout::FromString(kLine);
  const auto event = MakeLineEvent();
  std::string builder;
  for (int i = 0; i < 100; ++i) {
    builder.clear();
    layout->Render(*event, builder);
  }
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    builder.clear();
    layout->Render(*event, builder);
    benchmark::DoNotOptimize(builder.data());
  }
  state.counters["allocs_per_event"] = benchmark::Counter(
      static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderProgramLine);

void BM_HandWrittenLine(benchmark::State& state) {
  const auto event = MakeLineEvent();
  std::string builder;
  for (auto _ : state) {
    builder.clear();
    WriteLineByHand(*event, builder);
    benchmark::DoNotOptimize(builder.data());
  }
}
BENCHMARK(BM_HandWrittenLine);

void BM_CompileProgramLine(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<Inkwell::Layouts::Layout> layout = Inkwell::Layouts::Layout::FromString(kLine);
    benchmark::DoNotOptimize(layout.get());
  }
}
BENCHMARK(BM_CompileProgramLine)->Unit(benchmark::kMicrosecond);

}  // namespace
