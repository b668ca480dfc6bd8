// Boxed values and the type registry against the direct ways.
//
// Formatting: an int32_t, a double and a short text each boxed in a Value and formatted through
// Format("{0}") (BM_ValueFormat*), against Format of the raw value (BM_RawFormat*) and against
// std::to_chars (or a copy, for text) into a std::string (BM_ToChars*). Boxing alone is
// BM_Box*. Registry: TypeRegistry::Find of an unqualified and a qualified name, and a property
// set by name (FindProperty + SetValue, BM_SetPropertyByName) or through a descriptor looked up
// once (BM_SetPropertyDescriptor), against a direct member assignment (BM_SetPropertyDirect).
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "platform/Format.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace ValueBenchTypes {

// A minimal Object subclass whose Name and Priority accessors Register exposes as properties. It
// gives the registry benchmarks a real type to look up and assign.
class Target final : public Platform::Object {
 public:
  int Priority() const { return priority_; }
  void SetPriority(int value) { priority_ = value; }
  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }

 private:
  int priority_ = 0;
  std::string name_;
};

// The static initializer registers the module once, so each registry benchmark can call this
// function freely. Later calls return the same TypeInfo, found by name immediately after
// registration.
const Platform::TypeInfo& Register() {
  static const Platform::TypeInfo& type = []() -> const Platform::TypeInfo& {
    Platform::ModuleBuilder module("ValueBench", "1.0.0.0");
    module.SearchedByDefault();
    module.Class<Target>("Bench.Targets.Target")
        .Base<Platform::Object>()
        .Property("Name", &Target::Name, &Target::SetName)
        .Property("Priority", &Target::Priority, &Target::SetPriority);
    Platform::TypeRegistry::Instance().Register(std::move(module));
    return *Platform::TypeRegistry::Instance().Find("Bench.Targets.Target");
  }();
  return type;
}

}  // namespace ValueBenchTypes

namespace {

// Every Format call here uses this one culture, so the three ways of formatting a value differ
// only in how the value reaches the formatter.
const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

constexpr int32_t kInteger = 1234567;
constexpr double kDouble = 1234.5678;
const std::string kText = "short text";

void BM_BoxInt32(benchmark::State& state) {
  int32_t value = kInteger;
  for (auto _ : state) {
    // Passing the value through DoNotOptimize before boxing stops the compiler from folding the
    // constant into the Value.
    benchmark::DoNotOptimize(value);
    Platform::Value boxed(value);
    benchmark::DoNotOptimize(boxed);
  }
}
BENCHMARK(BM_BoxInt32);

void BM_BoxText(benchmark::State& state) {
  for (auto _ : state) {
    // A Value is built from the global string on each iteration.
    Platform::Value boxed(kText);
    benchmark::DoNotOptimize(boxed);
  }
}
BENCHMARK(BM_BoxText);

void BM_ValueFormatInt32(benchmark::State& state) {
  int32_t value = kInteger;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    // The Value is built inside the timed loop, so this row includes boxing as well as formatting.
    std::string text = Platform::Format(Invariant(), "{0}", Platform::Value(value));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ValueFormatInt32);

void BM_RawFormatInt32(benchmark::State& state) {
  int32_t value = kInteger;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = Platform::Format(Invariant(), "{0}", value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RawFormatInt32);

void BM_ToCharsInt32(benchmark::State& state) {
  int32_t value = kInteger;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    // 16 chars hold any int32_t; the longest, -2147483648, has 11.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToCharsInt32);

void BM_ValueFormatDouble(benchmark::State& state) {
  double value = kDouble;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = Platform::Format(Invariant(), "{0}", Platform::Value(value));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ValueFormatDouble);

void BM_RawFormatDouble(benchmark::State& state) {
  double value = kDouble;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = Platform::Format(Invariant(), "{0}", value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RawFormatDouble);

void BM_ToCharsDouble(benchmark::State& state) {
  double value = kDouble;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    char buffer[32];
    // With no format given, to_chars writes the shortest round-trip form, which needs at most 24
    // chars, so a 32-char buffer always fits.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToCharsDouble);

void BM_ValueFormatText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = Platform::Format(Invariant(), "{0}", Platform::Value(kText));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ValueFormatText);

void BM_RawFormatText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = Platform::Format(Invariant(), "{0}", kText);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RawFormatText);

void BM_ToCharsText(benchmark::State& state) {
  for (auto _ : state) {
    // For text, the direct way is simply a copy into a new std::string.
    std::string text(kText);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToCharsText);

void BM_RegistryFindUnqualified(benchmark::State& state) {
  // Registration happens before the timed loop and only on the first benchmark that calls it.
  ValueBenchTypes::Register();
  Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
  for (auto _ : state) benchmark::DoNotOptimize(registry.Find("Bench.Targets.Target"));
}
BENCHMARK(BM_RegistryFindUnqualified);

void BM_RegistryFindQualified(benchmark::State& state) {
  ValueBenchTypes::Register();
  Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
  // The qualified form adds the module name and version given to ModuleBuilder in Register.
  for (auto _ : state) benchmark::DoNotOptimize(registry.Find("Bench.Targets.Target, ValueBench, Version=1.0.0.0"));
}
BENCHMARK(BM_RegistryFindQualified);

void BM_SetPropertyByName(benchmark::State& state) {
  const Platform::TypeInfo& type = ValueBenchTypes::Register();
  ValueBenchTypes::Target target;
  int value = 0;
  for (auto _ : state) {
    // The property is found by name on every iteration, then set from a freshly boxed int. The
    // incrementing value makes each store different.
    type.FindProperty("priority")->SetValue(target, Platform::Value(++value));
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_SetPropertyByName);

void BM_SetPropertyDescriptor(benchmark::State& state) {
  // Here the descriptor is looked up once, outside the timed loop, so each iteration only boxes
  // the value and calls SetValue.
  const Platform::PropertyDescriptor& property = *ValueBenchTypes::Register().FindProperty("Priority");
  ValueBenchTypes::Target target;
  int value = 0;
  for (auto _ : state) {
    property.SetValue(target, Platform::Value(++value));
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_SetPropertyDescriptor);

void BM_SetPropertyDirect(benchmark::State& state) {
  ValueBenchTypes::Target target;
  int value = 0;
  for (auto _ : state) {
    // The baseline: a plain member call, with no lookup and no boxing.
    target.SetPriority(++value);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_SetPropertyDirect);

}  // namespace
