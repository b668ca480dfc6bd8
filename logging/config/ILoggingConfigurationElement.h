// ILoggingConfigurationElement: the abstract element tree the configuration section parser reads
// (LoggingConfigurationParser). An element has a name, an ordered list of named text values (keys
// are not unique at this level) and ordered child elements. Elements are shared
// (std::shared_ptr); children are reached by index, so a wrapper can make them lazily.
//
// LoggingConfigurationElementExtensions reads names and values of any element in one uniform way:
// names and keys are compared after trimming and ignoring case (ordinal).
//
// Example:
//   for (const auto& child : element->Children())
//     if (LoggingConfigurationElementExtensions::MatchesName(child.get(), "target")) ...
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Inkwell::Config {

class ILoggingConfigurationElement {
 public:
  // One named value; the value may be absent (an XML element never gives an absent one).
  using ValuePair = std::pair<std::string, std::optional<std::string>>;

  class ChildRange;

  virtual ~ILoggingConfigurationElement() = default;

  virtual const std::string& Name() const = 0;
  virtual const std::vector<ValuePair>& Values() const = 0;
  virtual std::size_t ChildCount() const = 0;
  // The child at index (< ChildCount()). A wrapper may build it here, and may raise for it.
  virtual std::shared_ptr<ILoggingConfigurationElement> ChildAt(std::size_t index) = 0;
  // The children in order, each read through ChildAt when the iteration reaches it.
  ChildRange Children();

  virtual std::string ToString() const { return Name(); }

 protected:
  ILoggingConfigurationElement() = default;
  ILoggingConfigurationElement(const ILoggingConfigurationElement&) = default;
  ILoggingConfigurationElement& operator=(const ILoggingConfigurationElement&) = default;
};

using LoggingConfigurationElementPtr = std::shared_ptr<ILoggingConfigurationElement>;

// A forward range over an element's children that reads each one when it is reached.
class ILoggingConfigurationElement::ChildRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LoggingConfigurationElementPtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    Iterator() = default;
    Iterator(ILoggingConfigurationElement* element, std::size_t index) : element_(element), index_(index) {}
    value_type operator*() const { return element_->ChildAt(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return index_ == other.index_; }

   private:
    ILoggingConfigurationElement* element_ = nullptr;
    std::size_t index_ = 0;
  };

  explicit ChildRange(ILoggingConfigurationElement* element) : element_(element) {}
  Iterator begin() const { return Iterator(element_, 0); }
  Iterator end() const { return Iterator(element_, element_->ChildCount()); }

 private:
  ILoggingConfigurationElement* element_;
};

inline ILoggingConfigurationElement::ChildRange ILoggingConfigurationElement::Children() { return ChildRange(this); }

// Uniform reads of names and values. Every name and key comparison trims and ignores case.
class LoggingConfigurationElementExtensions {
 public:
  LoggingConfigurationElementExtensions() = delete;

  // The element exists and its trimmed Name equals name.
  static bool MatchesName(const ILoggingConfigurationElement* element, std::string_view name);
  // Returns when one name matches; otherwise Platform::InvalidOperationException "Assertion failed.
  // Expected element name 'a|b', actual: 'c'." (a wrong name is a caller's error).
  static void AssertName(const ILoggingConfigurationElement* element, std::initializer_list<std::string_view> names);

  // The value of the first pair whose key matches (for a validated element, its lookup); the
  // default when there is none, or when that first pair holds no value.
  static std::optional<std::string> GetOptionalValue(const ILoggingConfigurationElement& element, std::string_view key,
                                                     std::optional<std::string> defaultValue);
  // InkwellConfigurationException "Expected <key> on <name> in <section>" when absent, "Expected
  // non-empty <key> on <name> in <section>" when blank.
  static std::string GetRequiredValue(const ILoggingConfigurationElement& element, std::string_view key,
                                      std::string_view sectionName);
  // The trimmed value read as "true"/"false" ignoring case; absent or empty gives the default.
  // Anything else: the boolean-value problem, thrown when the exception policy says so, otherwise
  // written at Error; the default is returned.
  static bool GetOptionalBooleanValue(const ILoggingConfigurationElement& element, std::string_view key,
                                      bool defaultValue);
  // The "type" value (required when a section name is given, else optional and "" when absent),
  // without its namespace prefix, trimmed.
  static std::string GetConfigItemTypeAttribute(const ILoggingConfigurationElement& element,
                                                std::optional<std::string_view> sectionName = std::nullopt);
  // The children whose Name matches, in order (one walk over all children).
  static std::vector<LoggingConfigurationElementPtr> FilterChildren(ILoggingConfigurationElement& element,
                                                                    std::string_view name);
  // The part after the first ':', or the whole text; absent text gives "".
  static std::string StripOptionalNamespacePrefix(std::optional<std::string_view> text);

  // Parses a trimmed "true"/"false" ignoring case (and nothing else): FormatException otherwise.
  static bool ParseBoolean(std::string_view text);
};

}  // namespace Inkwell::Config
