// PropertyHelper::SetPropertyFromString on arbitrary text. The first byte picks one of the
// configurable properties of the test configuration items (numbers, optional number, boolean,
// enums, text, encoding, culture, type, line ending, URI, time span, lists, an ignore-case set, an
// array parameter, a throwing setter, a renderer's default parameter); the rest is the text. Only
// InkwellConfigurationException may escape (out of memory would pass too). A conversion that
// succeeds stores a value that reads back; one that fails leaves the property as it was; a text
// property keeps the text exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Value.h"
#include "testing/ConfigItemFixtures.h"

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::PropertyHelper;

namespace {

struct Setup {
  Setup() {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  }
  std::unique_ptr<ConfigurationItemFactory> registry = TestSupport::ConfigItems::MakeConfigItemFactory();
  ConfigurationItemFactory& factory = *registry;
};

std::string ReadBack(const Platform::PropertyDescriptor& property, const Platform::Object& owner) {
  return property.GetValue(owner).ToString("", Platform::CultureInfo::InvariantCulture());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) return 0;
  static Setup* setup = new Setup();
  static const std::vector<std::string> kItemProperties = [] {
    std::vector<std::string> names;
    TestSupport::ConfigItems::TestItem item;
    for (const auto* property : item.GetType().AllProperties()) names.push_back(property->Name());
    return names;
  }();

  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t choice = data[0] % (kItemProperties.size() + 1);
  std::shared_ptr<Platform::Object> owner;
  std::string name;
  if (choice == kItemProperties.size()) {
    owner = std::make_shared<TestSupport::ConfigItems::TestRenderer>();
  } else {
    owner = std::make_shared<TestSupport::ConfigItems::TestItem>();
    name = kItemProperties[choice];
  }
  const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(setup->factory, *owner, name);
  if (property == nullptr) std::abort();

  const std::string before = ReadBack(*property, *owner);
  try {
    PropertyHelper::SetPropertyFromString(*owner, *property, text, setup->factory);
  } catch (const Inkwell::InkwellConfigurationException&) {
    if (ReadBack(*property, *owner) != before) std::abort();
    return 0;
  } catch (...) {
    std::abort();
  }
  const std::string after = ReadBack(*property, *owner);
  if (property->PropertyType().FullName() == "System.String" && after != text) std::abort();
  return 0;
}
