// An expected exception as data (dotted type name and full message), and Raises(), which runs an
// action and says whether it raised exactly that. Tables of error cases then read as data:
//
//   EXPECT_TRUE(Raises({"System.IO.IOException", "Stream was too long."}, [&] { stream.Write(big); }));
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace TestSupport {

struct ExpectedError {
  std::string typeName;  // as Platform::Exception::TypeName() gives it
  std::string message;   // the whole Message(), parameter and object names included
};

// text + " (Parameter 'name')", the message of an argument kind.
inline std::string WithParameter(std::string_view text, std::string_view name) {
  return std::string(text) + " (Parameter '" + std::string(name) + "')";
}

template <typename Action>
::testing::AssertionResult Raises(const ExpectedError& expected, Action&& action) {
  try {
    action();
  } catch (const Platform::Exception& e) {
    if (e.TypeName() == expected.typeName && e.Message() == expected.message) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised " << e.TypeName() << " \"" << e.Message() << "\", expected "
                                         << expected.typeName << " \"" << expected.message << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "raised a foreign exception \"" << e.what() << "\", expected "
                                         << expected.typeName;
  }
  return ::testing::AssertionFailure() << "raised nothing, expected " << expected.typeName << " \""
                                       << expected.message << "\"";
}

}  // namespace TestSupport
