#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Platform::ArgumentNullException;
using Platform::Exception;
using Platform::IOException;

[[noreturn]] void RaiseInner() { throw IOException("disk gone"); }

TEST(Exception, ChainToStringShape) {
  std::exception_ptr inner;
  try {
    RaiseInner();
  } catch (...) {
    inner = std::current_exception();
  }
  Platform::InvalidOperationException outer("outer failed", inner);
  std::string text = outer.ToString();
  EXPECT_EQ(text.rfind("System.InvalidOperationException: outer failed ---> System.IO.IOException: disk gone", 0), 0u)
      << text;
  EXPECT_NE(text.find("   --- End of inner exception stack trace ---"), std::string::npos);
  EXPECT_NE(text.find("RaiseInner"), std::string::npos) << text;
}

TEST(Exception, StackTextStartsAtRaisingFunction) {
  try {
    throw ArgumentNullException("stream");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Value cannot be null. (Parameter 'stream')");
    std::string frames = e.StackTraceText();
    EXPECT_EQ(frames.find("   at "), 0u) << frames;
    std::string first = frames.substr(0, frames.find('\n'));
    EXPECT_NE(first.find("StackTextStartsAtRaisingFunction"), std::string::npos) << frames;
    EXPECT_NE(first.find("ExceptionTest.cpp:line "), std::string::npos) << frames;
  }
}

TEST(Exception, ForeignExceptionsThroughFreeFunctions) {
  auto badAlloc = std::make_exception_ptr(std::bad_alloc());
  EXPECT_EQ(Platform::ExceptionMessage(badAlloc), "Insufficient memory to continue the execution of the program.");
  EXPECT_EQ(Platform::ExceptionTypeName(badAlloc), "System.OutOfMemoryException");
  auto runtime = std::make_exception_ptr(std::runtime_error("boom"));
  EXPECT_EQ(Platform::ExceptionToString(runtime), "std::runtime_error: boom");
  EXPECT_EQ(Platform::ExceptionStackTrace(runtime), "");
}

}  // namespace
