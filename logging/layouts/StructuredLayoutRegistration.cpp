/*
 * Registers the CSV, JSON and XML layouts, and the items nested in them, with a platform module
 * builder, so configuration can create them by class name or layout alias and set their options by
 * property name. DescribeStructuredLayouts is the only entry point. It builds the thread-agnostic
 * trait name once and hands it to one helper per format. Each helper declares enums, item classes
 * and layout classes through chained Class<...>() builders. Items such as columns and attributes
 * carry the configuration-item attribute, layouts carry a layout-name attribute holding their
 * alias, and collection properties carry an ArrayParameter naming the element type and its child
 * element name.
 */
#include "logging/layouts/StructuredLayoutRegistration.h"

#include <memory>
#include <optional>
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/CsvLayout.h"
#include "logging/layouts/JsonLayout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/XmlLayout.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

namespace {

// Declares both CSV enums first, ahead of the column and layout classes whose Quoting and
// Delimiter properties take them.
void DescribeCsv(Platform::ModuleBuilder& module, const std::string& threadAgnostic) {
  module.Enum<CsvQuotingMode>();
  module.Enum<CsvColumnDelimiterMode>();
  // CsvColumn derives from the plain object base rather than Layout and carries the
  // configuration-item attribute; the tests create it by class through the item registry, never by
  // a layout alias.
  module.Class<CsvColumn>("Inkwell.Layouts.CsvColumn")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property("Name", &CsvColumn::Name, &CsvColumn::SetName)
      .Property("Layout", &CsvColumn::Layout, &CsvColumn::SetLayout)
      .Property("Quoting", &CsvColumn::Quoting, &CsvColumn::SetQuoting);
  // The nested header layout is registered under the outer and inner class names joined by '+'.
  // NoCreator keeps the factory from constructing it, and the tests reach it only through
  // CsvLayout::Header().
  module.Class<CsvLayout::CsvHeaderLayout>("Inkwell.Layouts.CsvLayout+CsvHeaderLayout")
      .Base<Layout>()
      .Attribute(threadAgnostic)
      .NoCreator();
  // The "CsvLayout" alias is what CreateLayout("CsvLayout") looks up. Columns is filled from
  // repeated "column" children of type CsvColumn, and the header and footer support comes from the
  // LayoutWithHeaderAndFooter base.
  module.Class<CsvLayout>("Inkwell.Layouts.CsvLayout")
      .Base<LayoutWithHeaderAndFooter>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("CsvLayout")})
      .Attribute(threadAgnostic)
      .Property("Columns", &CsvLayout::Columns, &CsvLayout::SetColumns,
                {Config::ArrayParameter(Platform::TypeOf<CsvColumn>(), "column")})
      .Property("WithHeader", &CsvLayout::WithHeader, &CsvLayout::SetWithHeader)
      .Property("Delimiter", &CsvLayout::Delimiter, &CsvLayout::SetDelimiter)
      .Property("Quoting", &CsvLayout::Quoting, &CsvLayout::SetQuoting)
      .Property("QuoteChar", &CsvLayout::QuoteChar, &CsvLayout::SetQuoteChar)
      .Property("CustomColumnDelimiter", &CsvLayout::CustomColumnDelimiter, &CsvLayout::SetCustomColumnDelimiter);
}

