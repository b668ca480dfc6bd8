/*
 * Checks that the JSON, XML and CSV layouts, and the CSV header, give correct output when several
 * threads render one shared event starting from each layout's very first render. Every result is
 * compared with a fixed expected string, and mismatches are counted atomically across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/CsvLayout.h"
#include "logging/layouts/JsonLayout.h"
#include "logging/layouts/XmlLayout.h"
#include "platform/Collections.h"
#include "testing/LogEventFixtures.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport::StructuredLayoutConcurrencyTests {
namespace {

using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;

// Threads render each layout from its first use: initialisation, the lazily resolved converter,
// value formatter and reflection cache, and the CSV header are all reached at once.
TEST(StructuredLayoutsConcurrencyTest, LayoutsRenderFromSeveralThreadsFromFirstUse) {
  Watchdog watchdog(std::chrono::seconds(60));
  // Registration runs before any layout is built, so their types are known when they are created.
  Inkwell::Internal::RegisterLibrary();
  constexpr int kThreads = 6;
  constexpr int kRenders = 150;

  // None of these layouts is rendered before RunThreads starts, so each one's first render happens
  // under contention.
  auto json = std::make_shared<Inkwell::Layouts::JsonLayout>();
  json->AddAttribute(std::make_shared<Inkwell::Layouts::JsonAttribute>("message", Layout::FromString("${message}")));
  json->SetIncludeEventProperties(true);
  auto xml = std::make_shared<Inkwell::Layouts::XmlLayout>();
  xml->SetElementValue(Layout::FromString("${message}"));
  xml->SetIncludeEventProperties(true);
  auto csv = std::make_shared<Inkwell::Layouts::CsvLayout>();
  csv->SetDelimiter(Inkwell::Layouts::CsvColumnDelimiterMode::Comma);
  csv->AddColumn(std::make_shared<Inkwell::Layouts::CsvColumn>("level", Layout::FromString("${level}")));
  csv->AddColumn(std::make_shared<Inkwell::Layouts::CsvColumn>("message", Layout::FromString("${message}")));

  // The plain placeholder takes "alice" and the @-prefixed one takes a vector. The vector renders
  // as [1,2] inside the message and as a structured array in the JSON and XML properties, as the
  // expected strings show.
  auto event = LogEvents::MakeEvent(LogLevel::Info, "threads", "hi {user} {@order}",
                                    {Platform::Value("alice"), Platform::Value::From(std::vector<int>{1, 2})});
  const std::string expectedJson = R"({"message":"hi alice [1,2]","user":"alice","order":[1,2]})";
  const std::string expectedXml =
      R"(<logevent>hi alice [1,2]<property key="user">alice</property>)"
      R"(<property key="order"><item>1</item><item>2</item></property></logevent>)";
  const std::string expectedCsv = R"(Info,"hi alice [1,2]")";

  // The counter is atomic so increments from concurrent threads are not lost; each mismatch adds a
  // bool converted to 1.
  std::atomic<int> wrong{0};
  RunThreads(kThreads, [&](int thread) {
    for (int i = 0; i < kRenders; ++i) {
      // (thread + i) % 4 staggers the work so that at i = 0 threads 0 to 3 render JSON, XML, CSV
      // and the header at the same moment. Six threads times 150 iterations gives 900 renders in
      // total.
      switch ((thread + i) % 4) {
        case 0: wrong += json->Render(*event) != expectedJson; break;
        case 1: wrong += xml->Render(*event) != expectedXml; break;
        case 2: wrong += csv->Render(*event) != expectedCsv; break;
        default: wrong += csv->Header()->Render(*event) != "level,message"; break;
      }
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  // One more single-threaded render after the concurrent run checks the layouts still give the
  // expected output.
  EXPECT_EQ(json->Render(*event), expectedJson);
  EXPECT_EQ(xml->Render(*event), expectedXml);
}

}  // namespace
}  // namespace TestSupport::StructuredLayoutConcurrencyTests
