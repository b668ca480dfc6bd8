// Exceptions for the tests of the exception renderers, with the kinds below described in the type
// registry under the module "TestSupport.Exceptions" (RegisterExceptionFixtures()).
//
//   TestException            a kind that adds two readable properties: Detail and Hint (either
//                            may be empty)
//   BrokenException          a kind whose ToString() and whose added property Broken raise
//                            InvalidOperationException "broken member"
//   MakeDetailedException    an IOException with data, HResult, source and an inner chain
//   MakeChain                a chain of exceptions, outermost first
//   MakeAggregateOfTwo       an AggregateException of two exceptions
//
// Expectations that show a stack take it from Platform::ExceptionStackTrace: the exceptions
// capture the real stack where they are made.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/Exception.h"
#include "platform/ModuleInfo.h"

namespace TestSupport::Exceptions {

class TestException : public Platform::Exception {
 public:
  explicit TestException(std::string message, std::string detail = {}, std::string hint = {},
                         std::exception_ptr inner = nullptr)
      : Platform::Exception(std::move(message), std::move(inner)), detail_(std::move(detail)), hint_(std::move(hint)) {}

  std::string TypeName() const override { return "TestSupport.Exceptions.TestException"; }
  const std::string& Detail() const noexcept { return detail_; }
  const std::string& Hint() const noexcept { return hint_; }

 private:
  std::string detail_;
  std::string hint_;
};

class BrokenException : public Platform::Exception {
 public:
  explicit BrokenException(std::string message, std::exception_ptr inner = nullptr)
      : Platform::Exception(std::move(message), std::move(inner)) {}

  std::string TypeName() const override { return "TestSupport.Exceptions.BrokenException"; }
  std::string ToString() const override { throw Platform::InvalidOperationException("broken member"); }
  std::string Broken() const { throw Platform::InvalidOperationException("broken member"); }
};

// Registers the kinds above once per process.
const Platform::ModuleInfo& RegisterExceptionFixtures();

// IOException "Disk full" with the data entries a = 1 and b = 2 (in that order), the HResult given,
// the source "Quillon.Reader" and the inner chain FormatException "Bad sector", then
// InvalidOperationException "Root cause".
std::exception_ptr MakeDetailedException(int32_t hresult = 5);
// `count` exceptions, each the inner exception of the one before: "Level 0" (outermost,
// InvalidOperationException), "Level 1", ... (IOException).
std::exception_ptr MakeChain(int count);
// AggregateException of IOException "First" and FormatException "Second".
std::exception_ptr MakeAggregateOfTwo();

}  // namespace TestSupport::Exceptions
