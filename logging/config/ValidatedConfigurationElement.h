// ValidatedConfigurationElement: the wrapper the section parser puts around every element it
// visits. It checks the values once, when it is made:
// - keys are trimmed; a value without a key is dropped with "Invalid property for '<name>' without
//   name. Value=<value>";
// - a key seen before (ignoring case) is dropped with "Duplicate value for '<name>'.
//   PropertyName=<key>. Skips Value=<value>. Existing Value=<first value>": the first value wins;
// - each problem is written at Debug ("Skipping {0}") and, when the throw flag is set, all of them
//   are thrown together as one InkwellConfigurationException (texts joined by CR LF).
// The root is made with CreateDeferringProblems instead: its problems are kept and thrown by
// ThrowProblems once the caller has applied the valid values (which may set the throw flag).
// Children are wrapped (with the same flag) when they are first reached by index, so a problem in
// child k surfaces after children 0..k-1 were handled; each wrapped child is kept, and once every
// child has been reached the list is complete and never rebuilt. The wrapped element is held only
// until then (an element without children not at all): what it was made from may go.
//
// Not thread-safe: one parse reads it on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/config/ILoggingConfigurationElement.h"

namespace Inkwell {
class ILogFactoryExceptionSettings;
}

namespace Inkwell::Config {

class ValidatedConfigurationElement final : public ILoggingConfigurationElement {
 public:
  // The element itself when it already is one; otherwise a wrapper. The throw flag is the
  // factory's ThrowConfigExceptions (when set, else its ThrowExceptions); when that gives false,
  // the same test on the global factory decides.
  static std::shared_ptr<ValidatedConfigurationElement> Create(const LoggingConfigurationElementPtr& element,
                                                               const ILogFactoryExceptionSettings* logFactory);

  // The element itself when it already is one (its problems were raised when it was made);
  // otherwise a wrapper that keeps its problems for ThrowProblems instead of throwing them now.
  static std::shared_ptr<ValidatedConfigurationElement> CreateDeferringProblems(
      const LoggingConfigurationElementPtr& element, const ILogFactoryExceptionSettings* logFactory);
  // The throw flag Create gives for this factory.
  static bool ThrowsConfigExceptions(const ILogFactoryExceptionSettings* logFactory);

  ValidatedConfigurationElement(LoggingConfigurationElementPtr element, bool throwConfigExceptions,
                                bool deferProblems = false);

  // The wrapped element's name, trimmed.
  const std::string& Name() const override { return name_; }
  // The checked values: trimmed keys, each key once, in order.
  const std::vector<ValuePair>& Values() const override { return values_; }
  std::size_t ChildCount() const override { return element_ ? element_->ChildCount() : children_.size(); }
  LoggingConfigurationElementPtr ChildAt(std::size_t index) override;
  // The wrapped child, as ChildAt.
  std::shared_ptr<ValidatedConfigurationElement> ValidatedChildAt(std::size_t index);

  // The value of the key (ignoring case), or the default.
  std::optional<std::string> GetOptionalValue(std::string_view key, std::optional<std::string> defaultValue) const;
  // See LoggingConfigurationElementExtensions::GetRequiredValue.
  std::string GetRequiredValue(std::string_view key, std::string_view sectionName) const;
  // Whether the value exists (the key given ignoring case) and, when it does, its position.
  const ValuePair* FindValue(std::string_view key) const;

  bool ThrowConfigExceptions() const noexcept { return throwConfigExceptions_; }
  // The flag of this element and of the children wrapped from now on.
  void SetThrowConfigExceptions(bool value) noexcept { throwConfigExceptions_ = value; }
  // The problems kept by CreateDeferringProblems: thrown as one InkwellConfigurationException
  // when the throw flag is set (then forgotten), otherwise nothing.
  void ThrowProblems();

 private:
  // Every element of a configuration the section parser reaches has one of these for the whole
  // parse, so it holds no more than it needs.
  LoggingConfigurationElementPtr element_;  // until every child is wrapped
  std::vector<std::shared_ptr<ValidatedConfigurationElement>> children_;
  std::string name_;
  std::vector<ValuePair> values_;
  std::unique_ptr<std::string> problems_;  // kept for ThrowProblems (by CreateDeferringProblems)
  uint32_t wrappedChildren_ = 0;
  bool throwConfigExceptions_;
};

}  // namespace Inkwell::Config
