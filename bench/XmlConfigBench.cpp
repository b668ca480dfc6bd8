// Generated logging configurations (variables, file targets with a layout element, rules with a
// when filter each) read from a file: parsed and applied to a new configuration
// (XmlLoggingConfiguration: the XML parser, the element model and the section parser).
//  - BM_ParseAndApplyConfiguration: a 1 MiB file with 32 variables shared by 2,607 targets, against
//    reading the same file through the text reader alone (BM_ReadThroughTextReader, StreamReader::
//    ReadToEnd), in the same run. Bytes processed are the file's size.
//  - BM_VariablePerTarget/k: k × 2,337 targets with one variable each (k = 1: the same 1 MiB), so the
//    file, the variables and the references all grow k times; the time should grow no faster.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "logging/LogFactory.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/StreamReader.h"
#include "testing/ScratchFolder.h"

namespace {

constexpr int kSharedVariables = 32;
constexpr int kTargetsPerMiB = 2337;  // with one variable per target

struct Fixture {
  TestSupport::ScratchFolder folder;
  std::string path;
  size_t size = 0;
  int targets = 0;

  // targetCount 0: as many targets as fill 1 MiB, sharing kSharedVariables variables; otherwise
  // that many targets with one variable each.
  explicit Fixture(int targetCount) {
    const bool variablePerTarget = targetCount > 0;
    std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<inkwell throwConfigExceptions='true'>\n";
    text += "  <variable name='dir' value='/var/log/quillon'/>\n";
    auto variable = [&](int v) {
      text += "  <variable name='v" + std::to_string(v) + "' value='${dir}/part" + std::to_string(v) + "'/>\n";
    };
    if (!variablePerTarget) {
      for (int v = 0; v < kSharedVariables; ++v) variable(v);
    }
    std::string targetsText = "  <targets>\n";
    std::string rulesText = "  <rules>\n";
    auto more = [&](int i) {
      return variablePerTarget ? i < targetCount : text.size() + targetsText.size() + rulesText.size() < (size_t{1} << 20) - 200;
    };
    for (int i = 0; more(i); ++i) {
      const std::string n = std::to_string(i);
      if (variablePerTarget) variable(i);
      const std::string v = std::to_string(variablePerTarget ? i : i % kSharedVariables);
      targetsText += "    <target name='file" + n + "' type='File' fileName='${v" + v + "}/" + n +
                     ".log' keepFileOpen='false'>\n      <layout type='SimpleLayout' "
                     "text='${longdate}|${level:uppercase=true}|${logger}|${message}'/>\n    </target>\n";
      rulesText += "    <logger name='Quillon.Part" + n + ".*' minlevel='Info' writeTo='file" + n +
                   "'>\n      <filters defaultAction='Log'><when condition=\"contains(message, 'secret" + n +
                   "')\" action='Ignore'/></filters>\n    </logger>\n";
      ++targets;
    }
    text += targetsText + "  </targets>\n" + rulesText + "  </rules>\n</inkwell>\n";
    size = text.size();
    path = folder.WriteFile("Inkwell.config", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
};

Fixture& Data(int targetCount = 0) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  std::unique_ptr<Fixture>& fixture = fixtures[targetCount];
  if (!fixture) fixture = std::make_unique<Fixture>(targetCount);
  return *fixture;
}

void ParseAndApply(benchmark::State& state, const Fixture& data) {
  Inkwell::Internal::RegisterLibrary();
  auto factory = std::make_shared<Inkwell::LogFactory>();
  for (auto _ : state) {
    Platform::StreamReader reader(data.path);
    auto configuration = std::make_shared<Inkwell::Config::XmlLoggingConfiguration>(reader, data.path, factory.get());
    if (configuration->ConfiguredNamedTargets().size() != static_cast<size_t>(data.targets)) {
      state.SkipWithError("the configuration lost targets");
    }
    benchmark::DoNotOptimize(configuration.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size));
  state.counters["targets"] = data.targets;
}

void BM_ParseAndApplyConfiguration(benchmark::State& state) { ParseAndApply(state, Data()); }
BENCHMARK(BM_ParseAndApplyConfiguration)->Unit(benchmark::kMillisecond);

void BM_VariablePerTarget(benchmark::State& state) {
  ParseAndApply(state, Data(static_cast<int>(state.range(0)) * kTargetsPerMiB));
}
BENCHMARK(BM_VariablePerTarget)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ReadThroughTextReader(benchmark::State& state) {
  Fixture& data = Data();
  for (auto _ : state) {
    Platform::StreamReader reader(data.path);
    std::string text = reader.ReadToEnd();
    if (text.size() != data.size) state.SkipWithError("the reader's text differs from the file");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size));
}
BENCHMARK(BM_ReadThroughTextReader)->Unit(benchmark::kMillisecond);

}  // namespace
