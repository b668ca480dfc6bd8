// The XML layouts: XmlLayout (registered "XmlLayout") renders an event as one XML element; its
// nested elements are XmlElement items; XmlAttribute is one attribute of an element. All behaviour
// lives in XmlElementBase.
//
// One element, in this order: the start tag with its attributes (an attribute that renders nothing
// is left out; with no nested content the element closes with "/>"), the element value through an
// xml-encode wrapper, the nested elements, then the properties as child elements (context
// properties, scope properties, event properties), and the end tag. With IndentXml every child sits
// on its own line (CR LF, two-space indent). Nothing rendered gives "" (IncludeEmptyValue: "<name/>").
//
// Properties are written as <property key="name">value</property> by default:
//   PropertiesElementName ("property")     a text holding "{" is a format whose "{0}" receives the
//                                          name made into an element name ("{0}" gives <a key="a">),
//                                          and what it gives is made into an element name too;
//                                          one that does not format with one argument is taken as
//                                          a plain name, with a Warn when set
//   PropertiesElementKeyAttribute ("key")  "" leaves the name out
//   PropertiesElementValueAttribute ("")   set: the value goes into that attribute (<property
//                                          key="a" value="1"/>); named like the key attribute, the
//                                          value is the element's text instead (Warn at
//                                          initialisation)
//   PropertiesCollectionItemName ("item")  collection items: <item>1</item>
//   MaxRecursionLimit (1)                  object, dictionary and collection values are written as
//                                          nested elements down to this depth; a value already on
//                                          the path is left out; past 524288 bytes nothing more
// Names (the element's, the attributes', the property elements' and their key and value
// attributes') are trimmed and go through XmlConvertToElementName. Text and attribute values have
// the characters XML forbids removed and are escaped (an attribute's rendered value with Encode, a
// typed attribute's value always, element values and property values always), so the output is
// well-formed whatever text the event carries.
//
// Initialisation: an XmlLayout without ElementName fails ("XmlLayout Name-property must be
// assigned. Name is required for valid XML element."), and so do attributes and context properties
// without names; a duplicate attribute name is a Warn. A nested XmlElement without name is skipped.
//
// Threads: options are set at configuration time; the object reflection cache is made on first
// use and published atomically.
//
// Example:
//   auto xml = std::make_shared<XmlLayout>();
//   xml->AddAttribute(std::make_shared<XmlAttribute>("level", Layout::FromString("${level}")));
//   xml->SetElementValue(Layout::FromString("${message}"));
//   xml->Render(*event);   // <logevent level="Info">hello &amp; bye</logevent>
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/internal/ObjectReflectionCache.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/EncodeWrappers.h"
#include "logging/layouts/JsonLayout.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "logging/targets/TargetPropertyWithContext.h"
#include "platform/Object.h"

namespace Inkwell::Layouts {

class XmlElement;

// One attribute of an XML element.
class XmlAttribute : public Platform::Object {
 public:
  XmlAttribute();
  XmlAttribute(std::string name, std::shared_ptr<Layouts::Layout> layout, bool encode = true);

  // Stored trimmed and made into a valid name.
  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name);
  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return info_.Layout(); }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout) { info_.SetLayout(std::move(layout)); }
  const Platform::TypeInfo* ValueType() const noexcept { return info_.ValueType(); }
  void SetValueType(const Platform::TypeInfo* type) { info_.SetValueType(type); }
  const std::shared_ptr<Layouts::Layout>& DefaultValue() const noexcept { return info_.DefaultValue(); }
  void SetDefaultValue(std::shared_ptr<Layouts::Layout> value) { info_.SetDefaultValue(std::move(value)); }
  bool Encode() const noexcept { return encode_; }
  void SetEncode(bool encode) noexcept { encode_ = encode; }
  bool IncludeEmptyValue() const noexcept { return includeEmptyValue_; }
  void SetIncludeEmptyValue(bool include);

  const Layouts::ValueTypeLayoutInfo& ValueTypeLayoutInfo() const noexcept { return info_; }

  // Appends the attribute's value (without quotes); false when nothing is to be written.
  bool RenderAppendXmlValue(const LogEventInfo& logEvent, std::string& builder);

 private:
  std::string name_;
  bool encode_ = true;
  bool includeEmptyValue_ = false;
  Layouts::ValueTypeLayoutInfo info_;
};

