/*
 * Exercises FilteredStream with real encoder, decoder and newline filters over memory streams. It
 * covers output that does not depend on write sizes, CR LF split across writes, once-per-series
 * flushing, disposal, reads past blocks that filter to nothing, nesting, cancellation and each
 * refusal. A counting stream shows whether the source was reached at all.
 */
#include "mime/io/FilteredStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/FormatOptions.h"
#include "mime/encodings/Base64Encoder.h"
#include "testing/SlicedCodecs.h"
#include "mime/encodings/UUEncoder.h"
#include "mime/io/DecoderFilter.h"
#include "mime/io/EncoderFilter.h"
#include "mime/io/Unix2DosFilter.h"
#include "platform/CancellationToken.h"
#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/ShortReadStream.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::ContentEncoding;
using Missive::IO::FilteredStream;
using Missive::IO::Filters::DecoderFilter;
using Missive::IO::Filters::EncoderFilter;
using Missive::IO::Filters::Unix2DosFilter;
using Platform::Bytes;
using Platform::MemoryStream;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

// What the writer does for a leaf part: encoder, then the CR LF filter.
Bytes WriteThroughChain(ContentEncoding encoding, const Bytes& content, const Slicing& slicing) {
  MemoryStream sink;
  FilteredStream filtered(sink);
  filtered.Add(EncoderFilter::Create(encoding, 78));
  filtered.Add(Missive::FormatOptions::Default().CreateNewLineFilter(false));
  // The lambda's second argument is ignored: each slice goes to Write, and only the Flush below
  // ends the series.
  ForEachSlice(content, slicing, [&](std::span<const uint8_t> slice, bool) { filtered.Write(slice); });
  filtered.Flush();
  // Flush comes before Dispose, since disposal writes nothing and the encoder's tail would not
  // reach the sink.
  filtered.Dispose();
  return sink.ToArray();
}

TEST(FilteredStream, AnEncoderChainGivesTheSameBytesWhateverTheWriteSizes) {
  const std::pair<ContentEncoding, Bytes> cases[] = {
      {ContentEncoding::Base64, RandomBytes(20000, 5)},
      {ContentEncoding::QuotedPrintable, RandomText(20000, 6)},
      {ContentEncoding::QuotedPrintable, Bytes(3000, '\r')},
      {ContentEncoding::UUEncode, RandomBytes(5000, 7)},
      {ContentEncoding::Binary, RandomText(5000, 8)},
  };
  for (const auto& [encoding, content] : cases) {
    // A single slice longer than the content gives the one-write reference that each standard
    // slicing must match. For Binary, Create gives a pass-through filter, so only the newline
    // filter changes the bytes.
    const Bytes whole = WriteThroughChain(encoding, content, {content.size() + 1});
    for (const Slicing& slicing : StandardSlicings()) {
      SCOPED_TRACE(std::to_string(static_cast<int>(encoding)) + ", " + Describe(slicing));
      EXPECT_EQ(WriteThroughChain(encoding, content, slicing), whole);
    }
    // Every line ends with CR LF and nothing else.
    for (size_t i = 0; i < whole.size(); ++i) {
      if (whole[i] == '\n') {
        ASSERT_TRUE(i > 0 && whole[i - 1] == '\r') << "bare LF at " << i;
      }
    }
  }
}

TEST(FilteredStream, CrAndLfInSeparateWritesStayOneCrLf) {
  MemoryStream sink;
  FilteredStream filtered(sink);
  filtered.Add(std::make_shared<Unix2DosFilter>());
  // The CR ends the first write and its LF starts the second, and they must come out as one CR LF.
  // The bare LF after b gains a CR.
  const uint8_t a[] = {'a', '\r'};
  const uint8_t b[] = {'\n', 'b', '\n'};
  filtered.Write(a);
  filtered.Write(b);
  filtered.Flush();
  EXPECT_EQ(ToString(sink.ToArray()), "a\r\nb\r\n");
}

TEST(FilteredStream, FiltersAreFlushedOncePerSeriesOfWrites) {
  MemoryStream sink;
  FilteredStream filtered(sink);
  filtered.Add(EncoderFilter::Create(ContentEncoding::Base64, 78));
  filtered.Write(ToBytes("foob"));
  // Of the four bytes, the complete group is written at once and the fourth byte waits for Flush.
  EXPECT_EQ(ToString(sink.ToArray()), "Zm9v");
  filtered.Flush();
  // flushed_ is already set, so the second Flush neither flushes the encoder nor writes.
  filtered.Flush();
  EXPECT_EQ(ToString(sink.ToArray()), "Zm9vYg==\n") << "a second Flush writes nothing";
  // The write clears flushed_, so the next Flush encodes the single byte and writes "Zg==\n".
  filtered.Write(ToBytes("f"));
  filtered.Flush();
  EXPECT_EQ(ToString(sink.ToArray()), "Zm9vYg==\nZg==\n") << "a write starts a new series";
}

