// Word highlighting of the coloured console target against the message length, in one run. One
// Info event whose message is "a " repeated to the given size in bytes (20 KiB, 40 KiB, 80 KiB,
// 160 KiB: 1x, 2x, 4x, 8x) is written through a ColoredConsoleTarget with the ANSI printer into
// /dev/null (a Platform::DescriptorWriter installed with Console::SetOut), with one word rule:
//   - BM_HighlightIgnoreCase/<bytes>: Text "A", IgnoreCase (every "a" matches);
//   - BM_HighlightWordList/<bytes>: Words "b", "a", "A " with IgnoreCase and WholeWords (the lists'
//     matches interleave and overlap, so they are merged);
//   - BM_HighlightOrdinal/<bytes>: Text "a", ordinal (the reference: a plain find per match);
//   - BM_NoWordRules/<bytes>: no word rule (the row alone).
// Items are bytes of message: bytes_per_second should stay flat from 1x to 8x when the time grows
// no faster than the message.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/ColoredConsoleTarget.h"
#include "logging/targets/ConsoleHighlightingRules.h"
#include "platform/Console.h"

namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::ColoredConsoleTarget;
using Inkwell::Targets::ConsoleOutputColor;
using Inkwell::Targets::ConsoleWordHighlightingRule;

void Highlight(benchmark::State& state, const std::function<void(ColoredConsoleTarget&)>& addRules) {
  Inkwell::Internal::RegisterLibrary();
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto previous = Platform::Console::SetOut(std::make_shared<Platform::DescriptorWriter>(fd));
  auto target = std::make_shared<ColoredConsoleTarget>("colors");
  target->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  target->SetEnableAnsiOutput(true);
  if (addRules) addRules(*target);
  target->Initialize(nullptr);

  std::string message;
  const auto size = static_cast<std::size_t>(state.range(0));
  while (message.size() < size) message += "a ";
  const auto event = std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "Quillon.Bench", nullptr, message,
                                                             std::vector<Platform::Value>{}, nullptr);
  for (auto _ : state) target->WriteAsyncLogEvent(AsyncLogEventInfo(event, nullptr));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
  target->Close();
  Platform::Console::SetOut(previous);
  ::close(fd);
}

std::shared_ptr<ConsoleWordHighlightingRule> Rule(std::string text, bool ignoreCase) {
  auto rule = std::make_shared<ConsoleWordHighlightingRule>(std::move(text), ConsoleOutputColor::Red,
                                                            ConsoleOutputColor::NoChange);
  rule->SetIgnoreCase(ignoreCase);
  return rule;
}

void BM_HighlightIgnoreCase(benchmark::State& state) {
  Highlight(state, [](ColoredConsoleTarget& target) { target.SetWordHighlightingRules({Rule("A", true)}); });
}

void BM_HighlightWordList(benchmark::State& state) {
  Highlight(state, [](ColoredConsoleTarget& target) {
    auto rule = Rule("", true);
    rule->SetWords({"b", "a", "A "});
    rule->SetWholeWords(true);
    target.SetWordHighlightingRules({rule});
  });
}

void BM_HighlightOrdinal(benchmark::State& state) {
  Highlight(state, [](ColoredConsoleTarget& target) { target.SetWordHighlightingRules({Rule("a", false)}); });
}

void BM_NoWordRules(benchmark::State& state) { Highlight(state, {}); }

// 1x, 2x, 4x and 8x of 20 KiB.
void MessageSizes(benchmark::internal::Benchmark* runs) {
  for (int64_t times : {1, 2, 4, 8}) runs->Arg(times * 20 * 1024);
  runs->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_HighlightIgnoreCase)->Apply(MessageSizes);
BENCHMARK(BM_HighlightWordList)->Apply(MessageSizes);
BENCHMARK(BM_HighlightOrdinal)->Apply(MessageSizes);
BENCHMARK(BM_NoWordRules)->Apply(MessageSizes);

}  // namespace
