/*
 * Runs detections on several threads at once and checks that they agree with detections run
 * afterwards on one thread. Also checks that one result's prober, read from several threads, gives
 * the same status and name each time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "charset_detection/CharsetDetector.h"

namespace {

using CharsetDetection::CharsetDetector;
using CharsetDetection::DetectionResult;

// Copies the characters byte for byte, so the escapes in the literals become raw bytes.
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One input per path: marks, escape sequences, UTF-8, CJK, single-byte text, Latin-1, ASCII.
std::vector<std::vector<uint8_t>> Inputs() {
  std::string mixed;
  for (int i = 0; i < 40; ++i) mixed += "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xC2\xE0\xF1\xFF ";  // windows-1251
  std::string korean;
  for (int i = 0; i < 40; ++i) korean += "\xC7\xD1\xB1\xB9\xBE\xEE \xB9\xAE\xC0\xE5 ";  // EUC-KR
  // The first input starts with a byte-order mark and the second holds escape sequences; the last
  // two are short high-byte runs.
  return {Bytes("\xEF\xBB\xBFtext"),
          Bytes("\x1B$B$3$s\x1B(B"),
          Bytes("caf\xC3\xA9 na\xC3\xAFve \xC3\xA0 \xC3\xA9t\xC3\xA9"),
          Bytes(mixed),
          Bytes(korean),
          Bytes("caf\xE9 cr\xE8me"),
          Bytes("plain ASCII"),
          {0x81, 0x30, 0x81, 0x30},
          {0xFF}};
}

// Detections from many threads at once, the first ones racing to build the shared tables, give
// the results of one thread alone.
TEST(CharsetDetectorConcurrency, DetectionsFromManyThreadsAgree) {
  const std::vector<std::vector<uint8_t>> inputs = Inputs();
  constexpr int kThreads = 8;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          // Each thread starts at a different input, offset by its index, so different detection
          // paths run at the same moment.
          const auto& input = inputs[(i + static_cast<size_t>(t)) % inputs.size()];
          const DetectionResult result = CharsetDetector::DetectFromBytes(input);
          // Only the first round is recorded; the later rounds only add concurrent load.
          if (round == 0) seen[static_cast<size_t>(t)].push_back(result.ToString());
        }
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const auto& input = inputs[(i + static_cast<size_t>(t)) % inputs.size()];
      // The same rotated index finds which input each recorded result belongs to.
      EXPECT_EQ(seen[static_cast<size_t>(t)][i], CharsetDetector::DetectFromBytes(input).ToString());
    }
  }
}

// One result read from several threads: reading its probers changes nothing.
TEST(CharsetDetectorConcurrency, AResultCanBeReadFromManyThreads) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "\xC7\xD1\xB1\xB9\xBE\xEE ";
  const DetectionResult result = CharsetDetector::DetectFromBytes(Bytes(text));
  ASSERT_NE(result.Detected(), nullptr);
  const auto prober = result.Detected()->SourceProber();
  ASSERT_NE(prober, nullptr);
  // Taken before any concurrent reads; it is the reference each thread compares against.
  const std::string status = prober->DumpStatus();
  std::atomic<int> differences{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (prober->DumpStatus() != status) ++differences;
        if (prober->GetCharsetName() != result.Detected()->CharsetName()) ++differences;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differences.load(), 0);
}

}  // namespace