TEST(FilteredStream, DisposeNeitherFlushesNorClosesTheSource) {
  MemoryStream sink;
  {
    FilteredStream filtered(sink);
    filtered.Add(EncoderFilter::Create(ContentEncoding::Base64, 78));
    // Two bytes are less than a group, so the write sends nothing and disposal drops them. The
    // second Dispose must not throw.
    filtered.Write(ToBytes("fo"));
    filtered.Dispose();
    filtered.Dispose();
  }
  EXPECT_TRUE(sink.CanWrite());
  EXPECT_EQ(sink.Length(), 0);
}

TEST(FilteredStream, ReadsOnPastBlocksThatFilterToNothing) {
  const Bytes content = RandomBytes(3000, 9);
  Missive::Encodings::Base64Encoder encoder(78);
  // 8192 spaces come before the base64 text, so at least two full 4096-byte reads decode to
  // nothing.
  Bytes source(8192, ' ');
  const Bytes encoded = EncodeAll(encoder, content);
  source.insert(source.end(), encoded.begin(), encoded.end());

  for (int32_t perRead : {1, 7, 4096, 100000}) {
    SCOPED_TRACE(perRead);
    MemoryStream memory(std::make_shared<const Bytes>(source));
    TestSupport::ShortReadStream trickle(memory, perRead);
    FilteredStream filtered(trickle);
    filtered.Add(DecoderFilter::Create(ContentEncoding::Base64));
    Bytes decoded;
    uint8_t chunk[1000];
    // This loop stops at the first 0, so it gets the whole content only because Read keeps reading
    // through blocks that filter to nothing.
    for (int32_t read; (read = filtered.Read(chunk, 0, sizeof chunk)) > 0;) {
      decoded.insert(decoded.end(), chunk, chunk + read);
    }
    EXPECT_EQ(decoded, content);
  }

  // A uuencoded body behind a long preamble, through CopyTo, which stops at the first 0.
  Missive::Encodings::UUEncoder uu;
  // 10000 bytes of preamble before the begin line span more than two 4096-byte reads.
  Bytes uuSource(10000, 'x');
  uuSource.push_back('\n');
  const std::string begin = "begin 644 f\n";
  uuSource.insert(uuSource.end(), begin.begin(), begin.end());
  const Bytes body = EncodeAll(uu, content);
  uuSource.insert(uuSource.end(), body.begin(), body.end());
  MemoryStream memory(std::make_shared<const Bytes>(uuSource));
  FilteredStream filtered(memory);
  filtered.Add(DecoderFilter::Create(ContentEncoding::UUEncode));
  MemoryStream copy;
  // CopyTo stops at its first 0 from Read, so the copy completes only because no Read returns 0
  // while the preamble is consumed.
  filtered.CopyTo(copy, 4096);
  EXPECT_EQ(copy.ToArray(), content);
}

TEST(FilteredStream, ReadingNeverFlushesTheFilters) {
  // Six characters: the first four decode to the 3 bytes read, and the last two form an incomplete
  // group that reading never flushes out.
  MemoryStream memory(std::make_shared<const Bytes>(ToBytes("QUJDRA")));
  FilteredStream filtered(memory);
  filtered.Add(DecoderFilter::Create(ContentEncoding::Base64));
  uint8_t chunk[16];
  EXPECT_EQ(filtered.Read(chunk, 0, 16), 3);
  EXPECT_EQ(filtered.Read(chunk, 0, 16), 0) << "the incomplete quartet gives nothing";
}

TEST(FilteredStream, FlushAfterReadingWritesNothing) {
  MemoryStream memory;
  memory.Write(ToBytes("abc"));
  memory.SetPosition(0);
  FilteredStream filtered(memory);
  // Even with the filter built with true, Flush after a Read returns early because the read
  // cleared lastWasWrite_, so the memory stream keeps its 3 bytes.
  filtered.Add(std::make_shared<Unix2DosFilter>(true));
  uint8_t chunk[16];
  EXPECT_EQ(filtered.Read(chunk, 0, 16), 3);
  filtered.Flush();
  EXPECT_EQ(memory.Length(), 3);
}

