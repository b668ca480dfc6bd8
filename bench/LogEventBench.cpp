// Log events and message formatting, in one run:
//   - "User {user} from {ip} took {ms} ms" rendered by the template formatter (BM_TemplateFormatter,
//     parameters captured), the same line as "User {0} from {1} took {2} ms" through the string
//     formatter (BM_StringFormatter) and through snprintf (BM_Snprintf, the reference); each
//     formats from the boxed arguments into a fresh text.
//   - An event with a plain message created and its FormattedMessage read (BM_PlainEvent), counter
//     "allocs_per_event" from a counting operator new after warm-up; for scale the same with the
//     template line and three parameters (BM_TemplateEvent).
//   - FormatValue of a list of 100 integers (BM_FormatValueList) against joining the same integers
//     with ", " through std::to_chars (BM_ToCharsJoin, the reference).
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/CountingNew.h"
#include "logging/LogEventInfo.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "testing/LogFormattingDoubles.h"

namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::MessageTemplates::LogMessageStringFormatter;
using Inkwell::MessageTemplates::LogMessageTemplateFormatter;
using Platform::Value;

const Platform::FormatProvider& Invariant() {
  static const Platform::FormatProvider provider(Platform::CultureInfo::InvariantCulture());
  return provider;
}

const std::vector<Value>& LineArguments() {
  static const std::vector<Value> arguments{"alice", "192.168.10.20", 1234};
  return arguments;
}

void BM_TemplateFormatter(benchmark::State& state) {
  const LogMessageTemplateFormatter formatter({}, false, false);
  for (auto _ : state) {
    std::string text;
    auto captured = formatter.Render("User {user} from {ip} took {ms} ms", Invariant(), LineArguments(), text);
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(captured);
  }
}
BENCHMARK(BM_TemplateFormatter);

void BM_StringFormatter(benchmark::State& state) {
  for (auto _ : state) {
    std::string text =
        LogMessageStringFormatter::FormatMessage("User {0} from {1} took {2} ms", LineArguments(), &Invariant());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_StringFormatter);

void BM_Snprintf(benchmark::State& state) {
  const std::vector<Value>& arguments = LineArguments();
  for (auto _ : state) {
    const std::string& user = *arguments[0].TryGet<std::string>();
    const std::string& ip = *arguments[1].TryGet<std::string>();
    const int ms = *arguments[2].TryGet<int32_t>();
    char buffer[128];
    const int length = std::snprintf(buffer, sizeof buffer, "User %s from %s took %d ms", user.c_str(), ip.c_str(), ms);
    std::string text(buffer, static_cast<std::size_t>(length));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Snprintf);

void ReportPerEvent(benchmark::State& state, int64_t before) {
  state.counters["allocs_per_event"] = benchmark::Counter(
      static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}

void BM_PlainEvent(benchmark::State& state) {
  // Warm-up: the default formatter, the time source and the zero date are made once.
  benchmark::DoNotOptimize(LogEventInfo(LogLevel::Info, "Bench", "warm-up").FormattedMessage().size());
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    const auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "Bench", "Conversion finished");
    benchmark::DoNotOptimize(event->FormattedMessage().data());
  }
  ReportPerEvent(state, before);
}
BENCHMARK(BM_PlainEvent);

void BM_TemplateEvent(benchmark::State& state) {
  const auto warmUp = std::make_shared<LogEventInfo>(LogLevel::Info, "Bench", &Invariant(),
                                                     "User {user} from {ip} took {ms} ms", LineArguments());
  benchmark::DoNotOptimize(warmUp->FormattedMessage().data());
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    const auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "Bench", &Invariant(),
                                                      "User {user} from {ip} took {ms} ms", LineArguments());
    benchmark::DoNotOptimize(event->FormattedMessage().data());
  }
  ReportPerEvent(state, before);
}
BENCHMARK(BM_TemplateEvent);

const std::vector<Value>& HundredIntegers() {
  static const std::vector<Value> integers = [] {
    std::vector<Value> values;
    for (int i = 0; i < 100; ++i) values.emplace_back(i * 7919);
    return values;
  }();
  return integers;
}

void BM_FormatValueList(benchmark::State& state) {
  const Value list(TestSupport::TestList::Of(HundredIntegers()));
  const std::shared_ptr<Inkwell::IValueFormatter> formatter = Inkwell::DefaultValueFormatter();
  for (auto _ : state) {
    std::string text;
    formatter->FormatValue(list, {}, Inkwell::MessageTemplates::CaptureType::Normal, &Invariant(), text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatValueList);

void BM_ToCharsJoin(benchmark::State& state) {
  std::vector<int32_t> integers;
  for (const Value& value : HundredIntegers()) integers.push_back(*value.TryGet<int32_t>());
  for (auto _ : state) {
    std::string text;
    char buffer[16];
    for (std::size_t i = 0; i < integers.size(); ++i) {
      if (i != 0) text += ", ";
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, integers[i]);
      text.append(buffer, result.ptr);
    }
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ToCharsJoin);

}  // namespace
