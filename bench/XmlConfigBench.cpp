// A generated 1 MiB logging configuration (variables, file targets with a layout element, rules
// with a when filter each) read from a file: parsed and applied to a new
// configuration (XmlParser, the element model and LoggingConfigurationParser::LoadConfig), against
// reading the same file through the text reader alone (StreamReader::ReadToEnd), in the same run.
// Bytes processed are the file's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "logging/LogFactory.h"
#include "logging/config/LoggingConfigurationParser.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/StreamReader.h"
#include "testing/ScratchFolder.h"

namespace {

constexpr int kVariables = 32;

struct Fixture {
  TestSupport::ScratchFolder folder;
  std::string path;
  size_t size = 0;
  int targets = 0;

  Fixture() {
    std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<inkwell throwConfigExceptions='true'>\n";
    text += "  <variable name='dir' value='/var/log/quillon'/>\n";
    // A few variables, each used by many targets (every value is expanded against every variable).
    for (int v = 0; v < kVariables; ++v) {
      text += "  <variable name='v" + std::to_string(v) + "' value='${dir}/part" + std::to_string(v) + "'/>\n";
    }
    std::string targetsText = "  <targets>\n";
    std::string rulesText = "  <rules>\n";
    for (int i = 0; text.size() + targetsText.size() + rulesText.size() < (size_t{1} << 20) - 200; ++i) {
      const std::string n = std::to_string(i);
      targetsText += "    <target name='file" + n + "' type='File' fileName='${v" +
                     std::to_string(i % kVariables) + "}/" + n + ".log' keepFileOpen='false'>\n      <layout type='SimpleLayout' "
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

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_ParseAndApplyConfiguration(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  Fixture& data = Data();
  auto factory = std::make_shared<Inkwell::LogFactory>();
  for (auto _ : state) {
    Platform::StreamReader reader(data.path);
    Inkwell::Config::XmlParser parser(reader);
    auto root = std::make_shared<Inkwell::Config::XmlParserConfigurationElement>(parser.LoadDocument(), false);
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfigurationParser>(factory.get());
    configuration->LoadConfig(root, data.folder.Path());
    if (configuration->ConfiguredNamedTargets().size() != static_cast<size_t>(data.targets)) {
      state.SkipWithError("the configuration lost targets");
    }
    benchmark::DoNotOptimize(configuration.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size));
  state.counters["targets"] = data.targets;
}
BENCHMARK(BM_ParseAndApplyConfiguration)->Unit(benchmark::kMillisecond);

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
