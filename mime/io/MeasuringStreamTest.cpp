/*
 * Tests MeasuringStream. The first test traces the two counters through writes, seeks and
 * SetLength. The second checks the exceptions raised for reads, bad slices, a bad origin and use
 * after Dispose, matched by exception type and message.
 */
#include "mime/io/MeasuringStream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Bytes.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::IO::MeasuringStream;
using Platform::Bytes;
using Platform::SeekOrigin;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

TEST(MeasuringStream, CountsWritesAndSeeksWithinTheLength) {
  MeasuringStream stream;
  EXPECT_FALSE(stream.CanRead());
  EXPECT_TRUE(stream.CanWrite());
  EXPECT_TRUE(stream.CanSeek());
  // Ten bytes give position 10 and length 10.
  stream.Write(Bytes(10, 1));
  EXPECT_EQ(stream.Seek(0, SeekOrigin::Begin), 0);
  // The slice at offset 2 counts 4 bytes from position 0, so the position is 4 while the length
  // stays 10.
  stream.Write(Bytes(8, 1), 2, 4);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(stream.Length(), 10);
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::End), 9);
  // From position 9 the first byte reaches 10, still inside the length, and only the second raises
  // the length to 11.
  stream.WriteByte(0);
  stream.WriteByte(0);
  EXPECT_EQ(stream.Length(), 11);
  // Position and length are both 11 here, so a step of 1 passes the end, and -12 from the end
  // gives -1.
  EXPECT_TRUE(Raises({"System.IO.IOException", "Cannot seek beyond the end of the stream"},
                     [&] { stream.Seek(1, SeekOrigin::Current); }));
  EXPECT_TRUE(Raises({"System.IO.IOException", "Cannot seek to a position before the beginning of the stream"},
                     [&] { stream.Seek(-12, SeekOrigin::End); }));
  // Shrinking to 5 pulls the position from 11 to 5; growing to 50 then leaves it at 5.
  stream.SetLength(5);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Length(), 5);
  stream.SetLength(50);
  EXPECT_EQ(stream.Position(), 5);
  stream.Flush();
}

TEST(MeasuringStream, RefusesReadsAndBadArguments) {
  MeasuringStream stream;
  Bytes buffer(4);
  const std::string range = Platform::Wordings::ArgumentOutOfRange;
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support reading"},
                     [&] { stream.Read(buffer); }));
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support reading"},
                     [&] { stream.Read(buffer, 0, 4); }));
  // Offset 5 lies past the 4-byte buffer, and offset 2 leaves only 2 bytes for a count of 3.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "offset")},
                     [&] { stream.Write(buffer, 5, 0); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "count")},
                     [&] { stream.Write(buffer, 2, 3); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "value")},
                     [&] { stream.SetLength(-1); }));
  // A cast origin of 7 matches none of Begin, Current and End.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter("Invalid SeekOrigin specified", "origin")},
                     [&] { stream.Seek(0, static_cast<SeekOrigin>(7)); }));
  stream.Dispose();
  // After Dispose even Length and Flush throw, and the stream's name is appended to the message.
  const ExpectedError disposed{"System.ObjectDisposedException",
                               std::string(Platform::Wordings::ObjectDisposed) + "\nObject name: 'MeasuringStream'."};
  EXPECT_TRUE(Raises(disposed, [&] { stream.Write(buffer); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream.Length(); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream.Flush(); }));
}

}  // namespace
