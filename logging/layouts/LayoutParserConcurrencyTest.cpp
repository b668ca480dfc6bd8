#include "logging/layouts/LayoutParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/internal/SimpleStringReader.h"
#include "testing/LayoutParserFixtures.h"

namespace Inkwell::Layouts {
namespace {

std::string Nest(int levels, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "${pad:";
  text += innermost;
  for (int i = 0; i < levels; ++i) text += "}";
  return text;
}

// How many renderers are nested inside one another, down to the one that is no wrapper (checked
// without rendering: initialising 64 nested layouts holds more locks at once than ThreadSanitizer's
// deadlock detector follows).
int Depth(const SimpleLayout::RendererList& renderers) {
  int depth = 0;
  const SimpleLayout::RendererList* level = &renderers;
  while (level->size() == 1) {
    ++depth;
    const auto* wrapper = dynamic_cast<const LayoutRenderers::WrapperLayoutRendererBase*>(level->front().get());
    if (wrapper == nullptr) return level->front()->ToString() == "level" ? depth : -1;
    const auto* inner = dynamic_cast<const SimpleLayout*>(wrapper->Inner().get());
    if (inner == nullptr) return -1;
    level = &inner->LayoutRenderers();
  }
  return -1;
}

// The nesting count belongs to each compiling thread: threads compiling texts just inside the limit
// at once all succeed, while another thread keeps replacing the condition parser hook.
TEST(LayoutParserConcurrencyTest, ThreadsCompilingDeepLayoutsCountTheirOwnNesting) {
  constexpr int kThreads = 6;
  constexpr int kCompilations = 15;
  const auto factory = TestSupport::LayoutParserItems::MakeLayoutParserFactory();
  const std::string deep = Nest(LayoutParser::kMaxNestingDepth - 1, "${level:uppercase=false}");

  std::latch start(kThreads + 1);
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kCompilations; ++i) {
        try {
          const auto compiled = LayoutParser::CompileLayout(deep, *factory, true);
          if (Depth(compiled.Renderers) != LayoutParser::kMaxNestingDepth) wrong.fetch_add(1, std::memory_order_relaxed);
        } catch (...) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
      done.fetch_add(1, std::memory_order_release);
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    while (done.load(std::memory_order_acquire) < kThreads) {
      LayoutParser::ConditionOptionParser parser = LayoutParser::DefaultConditionOptionParser();
      parser.Parse = [](Internal::SimpleStringReader&, Config::ConfigurationItemFactory&) { return Platform::Value(); };
      const LayoutParser::ConditionOptionParser installed = LayoutParser::SetConditionOptionParser(parser);
      LayoutParser::SetConditionOptionParser(installed);
    }
  });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace Inkwell::Layouts
