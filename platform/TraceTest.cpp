/*
 * Checks that trace captures nest: while the inner capture exists only it receives lines. After it
 * ends, lines reach the outer one again, and lines written before any capture are lost.
 */
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/TraceCapture.h"

namespace {

TEST(Trace, CapturesNestAndRestoreThePreviousSink) {
  Platform::Trace::WriteLine("dropped: no sink installed");
  TestSupport::TraceCapture outer;
  Platform::Trace::WriteLine("first");
  {
    TestSupport::TraceCapture inner;
    Platform::Trace::WriteLine("second");
    EXPECT_EQ(inner.Lines(), (std::vector<std::string>{"second"}));
  }
  Platform::Trace::WriteLine("third");
  EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"first", "third"}));
}

}  // namespace
