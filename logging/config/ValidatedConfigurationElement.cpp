#include "logging/config/ValidatedConfigurationElement.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

bool FactoryThrowsConfigExceptions(const ILogFactoryExceptionSettings* settings) {
  if (settings == nullptr) return false;
  const std::optional<bool> configExceptions = settings->ThrowConfigExceptions();
  return configExceptions.has_value() ? *configExceptions : settings->ThrowExceptions();
}

}  // namespace

bool ValidatedConfigurationElement::ThrowsConfigExceptions(const ILogFactoryExceptionSettings* logFactory) {
  return FactoryThrowsConfigExceptions(logFactory) || FactoryThrowsConfigExceptions(GlobalLogFactorySettings());
}

std::shared_ptr<ValidatedConfigurationElement> ValidatedConfigurationElement::Create(
    const LoggingConfigurationElementPtr& element, const ILogFactoryExceptionSettings* logFactory) {
  if (auto validated = std::dynamic_pointer_cast<ValidatedConfigurationElement>(element)) return validated;
  return std::make_shared<ValidatedConfigurationElement>(element, ThrowsConfigExceptions(logFactory));
}

std::shared_ptr<ValidatedConfigurationElement> ValidatedConfigurationElement::CreateDeferringProblems(
    const LoggingConfigurationElementPtr& element, const ILogFactoryExceptionSettings* logFactory) {
  if (auto validated = std::dynamic_pointer_cast<ValidatedConfigurationElement>(element)) return validated;
  return std::make_shared<ValidatedConfigurationElement>(element, ThrowsConfigExceptions(logFactory), true);
}

ValidatedConfigurationElement::ValidatedConfigurationElement(LoggingConfigurationElementPtr element,
                                                             bool throwConfigExceptions, bool deferProblems)
    : element_(std::move(element)), throwConfigExceptions_(throwConfigExceptions) {
  name_ = std::string(Platform::Trim(element_->Name()));
  std::string problems;
  for (const auto& [rawKey, value] : element_->Values()) {
    std::string key(Platform::Trim(rawKey));
    std::string problem;
    if (key.empty()) {
      problem = "Invalid property for '" + name_ + "' without name. Value=" + value.value_or("");
    } else if (const ValuePair* existing = FindValue(key)) {
      problem = "Duplicate value for '" + name_ + "'. PropertyName=" + key + ". Skips Value=" + value.value_or("") +
                ". Existing Value=" + existing->second.value_or("");
    } else {
      values_.emplace_back(std::move(key), value);
      continue;
    }
    InternalLogger::Debug("Skipping {0}", problem);
    if (throwConfigExceptions_ || deferProblems) {
      if (!problems.empty()) problems += "\r\n";
      problems += problem;
    }
  }
  if (element_->ChildCount() == 0) element_.reset();
  if (problems.empty()) return;
  problems_ = std::make_unique<std::string>(std::move(problems));
  if (!deferProblems) ThrowProblems();
}

void ValidatedConfigurationElement::ThrowProblems() {
  if (!problems_ || !throwConfigExceptions_) return;
  throw InkwellConfigurationException(*std::exchange(problems_, nullptr));
}

LoggingConfigurationElementPtr ValidatedConfigurationElement::ChildAt(std::size_t index) {
  return ValidatedChildAt(index);
}

std::shared_ptr<ValidatedConfigurationElement> ValidatedConfigurationElement::ValidatedChildAt(std::size_t index) {
  if (element_ && children_.size() != element_->ChildCount()) children_.resize(element_->ChildCount());
  std::shared_ptr<ValidatedConfigurationElement>& slot = children_.at(index);
  if (!slot) {
    slot = std::make_shared<ValidatedConfigurationElement>(element_->ChildAt(index), throwConfigExceptions_);
    if (++wrappedChildren_ == children_.size()) element_.reset();
  }
  return slot;
}

const ILoggingConfigurationElement::ValuePair* ValidatedConfigurationElement::FindValue(std::string_view key) const {
  for (const ValuePair& pair : values_) {
    if (Platform::EqualsOrdinalIgnoreCase(pair.first, key)) return &pair;
  }
  return nullptr;
}

std::optional<std::string> ValidatedConfigurationElement::GetOptionalValue(
    std::string_view key, std::optional<std::string> defaultValue) const {
  const ValuePair* pair = FindValue(key);
  return pair != nullptr ? pair->second : defaultValue;
}

std::string ValidatedConfigurationElement::GetRequiredValue(std::string_view key, std::string_view sectionName) const {
  return LoggingConfigurationElementExtensions::GetRequiredValue(*this, key, sectionName);
}

}  // namespace Inkwell::Config
