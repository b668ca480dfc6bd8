// A write-only stream for benchmarks that consumes the bytes as a real destination would: every
// write is copied into a small scratch area that stays in the cache, then forgotten. Length and
// Position are the bytes written so far.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/Stream.h"

namespace Bench {

class ScratchSink : public Platform::Stream {
 public:
  ~ScratchSink() override { DisposeFromDestructor(); }
  using Stream::Write;
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  int64_t Length() const override { return count_; }
  int64_t Position() const override { return count_; }
  void SetPosition(int64_t) override {}
  int32_t Read(std::span<uint8_t>) override { return 0; }
  void Write(std::span<const uint8_t> buffer) override {
    for (size_t done = 0; done < buffer.size();) {
      const size_t piece = std::min(buffer.size() - done, scratch_.size());
      std::memcpy(scratch_.data(), buffer.data() + done, piece);
      benchmark::DoNotOptimize(scratch_.data());
      done += piece;
    }
    count_ += static_cast<int64_t>(buffer.size());
  }
  int64_t Seek(int64_t, Platform::SeekOrigin) override { return count_; }
  void SetLength(int64_t) override {}
  void Flush() override {}

 private:
  int64_t count_ = 0;
  std::array<uint8_t, 64 * 1024> scratch_{};
};

}  // namespace Bench