// JsonAttribute's Encode, EscapeUnicode and EscapeForwardSlash apply per attribute, separately
// from JsonLayout's own EscapeForwardSlash.
void DescribeJson(Platform::ModuleBuilder& module, const std::string& threadAgnostic) {
  module.Class<JsonAttribute>("Inkwell.Layouts.JsonAttribute")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property("Name", &JsonAttribute::Name, &JsonAttribute::SetName)
      .Property("Layout", &JsonAttribute::Layout, &JsonAttribute::SetLayout)
      .Property("ValueType", &JsonAttribute::ValueType, &JsonAttribute::SetValueType)
      .Property("DefaultValue", &JsonAttribute::DefaultValue, &JsonAttribute::SetDefaultValue)
      .Property("Encode", &JsonAttribute::Encode, &JsonAttribute::SetEncode)
      .Property("EscapeUnicode", &JsonAttribute::EscapeUnicode, &JsonAttribute::SetEscapeUnicode)
      .Property("EscapeForwardSlash", &JsonAttribute::EscapeForwardSlash, &JsonAttribute::SetEscapeForwardSlash)
      .Property("IncludeEmptyValue", &JsonAttribute::IncludeEmptyValue, &JsonAttribute::SetIncludeEmptyValue);
  // IncludeAllProperties is bound to the same getter and setter as IncludeEventProperties, so it
  // is a second configuration name for one value: setting either one changes what both read back.
  module.Class<JsonLayout>("Inkwell.Layouts.JsonLayout")
      .Base<Layout>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("JsonLayout")})
      .Attribute(threadAgnostic)
      .Property("Attributes", &JsonLayout::Attributes, &JsonLayout::SetAttributes,
                {Config::ArrayParameter(Platform::TypeOf<JsonAttribute>(), "attribute")})
      .Property("SuppressSpaces", &JsonLayout::SuppressSpaces, &JsonLayout::SetSuppressSpaces)
      .Property("RenderEmptyObject", &JsonLayout::RenderEmptyObject, &JsonLayout::SetRenderEmptyObject)
      .Property("IndentJson", &JsonLayout::IndentJson, &JsonLayout::SetIndentJson)
      .Property("IncludeEventProperties", &JsonLayout::IncludeEventProperties, &JsonLayout::SetIncludeEventProperties)
      .Property("IncludeAllProperties", &JsonLayout::IncludeEventProperties, &JsonLayout::SetIncludeEventProperties)
      .Property("IncludeGdc", &JsonLayout::IncludeGdc, &JsonLayout::SetIncludeGdc)
      .Property("IncludeScopeProperties", &JsonLayout::IncludeScopeProperties, &JsonLayout::SetIncludeScopeProperties)
      .Property("IncludeMdc", &JsonLayout::IncludeMdc, &JsonLayout::SetIncludeMdc)
      .Property("IncludeMdlc", &JsonLayout::IncludeMdlc, &JsonLayout::SetIncludeMdlc)
      .Property("ExcludeEmptyProperties", &JsonLayout::ExcludeEmptyProperties, &JsonLayout::SetExcludeEmptyProperties)
      .Property("ExcludeProperties", &JsonLayout::ExcludeProperties, &JsonLayout::SetExcludeProperties)
      .Property("MaxRecursionLimit", &JsonLayout::MaxRecursionLimit, &JsonLayout::SetMaxRecursionLimit)
      .Property("EscapeForwardSlash", &JsonLayout::EscapeForwardSlash, &JsonLayout::SetEscapeForwardSlash);
  // JsonArrayLayout's "item" children are typed as Layout itself, so any registered layout can be
  // an item; the tests render such an array as ["Warn","7"].
  module.Class<JsonArrayLayout>("Inkwell.Layouts.JsonArrayLayout")
      .Base<Layout>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("JsonArrayLayout")})
      .Attribute(threadAgnostic)
      .Property("Items", &JsonArrayLayout::Items, &JsonArrayLayout::SetItems,
                {Config::ArrayParameter(Platform::TypeOf<Layout>(), "item")})
      .Property("SuppressSpaces", &JsonArrayLayout::SuppressSpaces, &JsonArrayLayout::SetSuppressSpaces)
      .Property("RenderEmptyObject", &JsonArrayLayout::RenderEmptyObject, &JsonArrayLayout::SetRenderEmptyObject);
}

