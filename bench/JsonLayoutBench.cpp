// One event with five properties rendered as a JSON object, in one run:
//   - BM_JsonLayoutFiveProperties: a JsonLayout with IncludeEventProperties renders the event
//     ({"user":"alice","count":42,"ratio":0.75,"ok":true,"note":"say \"hi\""}) into a reused builder.
//   - BM_NlohmannFiveProperties (the reference): the same five values put into an nlohmann::json
//     object and dumped, the way a program would write them by hand with that library.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/JsonLayout.h"
#include "testing/LogEventFixtures.h"

namespace {

std::shared_ptr<Inkwell::LogEventInfo> MakeEvent() {
  auto event = TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Quillon.MyLog", "Converted");
  auto properties = event->Properties();
  properties->Set("user", "alice");
  properties->Set("count", 42);
  properties->Set("ratio", 0.75);
  properties->Set("ok", true);
  properties->Set("note", "say \"hi\"");
  return event;
}

void BM_JsonLayoutFiveProperties(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  auto layout = std::make_shared<Inkwell::Layouts::JsonLayout>();
  layout->SetIncludeEventProperties(true);
  const auto event = MakeEvent();
  std::string builder;
  builder.reserve(256);
  layout->Render(*event, builder);
  for (auto _ : state) {
    builder.clear();
    layout->Render(*event, builder);
    benchmark::DoNotOptimize(builder.data());
  }
  state.SetLabel(builder);
}

void BM_NlohmannFiveProperties(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    nlohmann::json object;
    object["user"] = "alice";
    object["count"] = 42;
    object["ratio"] = 0.75;
    object["ok"] = true;
    object["note"] = "say \"hi\"";
    text = object.dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel(text);
}

}  // namespace

BENCHMARK(BM_JsonLayoutFiveProperties);
BENCHMARK(BM_NlohmannFiveProperties);
