// Regex: the address pattern of the conversion over a 1 KiB text (the address at its end, so the
// whole text is scanned), through Platform::Regex and through ICU directly on the same input; and
// the rate of ICU's match-engine steps, the unit of Regex's time limit.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "platform/Regex.h"

namespace {

constexpr const char* kAddressPattern = "[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}";

// 1024 bytes of mail-like prose with a little non-ASCII text, ending in a display name and address.
std::string KibText() {
  const std::string tail = "Name <a.b@ex-ample.com>";
  const std::string prose =
      "Dear team, please find the quarterly figures attached. The Zürich office reports a 3.5% rise; "
      "Müller & Söhne confirmed delivery for 12 March. Reply before Friday (18:00 CET) if anything is missing. ";
  std::string text;
  while (text.size() + prose.size() < 1024 - tail.size()) text += prose;
  text.append(1024 - tail.size() - text.size(), ' ');
  return text + tail;
}

void BM_PlatformRegexMatch(benchmark::State& state) {
  const Platform::Regex regex(kAddressPattern);
  const std::string text = KibText();
  for (auto _ : state) {
    Platform::Match match = regex.Match(text);
    benchmark::DoNotOptimize(match.Index());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlatformRegexMatch);

// Reference: one ICU matcher kept across iterations, over the same UTF-8 text (no adapter, no
// per-call matcher).
void BM_IcuMatcherUtf8(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString(kAddressPattern), UREGEX_UNIX_LINES, parseError, status));
  const std::string text = KibText();
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  matcher->reset(&utext);
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher->find(0, status));
  }
  matcher.reset();
  utext_close(&utext);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IcuMatcherUtf8);

// Reference: ICU's native form, converting the text to UTF-16 each time.
void BM_IcuMatcherUtf16WithConversion(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString(kAddressPattern), UREGEX_UNIX_LINES, parseError, status));
  const std::string text = KibText();
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  for (auto _ : state) {
    icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(text);
    matcher->reset(utf16);
    benchmark::DoNotOptimize(matcher->find(0, status));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IcuMatcherUtf16WithConversion);

// ICU's time-limit steps per second on UTF-8 input, with a pattern that does nothing but step:
// "(a+)+$" against a run of "a" ended by "!". The reported rate is the basis of the default limit.
void BM_MatchStepsPerSecond(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString("(a+)+$"), UREGEX_UNIX_LINES, parseError, status));
  const std::string text = std::string(20, 'a') + "!";
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  matcher->reset(&utext);
  int64_t steps = 0;
  int32_t lastSteps = 0;
  matcher->setMatchCallback(
      [](const void* context, int32_t stepsSoFar) -> UBool {
        *static_cast<int32_t*>(const_cast<void*>(context)) = stepsSoFar;
        return true;
      },
      &lastSteps, status);
  for (auto _ : state) {
    lastSteps = 0;
    benchmark::DoNotOptimize(matcher->find(0, status));
    steps += lastSteps;
  }
  matcher.reset();
  utext_close(&utext);
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchStepsPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
