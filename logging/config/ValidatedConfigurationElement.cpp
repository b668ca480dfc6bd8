/*
 * Wraps one configuration element and checks its values once, in the constructor: keys are
 * trimmed, blank or repeated keys are dropped, and each drop becomes a problem text. The problem
 * texts are capped near the internal log's message length, then thrown at once, or kept for
 * ThrowProblems when the caller defers them. Children are wrapped lazily by ValidatedChildAt, each
 * with this element's current throw flag. Once every child has a wrapper, the source element is
 * released. The throw flag comes from the factory's settings, falling back to the global
 * factory's.
 */
#include "logging/config/ValidatedConfigurationElement.h"

#include <string_view>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

// What one element's problems keep, and of a value a problem quotes: as much as the internal log
// keeps of one message. So a key repeated many times after a long value cannot multiply it.
constexpr std::size_t kMaxProblemLength = InternalLogger::kMaxMessageLength;

// The value as a problem quotes it: a longer one keeps its start, up to the start of a UTF-8
// sequence, and ends in "...(N more characters)".
std::string Quoted(const std::optional<std::string>& value) {
  // A missing value is quoted as an empty text.
  const std::string_view text = value ? std::string_view(*value) : std::string_view();
  if (text.size() <= kMaxProblemLength) return std::string(text);
  // For a value L+10 bytes long, where L is the limit, this keeps L-64 bytes and appends "...(74
  // more characters)"; the count is in bytes. The subtraction needs the limit to exceed 64.
  std::size_t keep = kMaxProblemLength - 64;  // room for the mark
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return std::string(text.substr(0, keep)) + "...(" + std::to_string(text.size() - keep) + " more characters)";
}

bool FactoryThrowsConfigExceptions(const ILogFactoryExceptionSettings* settings) {
  // No settings means no throwing.
  if (settings == nullptr) return false;
  const std::optional<bool> configExceptions = settings->ThrowConfigExceptions();
  // An explicit ThrowConfigExceptions wins, even when it is false; only when it is unset does
  // ThrowExceptions decide.
  return configExceptions.has_value() ? *configExceptions : settings->ThrowExceptions();
}

}  // namespace

bool ValidatedConfigurationElement::ThrowsConfigExceptions(const ILogFactoryExceptionSettings* logFactory) {
  // The global settings can only turn throwing on, never off: a factory that yields false still
  // throws when the global one yields true.
  return FactoryThrowsConfigExceptions(logFactory) || FactoryThrowsConfigExceptions(GlobalLogFactorySettings());
}

std::shared_ptr<ValidatedConfigurationElement> ValidatedConfigurationElement::Create(
    const LoggingConfigurationElementPtr& element, const ILogFactoryExceptionSettings* logFactory) {
  // An element that is already validated is returned as it is: it is not rechecked and keeps its
  // own throw flag.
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
  std::size_t problemsLeftOut = 0;
  for (const auto& [rawKey, value] : element_->Values()) {
    std::string key(Platform::Trim(rawKey));
    // The lookup covers only the values kept so far and ignores case, so "Layout" after "layout"
    // is a duplicate, and the first value stays.
    const ValuePair* existing = key.empty() ? nullptr : FindValue(key);
    if (!key.empty() && existing == nullptr) {
      values_.emplace_back(std::move(key), value);
      continue;
    }
    // The problem's text only where it goes: the internal log at Debug, and the problems to throw
    // while they are short of their limit.
    const bool kept = (throwConfigExceptions_ || deferProblems) && problems.size() < kMaxProblemLength;
    if (!kept && (throwConfigExceptions_ || deferProblems)) ++problemsLeftOut;
    // When nothing would read the text, it is not built at all, which avoids quoting long values
    // for nothing.
    if (!kept && !InternalLogger::IsDebugEnabled()) continue;
    const std::string problem =
        key.empty() ? "Invalid property for '" + name_ + "' without name. Value=" + Quoted(value)
                    : "Duplicate value for '" + name_ + "'. PropertyName=" + key + ". Skips Value=" + Quoted(value) +
                          ". Existing Value=" + Quoted(existing->second);
    InternalLogger::Debug("Skipping {0}", problem);
    if (kept) {
      if (!problems.empty()) problems += "\r\n";
      problems += problem;
    }
  }
  // The tail reports how many problems were counted but not kept, e.g. "...(3 more problems)".
  if (problemsLeftOut > 0) problems += "\r\n...(" + std::to_string(problemsLeftOut) + " more problems)";
  // A childless element is released at once; ChildCount then returns children_.size(), which is 0.
  if (element_->ChildCount() == 0) element_.reset();
  if (problems.empty()) return;
  problems_ = std::make_unique<std::string>(std::move(problems));
  // When problems are not deferred, they are thrown here only if the throw flag is set; otherwise
  // they stay stored in problems_.
  if (!deferProblems) ThrowProblems();
}

void ValidatedConfigurationElement::ThrowProblems() {
  if (!problems_ || !throwConfigExceptions_) return;
  // Clearing problems_ before the throw means a second call does nothing.
  throw InkwellConfigurationException(*std::exchange(problems_, nullptr));
}

LoggingConfigurationElementPtr ValidatedConfigurationElement::ChildAt(std::size_t index) {
  return ValidatedChildAt(index);
}

std::shared_ptr<ValidatedConfigurationElement> ValidatedConfigurationElement::ValidatedChildAt(std::size_t index) {
  // The slots are sized on first access. After element_ is released the size is fixed, and a bad
  // index makes at() throw std::out_of_range.
  if (element_ && children_.size() != element_->ChildCount()) children_.resize(element_->ChildCount());
  std::shared_ptr<ValidatedConfigurationElement>& slot = children_.at(index);
  if (!slot) {
    // Children are created without deferral, so a child's problems throw when the child is first
    // reached.
    slot = std::make_shared<ValidatedConfigurationElement>(element_->ChildAt(index), throwConfigExceptions_);
    // When the last empty slot is filled, the source element is released; later ChildCount calls
    // read children_.size().
    if (++wrappedChildren_ == children_.size()) element_.reset();
  }
  return slot;
}

const ILoggingConfigurationElement::ValuePair* ValidatedConfigurationElement::FindValue(std::string_view key) const {
  for (const ValuePair& pair : values_) {
    // A linear search that compares ordinally and ignores case; the first match wins, and with
    // deduplicated keys there is at most one.
    if (Platform::EqualsOrdinalIgnoreCase(pair.first, key)) return &pair;
  }
  return nullptr;
}

std::optional<std::string> ValidatedConfigurationElement::GetOptionalValue(
    std::string_view key, std::optional<std::string> defaultValue) const {
  const ValuePair* pair = FindValue(key);
  // The default is used only when the key is absent; an empty value that is present is returned as
  // it is.
  return pair != nullptr ? pair->second : defaultValue;
}

std::string ValidatedConfigurationElement::GetRequiredValue(std::string_view key, std::string_view sectionName) const {
  return LoggingConfigurationElementExtensions::GetRequiredValue(*this, key, sectionName);
}

}  // namespace Inkwell::Config
