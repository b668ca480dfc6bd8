// Condition parser fuzz target: ConditionParser::ParseExpression on arbitrary text with the shared
// item registry. A parsed tree is printed and evaluated against a fixed event built here (Warn,
// logger "Fuzz.Logger", a message and an exception). Only the parse errors may escape parsing
// (ConditionParseException, the number errors FormatException and OverflowException, the level
// parser's ArgumentException, and the layout parser's InkwellConfigurationException when its throw
// policy is on); only ConditionEvaluationException may escape evaluation; printing never raises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Exception.h"

namespace {

using Inkwell::Conditions::ConditionEvaluationException;
using Inkwell::Conditions::ConditionExpressionPtr;
using Inkwell::Conditions::ConditionParseException;
using Inkwell::Conditions::ConditionParser;

struct Setup {
  Setup() { Inkwell::Internal::RegisterLibrary(); }
  std::shared_ptr<Inkwell::LogEventInfo> event = std::make_shared<Inkwell::LogEventInfo>(
      Inkwell::LogLevel::Warn, "Fuzz.Logger", nullptr, "an error {0}", std::vector<Platform::Value>{42},
      std::make_exception_ptr(Platform::InvalidOperationException("fuzz failure")));
};

bool IsExpectedParseError(const Platform::Exception& error) {
  const std::string type = error.TypeName();
  return type == "Inkwell.Conditions.ConditionParseException" || type == "System.FormatException" ||
         type == "System.OverflowException" || type == "System.ArgumentException" ||
         type == "Inkwell.InkwellConfigurationException";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static Setup* setup = new Setup();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  ConditionExpressionPtr tree;
  try {
    tree = ConditionParser::ParseExpression(text);
  } catch (const Platform::Exception& error) {
    if (!IsExpectedParseError(error)) std::abort();
    return 0;
  } catch (...) {
    std::abort();
  }
  if (!tree) std::abort();
  try {
    (void)tree->ToString();
  } catch (...) {
    std::abort();
  }
  try {
    (void)tree->Evaluate(*setup->event);
  } catch (const ConditionEvaluationException&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
