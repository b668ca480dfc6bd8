// Threads that format their first stack traces at the same moment each get their own frames.
#include "platform/StackTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

[[gnu::noinline]] std::string FormatHere() { return Platform::StackTrace::Capture().ToString(); }

TEST(StackTraceConcurrency, ThreadsSymboliseAtOnce) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < 3; ++i) texts[t] = FormatHere();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& text : texts) EXPECT_NE(text.find("FormatHere"), std::string::npos) << text;
}

}  // namespace
