#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/filters/FilterResult.h"
#include "logging/filters/WhenRepeatedFilter.h"
#include "logging/layouts/FuncLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Value.h"
#include "testing/FilterFixtures.h"
#include "testing/RunThreads.h"

namespace TestSupport::FilterTests {
namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Filters::FilterResult;
using Inkwell::Filters::WhenRepeatedFilter;

// Threads check events of a few messages through one filter, with pruning forced by a small cache:
// each message is written once per window, every other event is a repetition.
TEST(FiltersConcurrencyTest, ThreadsCheckingOneRepetitionFilter) {
  constexpr int kThreads = 6;
  constexpr int kEventsPerThread = 2000;
  constexpr int kMessages = 40;
  auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"},
                                            {"Action", "Ignore"},
                                            {"DefaultFilterCacheSize", "4"},
                                            {"MaxFilterCacheSize", "8"},
                                            {"FilterCountPropertyName", "hits"}});
  std::atomic<int> written{0};
  std::atomic<int> suppressed{0};
  RunThreads(kThreads, [&](int t) {
    for (int i = 0; i < kEventsPerThread; ++i) {
      const auto event = EventAt(0, LogLevel::Info, "message " + std::to_string((i * kThreads + t) % kMessages));
      (filter->GetFilterResult(*event) == FilterResult::Neutral ? written : suppressed).fetch_add(1);
    }
  });
  // All events share one instant, so nothing is obsolete and no key is pruned.
  EXPECT_EQ(written.load(), kMessages);
  EXPECT_EQ(suppressed.load(), kThreads * kEventsPerThread - kMessages);
  EXPECT_EQ(dynamic_cast<WhenRepeatedFilter&>(*filter).CachedKeyCount(), static_cast<std::size_t>(kMessages));
}

// The filter appends the count to an event's message and sets its count property while another
// thread renders that event (its message, and its properties through a renderer): the reader sees
// the old or the new message and dictionary, each whole.
TEST(FiltersConcurrencyTest, RenderingWhileTheFilterAddsTheCount) {
  auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"},
                                            {"Action", "Ignore"},
                                            {"FilterCountPropertyName", "hits"},
                                            {"FilterCountMessageAppendFormat", " (+{0})"}});
  auto propertiesRenderer = std::make_shared<Inkwell::LayoutRenderers::FuncLayoutRenderer>(
      "test-properties", [](const LogEventInfo& event, Inkwell::Config::LoggingConfiguration*) {
        // Held for the walk: the filter may publish a new dictionary meanwhile.
        const std::shared_ptr<Inkwell::PropertiesDictionary> properties = event.Properties();
        std::string text;
        for (const auto& [key, value] : *properties) text += key.ToString() + "=" + value.ToString() + ";";
        return Platform::Value(text);
      });
  auto layout = std::make_shared<Inkwell::Layouts::SimpleLayout>(
      Inkwell::Layouts::SimpleLayout::RendererList{propertiesRenderer}, "${test-properties}");

  for (int round = 0; round < 300; ++round) {
    const std::string message = "Disk {state} " + std::to_string(round);
    filter->GetFilterResult(*EventAt(round * 100.0, LogLevel::Info, message, {"full"}));
    filter->GetFilterResult(*EventAt(round * 100.0 + 1, LogLevel::Info, message, {"full"}));
    const auto event = EventAt(round * 100.0 + 12, LogLevel::Info, message, {"full"});
    const std::string before = "Disk full " + std::to_string(round);
    const std::string after = before + " (+1)";

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    RunThreads(2, [&](int t) {
      if (t == 0) {
        EXPECT_EQ(filter->GetFilterResult(*event), FilterResult::Neutral);
        done.store(true);
        return;
      }
      do {
        const std::string& formatted = event->FormattedMessage();
        if (formatted != before && formatted != after && bad.fetch_add(1) == 0) {
          ADD_FAILURE() << "formatted message read as '" << formatted << "'";
        }
        const std::string properties = layout->Render(*event);
        // Between the message change and the template's new capture the count stands alone.
        if (properties != "state=full;" && properties != "hits=1;" && properties != "state=full;hits=1;" &&
            bad.fetch_add(1) == 0) {
          ADD_FAILURE() << "properties read as '" << properties << "'";
        }
      } while (!done.load());
    });
    EXPECT_EQ(bad.load(), 0) << round;
    EXPECT_EQ(event->FormattedMessage(), after);
    EXPECT_EQ(layout->Render(*event), "state=full;hits=1;");
  }
}

}  // namespace
}  // namespace TestSupport::FilterTests
