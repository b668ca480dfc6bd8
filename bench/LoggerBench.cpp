// The cost of the logger's routing, in one run:
//   - BM_DisabledLevel: Trace under a Debug-to-Fatal rule (the enabled-flag test a call pays before
//     anything is made), against BM_EmptyFunction, a call of an empty function that is never
//     inlined. Counter "allocs_per_call" from a counting operator new (goal: none).
//   - BM_InfoThroughRule: Info through one rule to a target that renders the default line into its
//     reused builder and drops it, against BM_RenderLayoutAlone, the same layout rendering an event
//     of the same text into a reused builder. The ratio is the cost of routing: making the event,
//     walking the chain, the target's lock and continuation. Counter "allocs_per_call".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/CountingNew.h"
#include "logging/LogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/TargetWithLayout.h"
#include "platform/Value.h"

namespace {

using Inkwell::LogLevel;

// Renders each event with its layout into one reused builder and forgets it.
class RenderingTarget final : public Inkwell::Targets::TargetWithLayout {
 public:
  size_t Rendered() const noexcept { return rendered_; }

 protected:
  void Write(const Inkwell::LogEventInfo& logEvent) override {
    builder_.clear();
    Layout()->Render(logEvent, builder_);
    rendered_ += builder_.size();
  }

 private:
  std::string builder_;
  size_t rendered_ = 0;
};

struct Routing {
  std::shared_ptr<Inkwell::LogFactory> factory = std::make_shared<Inkwell::LogFactory>();
  std::shared_ptr<RenderingTarget> target = std::make_shared<RenderingTarget>();
  std::shared_ptr<Inkwell::Logger> logger;

  Routing() {
    target->SetName("logfile");
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
    factory->SetConfiguration(configuration);
    logger = factory->GetLogger("Quillon.MyLog");
  }
  ~Routing() { factory->Dispose(); }
};

[[gnu::noinline]] void EmptyFunction(const std::string& text) { benchmark::DoNotOptimize(text.data()); }

void BM_EmptyFunction(benchmark::State& state) {
  const std::string text = "Converted 3 files";
  const int64_t before = Bench::Allocations();
  for (auto _ : state) EmptyFunction(text);
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmptyFunction);

void BM_DisabledLevel(benchmark::State& state) {
  Routing routing;
  Inkwell::Logger& logger = *routing.logger;
  const std::string text = "Converted 3 files";
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    if (logger.IsTraceEnabled()) logger.WriteToTargets(LogLevel::Trace, text);
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before), benchmark::Counter::kAvgIterations);
  if (routing.target->Rendered() != 0) state.SkipWithError("Trace reached the target");
}
BENCHMARK(BM_DisabledLevel);

void BM_InfoThroughRule(benchmark::State& state) {
  Routing routing;
  Inkwell::Logger& logger = *routing.logger;
  const std::string text = "Converted 3 files";
  for (int i = 0; i < 1000; ++i) logger.Info(text);
  const int64_t before = Bench::Allocations();
  for (auto _ : state) logger.Info(text);
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before), benchmark::Counter::kAvgIterations);
  if (routing.target->Rendered() == 0) state.SkipWithError("nothing reached the target");
}
BENCHMARK(BM_InfoThroughRule);

void BM_RenderLayoutAlone(benchmark::State& state) {
  const auto layout = Inkwell::Targets::TargetWithLayout::CreateDefaultLayout();
  layout->Initialize(nullptr);
  const auto event = std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "Quillon.MyLog", nullptr,
                                                             "Converted 3 files", std::vector<Platform::Value>{});
  std::string builder;
  for (int i = 0; i < 1000; ++i) {
    builder.clear();
    layout->Render(*event, builder);
  }
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    builder.clear();
    layout->Render(*event, builder);
    benchmark::DoNotOptimize(builder.data());
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderLayoutAlone);

}  // namespace
