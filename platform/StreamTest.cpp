/*
 * Tests Stream's shared behaviour through MemoryStream and helper wrappers: CopyTo moving data in
 * buffer-sized pieces, CopyTo rejecting a bad buffer size before any read, ReadExactly over reads
 * that return less than asked, and the disposal protocol. CountingStream wraps a stream and counts
 * calls per member. DisposalProbe overrides Dispose(bool) and OnDisposeRepeated to record how
 * often disposal runs, how many later calls are turned away, and whether the destructor path
 * passes disposing = false.
 */
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/ShortReadStream.h"

namespace {

using Platform::Bytes;
using Platform::MemoryStream;
using TestSupport::CountingStream;
using TestSupport::Raises;
using TestSupport::WithParameter;
using Member = TestSupport::CountingStream::Member;

// Byte i holds i cast to uint8_t, so values wrap after 255; shared and const to fit MemoryStream's
// constructor.
std::shared_ptr<const Bytes> Numbers(size_t count) {
  auto bytes = std::make_shared<Bytes>(count);
  for (size_t i = 0; i < count; ++i) {
    (*bytes)[i] = static_cast<uint8_t>(i);
  }
  return bytes;
}

TEST(Stream, CopyToReadsInPiecesOfTheBufferSizeUntilAReadReturnsZero) {
  MemoryStream source(Numbers(10));
  CountingStream counted(source);
  MemoryStream sinkBytes;
  CountingStream sink(sinkBytes);
  // With a buffer of 4, ten bytes arrive as reads of 4, 4 and 2; the final read of 0 ends the copy
  // and writes nothing, hence three writes.
  counted.CopyTo(sink, 4);
  EXPECT_EQ(sinkBytes.ToArray(), *Numbers(10));
  EXPECT_EQ(counted.Calls(Member::Read), 4) << "4 + 4 + 2 bytes, then the read that returns 0";
  EXPECT_EQ(sink.Calls(Member::Write), 3);
}

TEST(Stream, CopyToRefusesABufferSizeBelowOneBeforeReading) {
  MemoryStream source(Numbers(10));
  CountingStream counted(source);
  MemoryStream sink;
  // The same counted stream serves every size, so the read count checked afterwards covers all
  // three refusals.
  for (int32_t size : {0, -1, INT32_MIN}) {
    EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                        WithParameter(Platform::Wordings::NeedPositive, "bufferSize")},
                       [&] { counted.CopyTo(sink, size); }));
  }
  EXPECT_EQ(counted.Calls(Member::Read), 0);
}

TEST(Stream, ReadExactlyLoopsOverShortReads) {
  MemoryStream source(Numbers(6));
  TestSupport::ShortReadStream trickle(source, 2);
  Bytes first(5);
  trickle.ReadExactly(first);
  EXPECT_EQ(first, (Bytes{0, 1, 2, 3, 4}));
  // Only byte 5 remains of six; the 0xEE fill shows which slots the failed read actually wrote.
  Bytes rest(3, 0xEE);
  EXPECT_TRUE(Raises({"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."},
                     [&] { trickle.ReadExactly(rest); }));
  EXPECT_EQ(rest[0], 5) << "the bytes that did arrive stay in the buffer";
  // An empty span is satisfied at once, even at the end of the stream.
  trickle.ReadExactly(std::span<uint8_t>());
}

// Records the calls of the disposal protocol.
class DisposalProbe : public MemoryStream {
 public:
  // The optional counter lives outside the probe so the test can read it after the destructor has
  // run.
  explicit DisposalProbe(int* destroyedDisposals = nullptr) : destroyedDisposals_(destroyedDisposals) {}
  // Routes through DisposeFromDestructor because a virtual call made inside the base destructor
  // would no longer reach this override.
  ~DisposalProbe() override { DisposeFromDestructor(); }

  using MemoryStream::Dispose;

  int disposals = 0;
  int repeats = 0;
  bool failDisposal = false;

 protected:
  // Counts each run and throws only after the base disposal, so the failure comes from a disposal
  // that has already done its work.
  void Dispose(bool disposing) override {
    ++disposals;
    if (!disposing && destroyedDisposals_ != nullptr) {
      ++*destroyedDisposals_;
    }
    MemoryStream::Dispose(disposing);
    if (failDisposal) {
      throw Platform::IOException("disposal failed");
    }
  }
  // Runs in place of Dispose(bool) once disposal has already happened.
  void OnDisposeRepeated() override { ++repeats; }

 private:
  int* destroyedDisposals_;
};

TEST(Stream, DisposeRunsTheDisposalOnce) {
  DisposalProbe probe;
  probe.Dispose();
  probe.Close();
  probe.Dispose();
  EXPECT_EQ(probe.disposals, 1);
  // Both the Close and the second Dispose count as repeats.
  EXPECT_EQ(probe.repeats, 2);
}

TEST(Stream, AFailedDisposalStillCountsAsDone) {
  int destroyed = 0;
  {
    DisposalProbe probe(&destroyed);
    probe.failDisposal = true;
    EXPECT_THROW(probe.Dispose(), Platform::IOException);
    // After the throw, the stream already counts as disposed, so this call does not run
    // Dispose(bool) again.
    probe.Dispose();
    EXPECT_EQ(probe.disposals, 1);
  }
  EXPECT_EQ(destroyed, 0) << "the destructor does not dispose again";
}

TEST(Stream, DestructorDisposesWithoutDisposingAndSwallowsFailures) {
  int destroyed = 0;
  {
    DisposalProbe probe(&destroyed);
    probe.failDisposal = true;
  }
  // The destructor ran Dispose(false) once and its IOException did not escape.
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
