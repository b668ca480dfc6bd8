/*
 * Tests the shared cancellation state across threads. Six pollers spin on their copies of the
 * token until Cancel and must then see data written before it. A registration disposed on another
 * thread while Cancel is inside its callback must block until that callback returns.
 */
#include "platform/CancellationToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"

namespace {

TEST(CancellationTokenConcurrency, PollersSeeTheFlagAndWhatWasWrittenBeforeIt) {
  constexpr int kPollers = 6;
  Platform::CancellationTokenSource source;
  int result = 0;  // plain data published by Cancel()
  std::atomic<int> started{0};
  std::vector<int> seen(kPollers, -1);
  std::vector<int> threw(kPollers, 0);  // not vector<bool>: its bits share words
  std::vector<std::thread> pollers;
  for (int i = 0; i < kPollers; ++i) {
    pollers.emplace_back([&, i, token = source.Token()] {
      bool counted = false;
      while (!token.IsCancellationRequested()) {
        // Each poller counts once, so the main thread cancels only after every poller is spinning.
        if (!counted) {
          started.fetch_add(1);
          counted = true;
        }
        std::this_thread::yield();
      }
      seen[i] = result;  // ordered after the write by the flag's release and acquire
      try {
        token.ThrowIfCancellationRequested();
      } catch (const Platform::OperationCanceledException&) {
        threw[i] = 1;
      }
    });
  }
  while (started.load() < kPollers) std::this_thread::yield();
  // Written with no lock; only the flag's ordering makes 42 visible to the pollers.
  result = 42;
  source.Cancel();
  for (auto& poller : pollers) poller.join();
  for (int i = 0; i < kPollers; ++i) {
    EXPECT_EQ(seen[i], 42) << "poller " << i;
    EXPECT_EQ(threw[i], 1) << "poller " << i;
  }
}

TEST(CancellationTokenConcurrency, DisposingARegistrationWaitsForItsRunningCallback) {
  Platform::CancellationTokenSource source;
  Platform::ManualResetEvent started;
  Platform::ManualResetEvent gate;
  std::atomic<bool> finished{false};
  auto registration = source.Token().Register([&] {
    started.Set();
    // Keeps Cancel inside this callback until the gate opens.
    gate.WaitOne(30000);
    finished = true;
  });
  std::thread canceler([&] { source.Cancel(); });
  ASSERT_TRUE(started.WaitOne(30000));
  bool finishedWhenDisposed = false;
  std::thread disposer([&] {
    registration.Dispose();
    // True only if Dispose waited for the running callback to finish.
    finishedWhenDisposed = finished.load();
  });
  // Opening the gate lets the callback finish, and that is what releases the waiting Dispose.
  gate.Set();
  disposer.join();
  canceler.join();
  EXPECT_TRUE(finishedWhenDisposed);
}

}  // namespace
