// Composite formatting of an integer, a text and a double ("{0}|{1}|{2}") against snprintf's
// "%d|%s|%.17g" into a std::string; and the default text of a double (shortest round-trip digits
// laid out by the platform) against std::to_chars alone, also into a std::string.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Number.h"

namespace {

constexpr size_t kValues = 256;

struct Inputs {
  std::vector<int> integers;
  std::vector<double> doubles;
};

// Integers of mixed widths and doubles of mixed magnitudes (1e-3 .. 1e7), fixed by the seed.
const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    Inputs made;
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> integer(-2'000'000, 2'000'000);
    std::uniform_real_distribution<double> exponent(-3.0, 7.0);
    for (size_t i = 0; i < kValues; ++i) {
      made.integers.push_back(integer(random) >> (i % 20));
      made.doubles.push_back(std::pow(10.0, exponent(random)) * (i % 3 == 0 ? -1 : 1));
    }
    return made;
  }();
  return inputs;
}

const std::string kText = "attachment.pdf";

void BM_FormatInvariant(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = Platform::Format(invariant, "{0}|{1}|{2}", inputs.integers[i], kText, inputs.doubles[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_FormatInvariant);

// The same through the current culture (looked up from the environment on each call).
void BM_FormatCurrentCulture(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = Platform::Format("{0}|{1}|{2}", inputs.integers[i], kText, inputs.doubles[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_FormatCurrentCulture);

// AppendFormat into one string reused across calls: no allocation once it has grown.
void BM_AppendFormatReused(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  std::string text;
  size_t i = 0;
  for (auto _ : state) {
    text.clear();
    Platform::AppendFormat(text, invariant, "{0}|{1}|{2}", inputs.integers[i], kText, inputs.doubles[i]);
    benchmark::DoNotOptimize(text.data());
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_AppendFormatReused);

// Reference: snprintf with round-trip precision for the double (17 significant digits).
void BM_Snprintf(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  size_t i = 0;
  for (auto _ : state) {
    char buffer[128];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%d|%s|%.17g", inputs.integers[i], kText.c_str(), inputs.doubles[i]);
    std::string text(buffer, static_cast<size_t>(length));
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_Snprintf);

void BM_DoubleDefaultText(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = Platform::ToString(inputs.doubles[i], "", invariant);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_DoubleDefaultText);

// Reference: the shortest round-trip digits from std::to_chars, copied into a std::string.
void BM_ToChars(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  size_t i = 0;
  for (auto _ : state) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inputs.doubles[i]);
    std::string text(buffer, result.ptr);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(BM_ToChars);

}  // namespace
