/*
 * Checks the built-in item tables against the text-transforming wrapper renderers. A qualifying
 * row is one whose class name starts with the wrappers prefix, whose class resolves to a type, and
 * which is not one of the conditional or caching wrappers. Each qualifying layout-renderer row
 * must build through the default factory by its alias, print its alias in ToString, and carry the
 * thread-agnostic and fixed-output traits. Each ambient row must create its own class with a
 * property named by the alias. The last test sets wrapper options from text as configuration does
 * and reads them back through the typed getters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logging/config/BuiltInItemTables.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LengthWrappers.h"
#include "logging/layouts/TextWrappers.h"
#include "platform/TypeInfo.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

// Full class names of the wrappers begin with this prefix. IsConditionalWrapper cuts exactly its
// length off, so callers check the prefix first; a shorter name would make substr throw.
constexpr std::string_view kWrapperPrefix = "Inkwell.LayoutRenderers.Wrappers.";

// The conditional and caching wrappers (ConditionalWrappers.h) choose or keep text; they do not
// fold like the text transforms.
bool IsConditionalWrapper(std::string_view className) {
  // Short class names, compared once the prefix is removed; a name matching none of them counts as
  // a text wrapper.
  static constexpr std::string_view kNames[] = {
      "CachedLayoutRendererWrapper",      "WhenLayoutRendererWrapper",
      "WhenEmptyLayoutRendererWrapper",   "OnExceptionLayoutRendererWrapper",
      "OnHasPropertiesLayoutRendererWrapper", "ObjectPathRendererWrapper"};
  for (std::string_view name : kNames) {
    if (className.substr(kWrapperPrefix.size()) == name) return true;
  }
  return false;
}

// The && order matters: the prefix check guards the substr in IsConditionalWrapper, and Resolve
// must give a type because the tests read its attributes.
bool IsTextWrapperRow(const Config::ItemRow& row) {
  return row.ClassName.starts_with(kWrapperPrefix) && Config::BuiltInItemTables::Resolve(row) != nullptr &&
         !IsConditionalWrapper(row.ClassName);
}

// Every qualifying layout-renderer row is created by its alias and cast to the wrapper base before
// its text form and traits are checked.
TEST(TextWrappersRegistration, RenderersAreNamedAndFoldableWrappers) {
  Internal::RegisterLibrary();
  auto& registry = Config::ConfigurationItemFactory::Default();
  int renderers = 0;
  for (const Config::ItemRow& row : Config::BuiltInItemTables::AllItemRows()) {
    if (row.Kind != Config::ItemKind::LayoutRenderer || !IsTextWrapperRow(row)) continue;
    ++renderers;
    auto wrapper = Config::FactoryExtensions::CreateInstanceAs<WrapperLayoutRendererBase>(
        registry.LayoutRendererFactory(), row.Alias);
    // The text form uses the alias the row registers, so for an alias x the expected text is
    // "Layout Renderer: ${x}".
    EXPECT_EQ(wrapper->ToString(), "Layout Renderer: ${" + std::string(row.Alias) + "}");
    const Platform::TypeInfo* type = Config::BuiltInItemTables::Resolve(row);
    // Both traits must be found on the resolved type; streaming the alias names the failing row.
    EXPECT_FALSE(type->GetAttributes(Layouts::LayoutTraits::ThreadAgnostic, false).empty()) << row.Alias;
    EXPECT_FALSE(type->GetAttributes(Layouts::LayoutTraits::AppDomainFixedOutput, false).empty()) << row.Alias;
  }
  // At least 15 rows must qualify, so an emptied or wrongly filtered table fails instead of
  // passing with no rows checked.
  EXPECT_GE(renderers, 15);
}

TEST(TextWrappersRegistration, EachAmbientOptionIsAPropertyOfItsWrapper) {
  Internal::RegisterLibrary();
  auto& registry = Config::ConfigurationItemFactory::Default();
  for (const Config::ItemRow& row : Config::BuiltInItemTables::AllItemRows()) {
    if (row.Kind != Config::ItemKind::AmbientRenderer || !IsTextWrapperRow(row)) continue;
    auto wrapper = Config::FactoryExtensions::CreateInstance(registry.AmbientRendererFactory(), row.Alias);
    ASSERT_NE(wrapper, nullptr) << row.Alias;
    // The runtime type name must equal the row's class name, so the alias builds the class the row
    // declares.
    EXPECT_EQ(std::string(wrapper->GetType().FullName()), std::string(row.ClassName));
    // The alias itself must name a property of the wrapper, found through the same lookup
    // configuration uses.
    EXPECT_NE(Config::PropertyHelper::TryGetPropertyInfo(registry, *wrapper, row.Alias), nullptr) << row.Alias;
  }
}

TEST(TextWrappersRegistration, OptionsConvertFromText) {
  Internal::RegisterLibrary();
  auto& registry = Config::ConfigurationItemFactory::Default();
  // Looks the option up by name and converts the text with the registry's converters. An ASSERT
  // inside this void lambda returns only from the lambda, so the test goes on to its later checks.
  auto set = [&](Platform::Object& item, std::string_view name, std::string_view text) {
    const Platform::PropertyDescriptor* property = Config::PropertyHelper::TryGetPropertyInfo(registry, item, name);
    ASSERT_NE(property, nullptr) << name;
    Config::PropertyHelper::SetPropertyFromString(item, *property, text, registry);
  };

  // "-4" converts to a negative int, "." to the single character U'.', "true" to a bool and
  // "right" to the enum member Right.
  PaddingLayoutRendererWrapper pad;
  set(pad, "padding", "-4");
  set(pad, "padCharacter", ".");
  set(pad, "fixedLength", "true");
  set(pad, "alignmentOnTruncation", "right");
  EXPECT_EQ(pad.Padding(), -4);
  EXPECT_EQ(pad.PadCharacter(), U'.');
  EXPECT_TRUE(pad.FixedLength());
  EXPECT_EQ(pad.AlignmentOnTruncation(), PaddingHorizontalAlignment::Right);

  // Length starts as an optional without a value and holds 2 once the text is set.
  SubstringLayoutRendererWrapper substring;
  EXPECT_FALSE(substring.Length().has_value());
  set(substring, "length", "2");
  EXPECT_EQ(substring.Length(), 2);

  // On left the option named truncate sets Length, so an option name need not match its getter.
  LeftLayoutRendererWrapper left;
  set(left, "truncate", "3");
  EXPECT_EQ(left.Length(), 3);

  // Culture starts as the invariant culture. Text "tr-TR" converts to that named culture, and
  // toUpper=false clears Uppercase.
  UppercaseLayoutRendererWrapper upper;
  EXPECT_TRUE(upper.Culture()->IsInvariant());
  set(upper, "culture", "tr-TR");
  EXPECT_EQ(upper.Culture()->Name(), "tr-TR");
  set(upper, "toUpper", "false");
  EXPECT_FALSE(upper.Uppercase());

  // The inner layout is the default option; rot13 also takes it as Text.
  Rot13LayoutRendererWrapper rot13;
  // Looking up the empty name gives the default property's descriptor, whose Name is compared.
  EXPECT_EQ(Config::PropertyHelper::TryGetPropertyInfo(registry, rot13, "")->Name(), "Inner");
  EXPECT_NE(Config::PropertyHelper::TryGetPropertyInfo(registry, rot13, "text"), nullptr);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers::Wrappers
