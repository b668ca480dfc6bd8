// Random sequences of reads, writes, seeks, length changes and flushes on a FileStream, checked step by
// step against a plain byte vector. Small buffers make every read-ahead and write-back path run often.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/FileStream.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Bytes;
using Platform::FileAccess;
using Platform::FileMode;
using Platform::FileShare;
using Platform::FileStream;
using Platform::SeekOrigin;

// What the file should hold and where the stream should be.
struct Model {
  Bytes content;
  int64_t position = 0;

  // An empty write returns early so that a position past the end does not grow the content:
  // writing nothing at position 10 over 4 bytes leaves the length at 4, as the file would.
  void Write(const Bytes& bytes) {
    if (bytes.empty()) {
      return;
    }
    size_t end = static_cast<size_t>(position) + bytes.size();
    if (end > content.size()) {
      // A write past the end fills the gap with zeros: at position 10 over 4 bytes, writing 2
      // bytes resizes to 12, with bytes 4 to 9 zero, as the file reads back after a seek past its
      // end.
      content.resize(end, 0);
    }
    std::copy(bytes.begin(), bytes.end(), content.begin() + position);
    position = static_cast<int64_t>(end);
  }
  Bytes Read(size_t count) {
    // Clamping start keeps a read past the end from indexing beyond content: at position 12 over 4
    // bytes, start and end are both 4, so the read returns nothing.
    size_t start = std::min(static_cast<size_t>(position), content.size());
    size_t end = std::min(start + count, content.size());
    // The max keeps a position past the end where it is (it is never pulled back to the end),
    // matching the stream.
    position = std::max<int64_t>(position, static_cast<int64_t>(end));
    return Bytes(content.begin() + start, content.begin() + end);
  }
  void SetLength(int64_t length) {
    content.resize(static_cast<size_t>(length), 0);
    // Shrinking pulls the position back to the new end, as the header says SetLength does.
    position = std::min(position, length);
  }
};

// Reads until count bytes arrived or a read returns 0, as a caller must.
Bytes ReadUpTo(FileStream& stream, size_t count, bool arrayForm) {
  Bytes result(count);
  size_t done = 0;
  while (done < count) {
    // Alternates between the Stream (buffer, offset, count) overload and the span overload, so
    // both argument paths are compared with the same model.
    int32_t read = arrayForm ? stream.Read(result, static_cast<int32_t>(done), static_cast<int32_t>(count - done))
                             : stream.Read(std::span<uint8_t>(result).subspan(done));
    if (read == 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  result.resize(done);
  return result;
}

void RunSequence(uint32_t seed, int32_t bufferSize) {
  TestSupport::ScratchFolder folder;
  std::string path = folder.File("model");
  std::mt19937 random(seed);
  // Gives a value from 0 to n inclusive.
  auto upTo = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n + 1)); };
  Model model;
  // CreateNew makes a fresh, empty file, so the model starts out matching it.
  FileStream stream(path, FileMode::CreateNew, FileAccess::ReadWrite, FileShare::None, bufferSize);

  for (int step = 0; step < 1500; ++step) {
    // Picks one of ten operations, 0 to 9.
    int op = upTo(9);
    // Sizes around the buffer size, so transfers sometimes bypass the buffer.
    size_t size = static_cast<size_t>(upTo(std::max(2 * bufferSize, 16)));
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", buffer " << bufferSize << ", step " << step
                                      << ", op " << op << ", size " << size);
    switch (op) {
      case 0:
      case 1: {
        Bytes bytes(size);
        for (uint8_t& byte : bytes) {
          byte = static_cast<uint8_t>(random());
        }
        if (op == 0) {
          stream.Write(bytes);
        } else {
          stream.Write(bytes, 0, static_cast<int32_t>(size));
        }
        model.Write(bytes);
        break;
      }
      case 2: {
        uint8_t value = static_cast<uint8_t>(random());
        stream.WriteByte(value);
        model.Write({value});
        break;
      }
      case 3:
      case 4:
        ASSERT_EQ(ReadUpTo(stream, size, op == 4), model.Read(size));
        break;
      case 5: {
        Bytes expected = model.Read(1);
        // ReadByte must give -1 exactly when the model has no byte at the position.
        ASSERT_EQ(stream.ReadByte(), expected.empty() ? -1 : expected[0]);
        break;
      }
      case 6: {
        auto origin = static_cast<SeekOrigin>(upTo(2));
        // Works out the offset for each origin that reaches the same target, so Current and End
        // are given negative offsets too.
        int64_t base = origin == SeekOrigin::Begin     ? 0
                       : origin == SeekOrigin::Current ? model.position
                                                       : static_cast<int64_t>(model.content.size());
        // Targets up to 8 bytes past the end make later writes leave zero gaps.
        int64_t target = upTo(static_cast<int>(model.content.size()) + 8);
        ASSERT_EQ(stream.Seek(target - base, origin), target);
        model.position = target;
        break;
      }
      case 7: {
        // Lengths up to 8 past the end grow the file with zeros; smaller ones cut it and may pull
        // the position back.
        int64_t length = upTo(static_cast<int>(model.content.size()) + 8);
        stream.SetLength(length);
        model.SetLength(length);
        break;
      }
      case 8:
        // Flush must not change position or length, which the checks below confirm.
        stream.Flush();
        break;
      case 9: {
        int64_t target = upTo(static_cast<int>(model.content.size()) + 8);
        stream.SetPosition(target);
        model.position = target;
        break;
      }
    }
    ASSERT_EQ(stream.Position(), model.position);
    // Checked while bytes may still be in the buffer, so Length must count them.
    ASSERT_EQ(stream.Length(), static_cast<int64_t>(model.content.size()));
  }
  stream.Dispose();
  // Dispose writes out the last buffered bytes, so the file on disk must equal the model.
  EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), model.content);
}

TEST(FileStreamModel, RandomSequencesMatchAByteVector) {
  // Size 1 means no buffer; 7 makes most transfers either fill the buffer or bypass it; 4096 is
  // the default.
  for (int32_t bufferSize : {1, 7, 4096}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      RunSequence(seed, bufferSize);
      // An ASSERT failure returns only from RunSequence, so the loop checks for it here and stops
      // at the first failing run.
      if (::testing::Test::HasFatalFailure()) {
        return;
      }
    }
  }
}

}  // namespace
