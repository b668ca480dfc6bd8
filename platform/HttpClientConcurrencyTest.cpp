// HTTP requests and process starts from several threads at once: libcurl is set up once for all of
// them, each request has its own handle, and released children are reaped under one lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Process.h"
#include "testing/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;

TEST(HttpClientConcurrency, ThreadsGetTheirBodiesAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRequests = 5;
  TestSupport::LoopbackHttpServer server;
  for (int i = 0; i < kThreads * kRequests; ++i) server.Enqueue(TestSupport::HttpAnswer::Ok("same body"));
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        try {
          Platform::Bytes body = Platform::HttpClient::GetBytes(server.Url("/" + std::to_string(i)), 20s, 100);
          if (std::string(body.begin(), body.end()) == "same body") ++good;
        } catch (const Platform::Exception&) {
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kRequests);
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kThreads * kRequests));
}

TEST(ProcessConcurrency, ThreadsStartWaitAndReleaseAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kStarts = 5;
  std::atomic<int> ended{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kStarts; ++i) {
        if ((t + i) % 2 == 0) {
          if (Platform::Process::Start(Platform::ProcessStartInfo("true"))->WaitForExit(-1)) ++ended;
        } else {
          Platform::ProcessStartInfo info("sleep");
          info.ArgumentList().push_back("0.05");
          Platform::Process::Start(info)->Dispose();  // released while it runs; reaped later
          ++ended;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ended.load(), kThreads * kStarts);
}

}  // namespace
