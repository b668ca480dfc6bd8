// RunThreads: runs body(index) on `count` threads that all start together (a latch), and joins them.
//
// Example:
//   TestSupport::RunThreads(8, [&](int thread) { Work(thread); });
#pragma once

#include <latch>
#include <thread>
#include <vector>

namespace TestSupport {

template <typename Body>
void RunThreads(int count, Body body) {
  std::latch start(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace TestSupport
