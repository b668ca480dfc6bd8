/*
 * Registers the fixture exception kinds with the type registry and builds the exception chains and
 * the aggregate that the renderer tests use.
 */
#include "testing/ExceptionFixtures.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ExceptionData.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace TestSupport::Exceptions {

const Platform::ModuleInfo& RegisterExceptionFixtures() {
  // call_once limits registration to a single run even when several threads call this; every later
  // call returns the same ModuleInfo.
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("TestSupport.Exceptions", "1.0.0.0");
    module.Class<TestException>("TestSupport.Exceptions.TestException")
        .Base<Platform::Exception>()
        .NoCreator()
        .ReadOnly("Detail", &TestException::Detail)
        .ReadOnly("Hint", &TestException::Hint);
    module.Class<BrokenException>("TestSupport.Exceptions.BrokenException")
        .Base<Platform::Exception>()
        .NoCreator()
        .ReadOnly("Broken", &BrokenException::Broken);
    // registered points at what the registry returns, not at the local builder, which is moved
    // into Register.
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));
  });
  return *registered;
}

std::exception_ptr MakeDetailedException(int32_t hresult) {
  // Built innermost first, because each constructor takes its inner exception.
  auto root = std::make_exception_ptr(Platform::InvalidOperationException("Root cause"));
  auto sector = std::make_exception_ptr(Platform::FormatException("Bad sector", root));
  Platform::IOException outer("Disk full", sector);
  outer.Data().Set(Platform::Value("a"), Platform::Value(1));
  outer.Data().Set(Platform::Value("b"), Platform::Value(2));
  outer.SetHResult(hresult);
  outer.SetSource("Quillon.Reader");
  return std::make_exception_ptr(std::move(outer));
}

std::exception_ptr MakeChain(int count) {
  std::exception_ptr inner;
  // Builds from the innermost level outwards, so each new exception takes the previous one as its
  // inner. For count 3, Level 2 and Level 1 are IOExceptions and Level 0 is an
  // InvalidOperationException holding Level 1. A count of 0 or less returns a null pointer.
  for (int level = count - 1; level >= 0; --level) {
    const std::string message = "Level " + std::to_string(level);
    inner = level == 0 ? std::make_exception_ptr(Platform::InvalidOperationException(message, inner))
                       : std::make_exception_ptr(Platform::IOException(message, inner));
  }
  return inner;
}

std::exception_ptr MakeAggregateOfTwo() {
  return std::make_exception_ptr(Platform::AggregateException(std::vector<std::exception_ptr>{
      std::make_exception_ptr(Platform::IOException("First")),
      std::make_exception_ptr(Platform::FormatException("Second"))}));
}

}  // namespace TestSupport::Exceptions
