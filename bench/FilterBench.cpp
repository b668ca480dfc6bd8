// The repetition filter ("whenRepeated", Action Ignore) per event, against rendering its layout
// alone into a reused buffer, in one run:
//   - BM_WhenRepeated_Repeated: the same "${message}" event over and over (a repetition each time).
//   - BM_RenderLayout_Repeated (the reference): "${message}" rendered into a reused buffer.
//   - BM_WhenRepeated_New: the layout "${ticks}|${message}" over one event whose time stamp moves
//     one second per check, so every check sees a new text; old texts become obsolete after the
//     10 s window and are pruned and recycled as the cache passes its threshold.
//   - BM_RenderLayout_New (the reference): "${ticks}|${message}" rendered the same way.
// Every row reports "allocs_per_event" from a counting operator new after warm-up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/CountingNew.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/filters/FilterResult.h"
#include "logging/filters/WhenRepeatedFilter.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace {

constexpr const char* kMessage = "Connection to the mail server was reset by the peer";
constexpr int kWarmUp = 5000;

std::shared_ptr<Inkwell::Filters::WhenRepeatedFilter> MakeRepeatedFilter(const char* layout) {
  Inkwell::Internal::RegisterLibrary();
  auto filter = std::make_shared<Inkwell::Filters::WhenRepeatedFilter>();
  filter->SetLayout(Inkwell::Layouts::Layout::FromString(layout));
  filter->SetAction(Inkwell::Filters::FilterResult::Ignore);
  return filter;
}

std::shared_ptr<Inkwell::LogEventInfo> MakeEvent() {
  auto event = std::make_shared<Inkwell::LogEventInfo>(Inkwell::LogLevel::Info, "Quillon.Mail", kMessage);
  event->SetTimeStamp(Platform::DateTime(2024, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc));
  return event;
}

void ReportAllocations(benchmark::State& state, int64_t before) {
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}

// Moves the event's time stamp one second on.
void Advance(Inkwell::LogEventInfo& event) {
  event.SetTimeStamp(event.TimeStamp().AddTicks(Platform::TimeSpan::TicksPerSecond));
}

void BM_WhenRepeated_Repeated(benchmark::State& state) {
  auto filter = MakeRepeatedFilter("${message}");
  const auto event = MakeEvent();
  for (int i = 0; i < kWarmUp; ++i) benchmark::DoNotOptimize(filter->GetFilterResult(*event));
  const int64_t before = Bench::Allocations();
  for (auto _ : state) benchmark::DoNotOptimize(filter->GetFilterResult(*event));
  ReportAllocations(state, before);
}
BENCHMARK(BM_WhenRepeated_Repeated);

void BM_RenderLayout_Repeated(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  const auto layout = Inkwell::Layouts::Layout::FromString("${message}");
  const auto event = MakeEvent();
  std::string buffer;
  buffer.reserve(1000);
  for (int i = 0; i < kWarmUp; ++i) {
    buffer.clear();
    layout->Render(*event, buffer);
  }
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    buffer.clear();
    layout->Render(*event, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_RenderLayout_Repeated);

void BM_WhenRepeated_New(benchmark::State& state) {
  auto filter = MakeRepeatedFilter("${ticks}|${message}");
  const auto event = MakeEvent();
  for (int i = 0; i < kWarmUp; ++i) {
    Advance(*event);
    benchmark::DoNotOptimize(filter->GetFilterResult(*event));
  }
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    Advance(*event);
    benchmark::DoNotOptimize(filter->GetFilterResult(*event));
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_WhenRepeated_New);

void BM_RenderLayout_New(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  const auto layout = Inkwell::Layouts::Layout::FromString("${ticks}|${message}");
  const auto event = MakeEvent();
  std::string buffer;
  buffer.reserve(1000);
  for (int i = 0; i < kWarmUp; ++i) {
    Advance(*event);
    buffer.clear();
    layout->Render(*event, buffer);
  }
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    Advance(*event);
    buffer.clear();
    layout->Render(*event, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_RenderLayout_New);

}  // namespace