class XmlElementBase : public Layouts::Layout {
 public:
  using AttributeList = std::vector<std::shared_ptr<XmlAttribute>>;
  using ElementList = std::vector<std::shared_ptr<XmlElement>>;
  using ContextPropertyList = std::vector<std::shared_ptr<Targets::TargetPropertyWithContext>>;
  static constexpr std::size_t kMaxXmlLength = 524288;

  const std::string& ElementNameInternal() const noexcept { return elementName_; }
  // Stored trimmed and made into a valid element name.
  void SetElementNameInternal(std::string name);
  const std::shared_ptr<Layouts::Layout>& ElementValueInternal() const noexcept { return valueWrapper_->Inner(); }
  void SetElementValueInternal(std::shared_ptr<Layouts::Layout> layout) { valueWrapper_->SetInner(std::move(layout)); }
  bool ElementEncodeInternal() const noexcept { return valueWrapper_->XmlEncode(); }
  void SetElementEncodeInternal(bool encode) noexcept { valueWrapper_->SetXmlEncode(encode); }

  bool IndentXml() const noexcept { return indentXml_; }
  void SetIndentXml(bool value) noexcept { indentXml_ = value; }
  const AttributeList& Attributes() const noexcept { return attributes_; }
  void SetAttributes(AttributeList attributes) { attributes_ = std::move(attributes); }
  void AddAttribute(std::shared_ptr<XmlAttribute> attribute) { attributes_.push_back(std::move(attribute)); }
  const ElementList& Elements() const noexcept { return elements_; }
  void SetElements(ElementList elements) { elements_ = std::move(elements); }
  void AddElement(std::shared_ptr<XmlElement> element);
  const ContextPropertyList& ContextProperties() const noexcept { return contextProperties_; }
  void SetContextProperties(ContextPropertyList properties) { contextProperties_ = std::move(properties); }
  void AddContextProperty(std::shared_ptr<Targets::TargetPropertyWithContext> property) {
    contextProperties_.push_back(std::move(property));
  }
  bool IncludeEmptyValue() const noexcept { return includeEmptyValue_; }
  void SetIncludeEmptyValue(bool value) noexcept { includeEmptyValue_ = value; }
  bool IncludeEventProperties() const noexcept { return includeEventProperties_; }
  void SetIncludeEventProperties(bool value) noexcept { includeEventProperties_ = value; }
  bool IncludeScopeProperties() const noexcept { return includeScopeProperties_.value_or(includeMdc_ || includeMdlc_); }
  void SetIncludeScopeProperties(bool value) noexcept { includeScopeProperties_ = value; }
  bool IncludeMdc() const noexcept { return includeMdc_; }
  void SetIncludeMdc(bool value) noexcept { includeMdc_ = value; }
  bool IncludeMdlc() const noexcept { return includeMdlc_; }
  void SetIncludeMdlc(bool value) noexcept { includeMdlc_ = value; }
  const PropertyNameSet& ExcludeProperties() const noexcept { return excludeProperties_; }
  void SetExcludeProperties(const PropertyNameSet& names);
  const std::string& PropertiesElementName() const noexcept { return propertiesElementName_; }
  void SetPropertiesElementName(std::string name);
  const std::string& PropertiesElementKeyAttribute() const noexcept { return propertiesElementKeyAttribute_; }
  // Stored trimmed and made into a valid name ("" when blank: no such attribute).
  void SetPropertiesElementKeyAttribute(std::string name);
  const std::string& PropertiesElementValueAttribute() const noexcept { return propertiesElementValueAttribute_; }
  // Stored like the key attribute's name.
  void SetPropertiesElementValueAttribute(std::string name);
  const std::string& PropertiesCollectionItemName() const noexcept { return propertiesCollectionItemName_; }
  void SetPropertiesCollectionItemName(std::string name) { propertiesCollectionItemName_ = std::move(name); }
  int MaxRecursionLimit() const noexcept { return maxRecursionLimit_; }
  void SetMaxRecursionLimit(int value) noexcept { maxRecursionLimit_ = value; }

  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;
  std::string ToString() const override;

