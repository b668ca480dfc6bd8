// Test doubles for the logging library's message and value formatting:
//
//   StubJsonConverter       an IJsonConverter writing "json(<invariant text>)", counting calls
//   FakeFormattingFactory   a log factory's formatting side (value formatter, default culture) and
//                           the value formatter's service provider (JSON converter), each settable
//   TestList                a collection object of values that may contain itself
//   NestedLists             [1, [2, [3, ...]]] nested to a given depth
//   FormatEcho              a formattable object that writes "[<format>|<culture name>]"
//
// Example:
//   auto factory = std::make_shared<TestSupport::FakeFormattingFactory>();
//   factory->jsonConverter = std::make_shared<TestSupport::StubJsonConverter>();
//   auto values = std::make_shared<Inkwell::MessageTemplates::ValueFormatter>(factory, false);
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/LogFactoryFormatting.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/IFormattable.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace TestSupport {

class StubJsonConverter final : public Inkwell::IJsonConverter {
 public:
  bool SerializeObject(const Platform::Value& value, std::string& builder) override {
    calls.fetch_add(1, std::memory_order_relaxed);
    builder += "json(" + value.ToString({}, Platform::CultureInfo::InvariantCulture()) + ")";
    return result;
  }
  std::atomic<int> calls{0};
  bool result = true;
};

class FakeFormattingFactory final : public Inkwell::ILogFactoryFormatting, public Inkwell::IValueFormatterServiceProvider {
 public:
  std::shared_ptr<Inkwell::IValueFormatter> ValueFormatter() const override {
    valueFormatterRequests.fetch_add(1, std::memory_order_relaxed);
    return valueFormatter;
  }
  const Platform::CultureInfo* DefaultCulture() const override { return defaultCulture; }
  std::shared_ptr<Inkwell::IJsonConverter> JsonConverter() const override { return jsonConverter; }

  std::shared_ptr<Inkwell::IValueFormatter> valueFormatter;
  const Platform::CultureInfo* defaultCulture = nullptr;
  std::shared_ptr<Inkwell::IJsonConverter> jsonConverter;
  mutable std::atomic<int> valueFormatterRequests{0};
};

class TestList final : public Platform::Object,
                       public Platform::IEnumerable,
                       public std::enable_shared_from_this<TestList> {
 public:
  static std::shared_ptr<TestList> Of(std::vector<Platform::Value> items) {
    auto list = std::make_shared<TestList>();
    for (auto& item : items) list->items_.push_back(Item{std::move(item), false});
    return list;
  }
  // Appends the list itself as an item (held weakly, so the list still gets freed).
  void AddSelf() { items_.push_back(Item{Platform::Value(), true}); }
  void Add(Platform::Value item) { items_.push_back(Item{std::move(item), false}); }
  // Drops every item (breaks a cycle of lists that hold each other).
  void Clear() noexcept { items_.clear(); }

  std::vector<Platform::Value> GetItems() const override {
    std::vector<Platform::Value> items;
    for (const Item& item : items_) {
      items.push_back(item.self ? Platform::Value(std::const_pointer_cast<TestList>(shared_from_this())) : item.value);
    }
    return items;
  }
  std::optional<std::size_t> Count() const override { return items_.size(); }

 private:
  struct Item {
    Platform::Value value;
    bool self;
  };
  std::vector<Item> items_;
};

// [1, [2, [3, ... [depth]]]]: depth lists, the outermost holding 1.
inline Platform::Value NestedLists(int depth) {
  Platform::Value inner;
  for (int level = depth; level >= 1; --level) {
    auto list = TestList::Of({Platform::Value(level)});
    if (!inner.IsNull()) list->Add(inner);
    inner = Platform::Value(list);
  }
  return inner;
}

class FormatEcho final : public Platform::Object, public Platform::IFormattable {
 public:
  std::string ToString(std::string_view format, const Platform::CultureInfo& culture) const override {
    return "[" + std::string(format) + "|" + culture.Name() + "]";
  }
  std::string ToString() const override { return "[echo]"; }
};

}  // namespace TestSupport