TEST(FilteredStream, ANestedFilteredStreamReceivesTheBlocks) {
  MemoryStream sink;
  FilteredStream inner(sink);
  inner.Add(std::make_shared<Unix2DosFilter>());
  // outer writes its filtered blocks through inner's own Write, so inner's filter turns the
  // encoder's LFs into CR LF.
  FilteredStream outer(inner);
  outer.Add(EncoderFilter::Create(ContentEncoding::Base64, 78));
  // 60 bytes encode to 80 characters: one 76-character line, then 4 more, each ended with a line
  // break that inner converts.
  outer.Write(Bytes(60, 0xFF));
  outer.Flush();
  // inner is flushed separately, since outer's Flush only writes to inner and never flushes it.
  inner.Flush();
  EXPECT_EQ(ToString(sink.ToArray()), std::string(76, '/') + "\r\n////\r\n");
}

TEST(FilteredStream, ACanceledTokenStopsBeforeTheSource) {
  MemoryStream memory;
  TestSupport::CountingStream counting(memory);
  FilteredStream filtered(counting);
  Platform::CancellationTokenSource source;
  // The token is canceled before any call, so every call below must fail.
  source.Cancel();
  const ExpectedError canceled{"System.OperationCanceledException", Platform::Wordings::OperationCanceled};
  const Bytes data = ToBytes("abc");
  EXPECT_TRUE(Raises(canceled, [&] { filtered.Write(data, source.Token()); }));
  EXPECT_TRUE(Raises(canceled, [&] { filtered.Write(data, 0, 3, source.Token()); }));
  Bytes buffer(4);
  EXPECT_TRUE(Raises(canceled, [&] { filtered.Read(buffer, source.Token()); }));
  // Zero counted calls show that each check came before the source was reached.
  EXPECT_EQ(counting.Calls(TestSupport::CountingStream::Member::Write), 0);
  EXPECT_EQ(counting.Calls(TestSupport::CountingStream::Member::Read), 0);

  // Through a nested filtered stream, the inner one makes the check.
  FilteredStream outer(filtered);
  // outer has no filters, so its block goes to filtered.Write with the token unchecked. filtered's
  // own write path then raises before it reaches the counting stream.
  EXPECT_TRUE(Raises(canceled, [&] { outer.Write(data, source.Token()); }));
  EXPECT_EQ(counting.Calls(TestSupport::CountingStream::Member::Write), 0);
}

TEST(FilteredStream, RefusesWhatItCannotDo) {
  MemoryStream readOnly(std::make_shared<const Bytes>(ToBytes("abc")));
  FilteredStream filtered(readOnly);
  const Bytes data = ToBytes("abc");
  Bytes buffer(4);
  const std::string range = Platform::Wordings::ArgumentOutOfRange;
  EXPECT_FALSE(filtered.CanSeek());
  EXPECT_TRUE(filtered.CanRead());
  EXPECT_FALSE(filtered.CanWrite());
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support writing"},
                     [&] { filtered.Write(data); }));
  // Flush checks write support before looking at lastWasWrite_, so it fails on a read-only source
  // even with nothing to flush.
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support writing"},
                     [&] { filtered.Flush(); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "Cannot get the length of the stream"},
                     [&] { filtered.Length(); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support seeking"},
                     [&] { filtered.Position(); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support seeking"},
                     [&] { filtered.SetPosition(0); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support seeking"},
                     [&] { filtered.Seek(0, Platform::SeekOrigin::Begin); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "Cannot set a length on the stream"},
                     [&] { filtered.SetLength(0); }));
  // Offset 5 is past the 4-byte buffer, and offset 1 with count 4 runs past its end.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "offset")},
                     [&] { filtered.Read(buffer, 5, 0); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "count")},
                     [&] { filtered.Read(buffer, 1, 4); }));
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter(Platform::Wordings::ArgumentNull, "filter")},
                     [&] { filtered.Add(nullptr); }));

  MemoryStream writeOnlySink;
  TestSupport::CountingStream sink(writeOnlySink);
  FilteredStream writer(sink);
  // A writable source is needed here, because the argument checks run only after the write-support
  // check passes.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "offset")},
                     [&] { writer.Write(data, -1, 1); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "count")},
                     [&] { writer.Write(data, 0, 4); }));

  // After Dispose, every member that checks disposal raises ObjectDisposedException naming
  // FilteredStream, including SetLength and Add.
  filtered.Dispose();
  const ExpectedError disposed{"System.ObjectDisposedException",
                               std::string(Platform::Wordings::ObjectDisposed) + "\nObject name: 'FilteredStream'."};
  EXPECT_TRUE(Raises(disposed, [&] { filtered.Read(buffer); }));
  EXPECT_TRUE(Raises(disposed, [&] { filtered.Write(data); }));
  EXPECT_TRUE(Raises(disposed, [&] { filtered.Flush(); }));
  EXPECT_TRUE(Raises(disposed, [&] { filtered.SetLength(0); }));
  EXPECT_TRUE(Raises(disposed, [&] { filtered.Add(std::make_shared<Unix2DosFilter>()); }));
}

}  // namespace