 protected:
  XmlElementBase(std::string elementName, std::shared_ptr<Layouts::Layout> elementValue);

  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  void InitializeLayout() override;
  void CloseLayout() override;
  // Whether the element must have a name (the top element does; a nested one without is skipped).
  virtual bool RequiresElementName() const noexcept { return true; }

 private:
  using ObjectPath = std::vector<const void*>;
  class Writer;

  bool HasNestedXmlElements(const LogEventInfo& logEvent) const;
  // Whether property values go into PropertiesElementValueAttribute.
  bool HasPropertiesValueAttribute() const noexcept;
  std::shared_ptr<Internal::ObjectReflectionCache> ReflectionCache();

  std::string elementName_;
  std::shared_ptr<LayoutRenderers::Wrappers::XmlEncodeLayoutRendererWrapper> valueWrapper_;
  bool indentXml_ = false;
  AttributeList attributes_;
  ElementList elements_;
  ContextPropertyList contextProperties_;
  bool includeEmptyValue_ = false;
  bool includeEventProperties_ = false;
  std::optional<bool> includeScopeProperties_;
  bool includeMdc_ = false;
  bool includeMdlc_ = false;
  PropertyNameSet excludeProperties_;
  std::string propertiesElementName_ = "property";
  bool propertiesElementNameFormat_ = false;
  std::string propertiesElementKeyAttribute_ = "key";
  std::string propertiesElementValueAttribute_;
  std::string propertiesCollectionItemName_ = "item";
  int maxRecursionLimit_ = 1;
  Internal::PublishedPointer<const std::vector<std::shared_ptr<Layouts::Layout>>> precalculateLayouts_;
  Internal::PublishedPointer<Internal::ObjectReflectionCache> reflectionCache_;
};

class XmlLayout : public XmlElementBase {
 public:
  XmlLayout() : XmlElementBase("logevent", nullptr) {}

  const std::string& ElementName() const noexcept { return ElementNameInternal(); }
  void SetElementName(std::string name) { SetElementNameInternal(std::move(name)); }
  const std::shared_ptr<Layouts::Layout>& ElementValue() const noexcept { return ElementValueInternal(); }
  void SetElementValue(std::shared_ptr<Layouts::Layout> layout) { SetElementValueInternal(std::move(layout)); }
  bool ElementEncode() const noexcept { return ElementEncodeInternal(); }
  void SetElementEncode(bool encode) noexcept { SetElementEncodeInternal(encode); }
};

// A nested element: no default name (one without a name is skipped by its parent).
class XmlElement : public XmlElementBase {
 public:
  XmlElement() : XmlElementBase("", nullptr) {}
  XmlElement(std::string name, std::shared_ptr<Layouts::Layout> value)
      : XmlElementBase(std::move(name), std::move(value)) {}

  const std::string& Name() const noexcept { return ElementNameInternal(); }
  void SetName(std::string name) { SetElementNameInternal(std::move(name)); }
  const std::shared_ptr<Layouts::Layout>& Value() const noexcept { return ElementValueInternal(); }
  void SetValue(std::shared_ptr<Layouts::Layout> layout) { SetElementValueInternal(std::move(layout)); }
  bool Encode() const noexcept { return ElementEncodeInternal(); }
  void SetEncode(bool encode) noexcept { SetElementEncodeInternal(encode); }

 protected:
  bool RequiresElementName() const noexcept override { return false; }
};

}  // namespace Inkwell::Layouts