// The options every element has; `B` is the builder of XmlLayout or XmlElement.
template <typename C, typename B>
void DescribeElementOptions(B& builder) {
  // Chains onto the builder passed by reference, so callers keep the builder from Class<...>() in
  // a variable and call this afterwards. C supplies the member pointers and must be the class that
  // builder describes. Elements takes XmlElement children, and XmlElement gets this same option
  // set, so elements can nest inside elements. IncludeAllProperties aliases IncludeEventProperties
  // here as well.
  builder.Property("IndentXml", &C::IndentXml, &C::SetIndentXml)
      .Property("Attributes", &C::Attributes, &C::SetAttributes,
                {Config::ArrayParameter(Platform::TypeOf<XmlAttribute>(), "attribute")})
      .Property("Elements", &C::Elements, &C::SetElements,
                {Config::ArrayParameter(Platform::TypeOf<XmlElement>(), "element")})
      .Property("ContextProperties", &C::ContextProperties, &C::SetContextProperties,
                {Config::ArrayParameter(Platform::TypeOf<Targets::TargetPropertyWithContext>(), "contextproperty")})
      .Property("IncludeEmptyValue", &C::IncludeEmptyValue, &C::SetIncludeEmptyValue)
      .Property("IncludeEventProperties", &C::IncludeEventProperties, &C::SetIncludeEventProperties)
      .Property("IncludeAllProperties", &C::IncludeEventProperties, &C::SetIncludeEventProperties)
      .Property("IncludeScopeProperties", &C::IncludeScopeProperties, &C::SetIncludeScopeProperties)
      .Property("IncludeMdc", &C::IncludeMdc, &C::SetIncludeMdc)
      .Property("IncludeMdlc", &C::IncludeMdlc, &C::SetIncludeMdlc)
      .Property("ExcludeProperties", &C::ExcludeProperties, &C::SetExcludeProperties)
      .Property("PropertiesElementName", &C::PropertiesElementName, &C::SetPropertiesElementName)
      .Property("PropertiesElementKeyAttribute", &C::PropertiesElementKeyAttribute, &C::SetPropertiesElementKeyAttribute)
      .Property("PropertiesElementValueAttribute", &C::PropertiesElementValueAttribute,
                &C::SetPropertiesElementValueAttribute)
      .Property("PropertiesCollectionItemName", &C::PropertiesCollectionItemName, &C::SetPropertiesCollectionItemName)
      .Property("MaxRecursionLimit", &C::MaxRecursionLimit, &C::SetMaxRecursionLimit);
}

void DescribeXml(Platform::ModuleBuilder& module, const std::string& threadAgnostic) {
  module.Class<XmlAttribute>("Inkwell.Layouts.XmlAttribute")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property("Name", &XmlAttribute::Name, &XmlAttribute::SetName)
      .Property("Layout", &XmlAttribute::Layout, &XmlAttribute::SetLayout)
      .Property("ValueType", &XmlAttribute::ValueType, &XmlAttribute::SetValueType)
      .Property("DefaultValue", &XmlAttribute::DefaultValue, &XmlAttribute::SetDefaultValue)
      .Property("Encode", &XmlAttribute::Encode, &XmlAttribute::SetEncode)
      .Property("IncludeEmptyValue", &XmlAttribute::IncludeEmptyValue, &XmlAttribute::SetIncludeEmptyValue);
  // Abstract and without a creator, so only the derived XmlLayout and XmlElement can be
  // instantiated.
  module.Class<XmlElementBase>("Inkwell.Layouts.XmlElementBase").Base<Layout>().Abstract().NoCreator();
  // Kept in a variable instead of ending the chain, because DescribeElementOptions must add the
  // shared options to this same builder afterwards.
  auto layout = module.Class<XmlLayout>("Inkwell.Layouts.XmlLayout");
  // The root's own options are named ElementName, ElementValue and ElementEncode, whereas
  // XmlElement uses Name, Value and Encode. Only XmlLayout gets a layout alias.
  layout.Base<XmlElementBase>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("XmlLayout")})
      .Attribute(threadAgnostic)
      .Property("ElementName", &XmlLayout::ElementName, &XmlLayout::SetElementName)
      .Property("ElementValue", &XmlLayout::ElementValue, &XmlLayout::SetElementValue)
      .Property("ElementEncode", &XmlLayout::ElementEncode, &XmlLayout::SetElementEncode);
  DescribeElementOptions<XmlLayout>(layout);
  // Without an alias, XmlElement is created from its full registered type name, as the tests do
  // through TypeRegistry::Find.
  auto element = module.Class<XmlElement>("Inkwell.Layouts.XmlElement");
  element.Base<XmlElementBase>()
      .Attribute(threadAgnostic)
      .Property("Name", &XmlElement::Name, &XmlElement::SetName)
      .Property("Value", &XmlElement::Value, &XmlElement::SetValue)
      .Property("Encode", &XmlElement::Encode, &XmlElement::SetEncode);
  DescribeElementOptions<XmlElement>(element);
}

}  // namespace

// Builds the thread-agnostic attribute name as a std::string once and passes it to all three
// helpers, which attach it to every layout class they register.
void DescribeStructuredLayouts(Platform::ModuleBuilder& module) {
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  DescribeCsv(module, threadAgnostic);
  DescribeJson(module, threadAgnostic);
  DescribeXml(module, threadAgnostic);
}

}  // namespace Inkwell::Layouts
