/*
 * Renders log events as XML elements. XmlAttribute writes one attribute value, either a typed
 * value from info_ or a layout's text, and reports whether it wrote anything. For each render,
 * XmlElementBase creates a Writer that appends the start tag, attributes, encoded value, nested
 * elements, properties and closing tag into one shared builder. Each optional part records the
 * builder length first and resizes back to it if the part turns out empty or rejected. The start
 * tag opens only with the first written part. InitializeLayout validates names and picks layouts
 * to precalculate; CloseLayout clears that choice.
 */
#include "logging/layouts/XmlLayout.h"

#include <exception>
#include <span>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/ScopeContext.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/XmlHelper.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {

namespace {

using Internal::XmlHelper;
using LayoutList = std::vector<std::shared_ptr<Layout>>;

// Appended only when indentXml_ is set: after an opened start tag, after each kept nested element
// and after each property element.
constexpr std::string_view kLineEnd = "\r\n";

// Only null or an empty string counts as empty, so a non-string value such as the number 0 is
// always kept.
bool IsNullOrEmptyText(const Platform::Value& value) {
  if (value.IsNull()) return true;
  const std::string* text = value.TryGet<std::string>();
  return text != nullptr && text->empty();
}

// Trims the text and converts it with XmlHelper's element-name conversion; element, attribute, key
// and value-attribute names are all set through this.
std::string ElementNameOf(std::string_view text) {
  return XmlHelper::XmlConvertToElementName(Platform::Trim(text)).ToString();
}

// Appends text escaped for XML, after removing the characters XML does not allow.
void AppendCleanEscaped(std::string& builder, std::string_view text, bool escapeNewlines) {
  // Cleaning and escaping start at this offset, so text already in the builder is left untouched.
  const std::size_t start = builder.size();
  builder.append(text);
  XmlHelper::RemoveInvalidXmlIfNeeded(builder, start);
  XmlHelper::PerformXmlEscapeWhenNeeded(builder, start, escapeNewlines);
}

}  // namespace

// ---- XmlAttribute ----------------------------------------------------------------------------------

XmlAttribute::XmlAttribute() = default;

XmlAttribute::XmlAttribute(std::string name, std::shared_ptr<Layouts::Layout> layout, bool encode) : encode_(encode) {
  // Goes through the setters so the name is trimmed and converted exactly as a later SetName would
  // do it.
  SetName(std::move(name));
  SetLayout(std::move(layout));
}

void XmlAttribute::SetName(std::string name) { name_ = ElementNameOf(name); }

void XmlAttribute::SetIncludeEmptyValue(bool include) {
  includeEmptyValue_ = include;
  // Keeps info_'s forced-null default in step with the flag: set exactly when empty values are
  // left out.
  info_.SetForceDefaultValueNull(!include);
}

// Returning false tells the Writer to drop the ` name="` it has already appended. With info_'s
// ValueType set, the typed value path is used; otherwise the layout's raw text is used.
bool XmlAttribute::RenderAppendXmlValue(const LogEventInfo& logEvent, std::string& builder) {
  if (info_.ValueType() != nullptr) {
    const Platform::Value value = info_.RenderValue(logEvent);
    if (!includeEmptyValue_ && IsNullOrEmptyText(value)) return false;
    // Text values may hold quotes, '<' or '&': escaped like any attribute value.
    XmlHelper::EscapeXmlString(XmlHelper::XmlConvertToString(value, true), true, builder);
    return true;
  }
  // Measured from here so that the emptiness test and the encoding apply only to this attribute's
  // text.
  const std::size_t start = builder.size();
  Layout()->Render(logEvent, builder);
  if (builder.size() == start && !includeEmptyValue_) return false;
  // With encode_ off, the layout's text is appended as rendered, without cleaning or escaping.
  if (encode_) {
    XmlHelper::RemoveInvalidXmlIfNeeded(builder, start);
    XmlHelper::PerformXmlEscapeWhenNeeded(builder, start, true);
  }
  return true;
}

// ---- XmlElementBase: one render --------------------------------------------------------------------

class XmlElementBase::Writer {
 public:
  // Holds references to the element, the event and the builder, so it lives only for one
  // RenderFormattedMessage call; start_ is the builder length at that call.
  Writer(XmlElementBase& element, const LogEventInfo& logEvent, std::string& builder)
      : element_(element), logEvent_(logEvent), builder_(builder), start_(builder.size()) {}

  // Drives lazy tag opening: the start tag is written only once some part is about to appear.
  bool Written() const noexcept { return builder_.size() != start_; }

  // The seven steps; whether anything was written.
  bool Render() {
    const XmlElementBase& e = element_;
    for (const auto& attribute : e.attributes_) {
      if (!attribute) continue;
      // Taken before the possible `<name`, so when the first attribute is rejected, the resize
      // also removes the opened tag. Example: with builder "x", start 1, `x<e a="` is written, the
      // value is empty, and the builder goes back to "x".
      const std::size_t before = builder_.size();
      if (!Written()) {
        builder_ += '<';
        builder_ += e.elementName_;
      }
      builder_ += ' ';
      builder_ += attribute->Name();
      builder_ += "=\"";
      if (attribute->RenderAppendXmlValue(logEvent_, builder_)) {
        builder_ += '"';
      } else {
        builder_.resize(before);
      }
    }
    if (Written()) {
      // The test looks at configuration, not at rendered output. An element with attribute a="1"
      // and a value that renders empty gives `<e a="1">`, and then, after the value is rolled
      // back, `</e>`.
      if (!e.HasNestedXmlElements(logEvent_)) {
        builder_ += "/>";
        return true;
      }
      builder_ += '>';
    }
    if (e.valueWrapper_->Inner() != Layout::Empty()) {
      const std::size_t before = builder_.size();
      // Without attributes, the value opens a plain `<name>`; the rollback below also removes that
      // tag when the value is empty and not included.
      if (!Written()) StartTag();
      const std::size_t valueStart = builder_.size();
      // valueWrapper_ is the XML-encoding wrapper, so the value text is encoded in place after the
      // builder's existing content.
      e.valueWrapper_->RenderAppendBuilder(logEvent_, builder_);
      if (builder_.size() == valueStart && !e.includeEmptyValue_) builder_.resize(before);
    }
    if (e.indentXml_ && Written()) builder_ += kLineEnd;
    for (const auto& nested : e.elements_) {
      // Nested elements without a name are skipped entirely, even when they would render content.
      if (!nested || nested->ElementNameInternal().empty()) continue;
      const std::size_t before = builder_.size();
      if (!Written()) BeginContent();
      if (e.indentXml_) builder_ += "  ";
      const std::size_t nestedStart = builder_.size();
      nested->Render(logEvent_, builder_);
      // An empty nested element is removed together with its indent and with any start tag that
      // BeginContent opened only for it.
      if (builder_.size() == nestedStart && !nested->IncludeEmptyValue()) {
        builder_.resize(before);
      } else if (e.indentXml_) {
        builder_ += kLineEnd;
      }
    }
    AppendProperties();
    // Nothing written means no attributes, value, nested element or property made it, so no
    // closing tag is emitted and Render returns false.
    if (Written()) {
      builder_ += "</";
      builder_ += e.elementName_;
      builder_ += '>';
    }
    return Written();
  }

 private:
  void StartTag() {
    builder_ += '<';
    builder_ += element_.elementName_;
    builder_ += '>';
  }
  void BeginContent() {
    StartTag();
    if (element_.indentXml_) builder_ += kLineEnd;
  }

  // Writes, in order, the context properties, then scope properties, then event properties. Only
  // scope and event names are checked against excludeProperties_ and against being empty.
  void AppendProperties() {
    const XmlElementBase& e = element_;
    for (const auto& property : e.contextProperties_) {
      if (!property) continue;
      const Platform::Value value = property->RenderValue(logEvent_);
      if (!property->IncludeEmptyValue() && IsNullOrEmptyText(value)) continue;
      // Context property values are written as one string each, never expanded into nested
      // elements.
      AppendPropertyString(property->Name(), XmlHelper::XmlConvertToString(value, true), false, false);
    }
    if (e.IncludeScopeProperties()) {
      const auto properties = ScopeContext::GetAllProperties();
      for (const auto& [name, value] : *properties) {
        if (name.empty() || e.excludeProperties_.contains(name)) continue;
        AppendPropertyString(name, XmlHelper::XmlConvertToString(value, true), false, false);
      }
    }
    // Event properties go through AppendObject, so object values may expand into nested elements
    // up to maxRecursionLimit_.
    if (e.includeEventProperties_ && logEvent_.HasProperties()) {
      const auto properties = logEvent_.Properties();
      auto enumerator = properties->GetEnumerator();
      while (enumerator.MoveNext()) {
        const MessageTemplates::MessageTemplateParameter parameter = enumerator.CurrentParameter();
        if (parameter.Name().empty() || e.excludeProperties_.contains(parameter.Name())) continue;
        Platform::Value value = parameter.Value();
        const auto& invariant = Platform::CultureInfo::InvariantCulture();
        // A format applies only to formattable values; a stringify capture without a format
        // becomes its invariant string, with null turning into "".
        if (parameter.Format().has_value() && value.IsFormattable()) {
          value = Platform::Value(value.ToString(*parameter.Format(), invariant));
        } else if (parameter.CaptureType() == MessageTemplates::CaptureType::Stringify) {
          value = Platform::Value(value.IsNull() ? std::string() : value.ToString({}, invariant));
        }
        // A fresh path per property: cycle detection covers only the objects under this one
        // property.
        ObjectPath path;
        const std::size_t before = builder_.size();
        if (!AppendObject(parameter.Name(), value, path, 0, false)) builder_.resize(before);
      }
    }
  }

  std::string PropertyTagName(std::string_view name) const {
    const XmlElementBase& e = element_;
    // Without a format, every property shares the fixed propertiesElementName_ as its tag and is
    // told apart by the key attribute.
    if (!e.propertiesElementNameFormat_) return e.propertiesElementName_;
    // The format's own text may hold what no name may ("p {0}"): what it gives is made a name too.
    return ElementNameOf(Platform::Format(Platform::CultureInfo::InvariantCulture(), e.propertiesElementName_,
                                          XmlHelper::XmlConvertToElementName(name).ToString()));
  }

  // Writes one property element; returns the tag used ("" when nothing was written).
  std::string AppendPropertyString(std::string_view name, std::string_view value, bool beginOnly,
                                   bool useNameAsElement) {
    // An empty return means nothing was appended; AppendObject uses it to skip the children and
    // the closing tag.
    const XmlElementBase& e = element_;
    const std::string_view trimmed = Platform::Trim(name);
    // propertiesElementName_ must be set even when the property name itself is used as the element
    // name.
    if (e.propertiesElementName_.empty() || trimmed.empty()) return {};
    const std::string tag =
        useNameAsElement ? XmlHelper::XmlConvertToElementName(trimmed).ToString() : PropertyTagName(trimmed);
    if (tag.empty()) return {};
    if (!Written()) BeginContent();
    if (e.indentXml_) builder_ += "  ";
    builder_ += '<';
    builder_ += tag;
    if (!useNameAsElement && !e.propertiesElementKeyAttribute_.empty()) {
      builder_ += ' ';
      builder_ += e.propertiesElementKeyAttribute_;
      builder_ += "=\"";
      // The key attribute carries the untrimmed name, escaped after invalid characters are
      // removed, with newlines escaped.
      AppendCleanEscaped(builder_, name, true);
      builder_ += '"';
    }
    // beginOnly leaves the element open for child elements; the caller closes it with
    // AppendClosingTag using the returned tag.
    if (beginOnly) {
      builder_ += '>';
    } else if (e.HasPropertiesValueAttribute()) {
      builder_ += ' ';
      builder_ += e.propertiesElementValueAttribute_;
      builder_ += "=\"";
      XmlHelper::EscapeXmlString(value, true, builder_);
      builder_ += "\"/>";
    } else {
      builder_ += '>';
      XmlHelper::EscapeXmlString(value, false, builder_);
      // AppendClosingTag already adds the line end, so this branch returns before the shared line
      // end below.
      AppendClosingTag(tag);
      return tag;
    }
    if (e.indentXml_) builder_ += kLineEnd;
    return tag;
  }

  void AppendClosingTag(std::string_view tag) {
    builder_ += "</";
    builder_ += tag;
    builder_ += '>';
    if (element_.indentXml_) builder_ += kLineEnd;
  }

  // Linear scan of the ancestors pushed so far; identity is compared by address only.
  bool OnPath(const ObjectPath& path, const void* identity) const {
    for (const void* item : path) {
      if (item == identity) return true;
    }
    return false;
  }

  // Returns false only when the caller must roll back: the builder is over kMaxXmlLength, the
  // depth passes maxRecursionLimit_, or the object is already an ancestor. Leaves and elements
  // that could not open still return true.
  bool AppendObject(std::string_view name, const Platform::Value& value, ObjectPath& path, int depth,
                    bool useNameAsElement) {
    const XmlElementBase& e = element_;
    if (value.Code() != Platform::TypeCode::Object) {
      AppendPropertyString(name, XmlHelper::XmlConvertToString(value, true), false, useNameAsElement);
      return true;
    }
    if (builder_.size() > kMaxXmlLength) return false;
    // The top-level call (empty path) stays at depth 0, and each level below adds one. Trace with
    // a limit of 1: a child object gets nextDepth 1, and a grandchild gets 2 > 1, so the
    // grandchild is rolled back.
    const int nextDepth = path.empty() ? depth : depth + 1;
    const void* identity = value.Identity();
    // A null identity is never treated as a cycle.
    if (nextDepth > e.maxRecursionLimit_ || (identity != nullptr && OnPath(path, identity))) return false;

    const Platform::Object* object = value.AsObject().get();
    const auto* dictionary = dynamic_cast<const Platform::IDictionary*>(object);
    const auto* enumerable = dictionary == nullptr ? dynamic_cast<const Platform::IEnumerable*>(object) : nullptr;
    // A limit of 0 writes every object as its string. At the limit, plain objects also become
    // strings, but dictionaries and collections still open one more level.
    if (e.maxRecursionLimit_ == 0 || (nextDepth == e.maxRecursionLimit_ && dictionary == nullptr && enumerable == nullptr)) {
      AppendPropertyString(name, XmlHelper::XmlConvertToString(value, true), false, useNameAsElement);
      return true;
    }
    if (dictionary != nullptr) {
      const std::string tag = AppendPropertyString(name, "", true, useNameAsElement);
      if (tag.empty()) return true;
      // Pushed only around the children, so only ancestors count as cycles; two siblings holding
      // the same object are both written.
      path.push_back(identity);
      for (const auto& [key, item] : dictionary->GetEntries()) {
        const std::string keyText = key.IsNull() ? std::string() : key.ToString({}, Platform::CultureInfo::InvariantCulture());
        // Entries whose key is null or converts to "" are skipped; keys are converted with the
        // invariant culture.
        if (keyText.empty()) continue;
        const std::size_t before = builder_.size();
        if (!AppendObject(keyText, item, path, nextDepth, false)) builder_.resize(before);
        // Once the builder passes kMaxXmlLength, the remaining entries are dropped, but the
        // element is still closed.
        if (builder_.size() > kMaxXmlLength) break;
      }
      path.pop_back();
      AppendClosingTag(tag);
      return true;
    }
    if (enumerable != nullptr) {
      // The collection's own tag never uses the name as the element. Each item is written with
      // propertiesCollectionItemName_ as its element name and no key attribute.
      const std::string tag = AppendPropertyString(name, "", true, false);
      if (tag.empty()) return true;
      path.push_back(identity);
      for (const Platform::Value& item : enumerable->GetItems()) {
        const std::size_t before = builder_.size();
        if (!AppendObject(e.propertiesCollectionItemName_, item, path, nextDepth, true)) builder_.resize(before);
        if (builder_.size() > kMaxXmlLength) break;
      }
      path.pop_back();
      AppendClosingTag(tag);
      return true;
    }
    // Objects that are neither dictionaries nor collections are split into properties by the
    // reflection cache; values it reports as simple are written as one string.
    const auto cache = element_.ReflectionCache();
    const Internal::ObjectReflectionCache::ObjectPropertyList properties = cache->LookupObjectProperties(value);
    if (properties.IsSimpleValue()) {
      AppendPropertyString(name, XmlHelper::XmlConvertToString(value, true), false, useNameAsElement);
      return true;
    }
    const std::string tag = AppendPropertyString(name, "", true, useNameAsElement);
    if (tag.empty()) return true;
    path.push_back(identity);
    for (const Internal::ObjectReflectionCache::PropertyValue& property : properties) {
      // Empty values are skipped unless the element, not the property, includes empty values.
      if (property.Name.empty() || (!e.includeEmptyValue_ && IsNullOrEmptyText(property.Value))) continue;
      const std::size_t before = builder_.size();
      if (property.Value.Code() == Platform::TypeCode::Object) {
        if (!AppendObject(property.Name, property.Value, path, nextDepth, false)) builder_.resize(before);
      } else {
        AppendPropertyString(property.Name, XmlHelper::XmlConvertToString(property.Value, true), false,
                             useNameAsElement);
      }
      if (builder_.size() > kMaxXmlLength) break;
    }
    path.pop_back();
    AppendClosingTag(tag);
    return true;
  }

  XmlElementBase& element_;
  const LogEventInfo& logEvent_;
  std::string& builder_;
  const std::size_t start_;
};

// ---- XmlElementBase ---------------------------------------------------------------------------------

XmlElementBase::XmlElementBase(std::string elementName, std::shared_ptr<Layouts::Layout> elementValue)
    : valueWrapper_(std::make_shared<LayoutRenderers::Wrappers::XmlEncodeLayoutRendererWrapper>()),
      excludeProperties_(MakePropertyNameSet()) {
  // Routed through the setter so the name is trimmed and converted.
  SetElementNameInternal(std::move(elementName));
  // A null value keeps the wrapper's shared empty layout, which Render, HasNestedXmlElements and
  // InitializeLayout treat as "no value".
  if (elementValue) valueWrapper_->SetInner(std::move(elementValue));
}

void XmlElementBase::SetElementNameInternal(std::string name) { elementName_ = ElementNameOf(name); }

// Null entries are accepted here and skipped at render and initialisation.
void XmlElementBase::AddElement(std::shared_ptr<XmlElement> element) { elements_.push_back(std::move(element)); }

void XmlElementBase::SetExcludeProperties(const PropertyNameSet& names) {
  // Rebuilt through MakePropertyNameSet, so lookups use that factory's comparison rather than the
  // comparison of the set passed in.
  PropertyNameSet copy = MakePropertyNameSet();
  copy.insert(names.begin(), names.end());
  excludeProperties_ = std::move(copy);
}

void XmlElementBase::SetPropertiesElementName(std::string name) {
  // A name with '{' is tried as a format with the sample argument "a". On success, the raw text is
  // stored unconverted, because PropertyTagName converts the formatted result at each render.
  if (name.find('{') != std::string::npos) {
    try {
      (void)Platform::Format(Platform::CultureInfo::InvariantCulture(), name, std::string("a"));
      propertiesElementName_ = std::move(name);
      propertiesElementNameFormat_ = true;
      return;
    } catch (...) {
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
      // A format that would fail at every render is taken as a plain name.
      InternalLogger::Warn("XmlLayout: PropertiesElementName={0} is not a valid format; used as name.", name);
    }
  }
  propertiesElementName_ = ElementNameOf(name);
  propertiesElementNameFormat_ = false;
}

void XmlElementBase::SetPropertiesElementKeyAttribute(std::string name) {
  propertiesElementKeyAttribute_ = ElementNameOf(name);
}

void XmlElementBase::SetPropertiesElementValueAttribute(std::string name) {
  propertiesElementValueAttribute_ = ElementNameOf(name);
}

bool XmlElementBase::HasPropertiesValueAttribute() const noexcept {
  // Named like the key attribute it would repeat that attribute: the value is then the text.
  return !propertiesElementValueAttribute_.empty() && propertiesElementValueAttribute_ != propertiesElementKeyAttribute_;
}

std::shared_ptr<Internal::ObjectReflectionCache> XmlElementBase::ReflectionCache() {
  // Fast path once a cache exists; otherwise one is built from the configuration's service
  // provider.
  if (auto cache = reflectionCache_.Load()) return cache;
  std::weak_ptr<Config::IServiceProvider> provider;
  try {
    provider = std::shared_ptr<Config::IServiceProvider>(
        Config::ServiceRepositoryExtensions::GetServiceProvider(LoggingConfiguration()));
  } catch (...) {
    // Failing to get the provider leaves the weak reference empty, and the cache is still created.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
  }
  // Returns what PublishIfEmpty keeps rather than the new cache, so callers use the instance that
  // was stored.
  return reflectionCache_.PublishIfEmpty(std::make_shared<Internal::ObjectReflectionCache>(provider));
}

// Only the event-property part depends on the event; everything else is fixed by configuration,
// and none of it checks whether the content renders non-empty.
bool XmlElementBase::HasNestedXmlElements(const LogEventInfo& logEvent) const {
  if (valueWrapper_->Inner() != Layout::Empty()) return true;
  if (!elements_.empty() || !contextProperties_.empty() || IncludeScopeProperties()) return true;
  return includeEventProperties_ && logEvent.HasProperties();
}

void XmlElementBase::InitializeLayout() {
  // Scanning runs first; the scope and event-property branches below then override part of its
  // results.
  PerformObjectScanning();
  if (elementName_.empty() && RequiresElementName()) {
    throw InkwellConfigurationException(
        "XmlLayout Name-property must be assigned. Name is required for valid XML element.");
  }
  const bool scope = IncludeScopeProperties();
  if (scope) {
    SetObjectScanResults(false, false, StackTraceUsage());
  } else if (includeEventProperties_) {
    SetObjectScanResults(ThreadAgnostic(), true, StackTraceUsage());
  }
  PropertyNameSet seen = MakePropertyNameSet();
  for (const auto& attribute : attributes_) {
    // A missing or nameless attribute stops initialisation; duplicate names below only log a
    // warning, and the XML is still written.
    if (!attribute || attribute->Name().empty()) {
      throw InkwellConfigurationException("XmlElement(Name=" + elementName_ +
                                          "): Contains invalid XmlAttribute with unassigned Name-property");
    }
    if (!seen.insert(attribute->Name()).second) {
      InternalLogger::Warn("XmlElement(ElementName={0}): Contains duplicate XmlAttribute(Name={1}) (Invalid xml)",
                           elementName_, attribute->Name());
    }
  }
  if (!propertiesElementValueAttribute_.empty() && !HasPropertiesValueAttribute()) {
    InternalLogger::Warn(
        "XmlElement(ElementName={0}): PropertiesElementValueAttribute={1} is the key attribute; property values are "
        "written as element text",
        elementName_, propertiesElementValueAttribute_);
  }
  for (const auto& property : contextProperties_) {
    if (!property || property->Name().empty()) {
      throw InkwellConfigurationException("XmlElement(Name=" + elementName_ +
                                          "): Contains invalid ContextProperty with unassigned Name-property");
    }
  }
  // With scope or event properties, no precalculation list is stored.
  if (scope || includeEventProperties_) {
    precalculateLayouts_.Store(nullptr);
    return;
  }
  // Otherwise it gathers attribute layouts, non-empty nested values, context-property layouts and
  // its own value. If ResolveLayoutPrecalculation returns nothing, null is stored.
  LayoutList layouts;
  for (const auto& attribute : attributes_) layouts.push_back(attribute->Layout());
  for (const auto& element : elements_) {
    if (element && element->ElementValueInternal() != Layout::Empty()) layouts.push_back(element->ElementValueInternal());
  }
  for (const auto& property : contextProperties_) layouts.push_back(property->Layout());
  if (valueWrapper_->Inner() != Layout::Empty()) layouts.push_back(valueWrapper_->Inner());
  std::optional<LayoutList> chosen = ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layout>>(layouts));
  precalculateLayouts_.Store(chosen ? std::make_shared<const LayoutList>(std::move(*chosen)) : nullptr);
}

void XmlElementBase::CloseLayout() { precalculateLayouts_.Store(nullptr); }

void XmlElementBase::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  // Loads the list once, so one call sees a single snapshot even if CloseLayout clears it
  // meanwhile.
  const auto chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::optional<std::string> XmlElementBase::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void XmlElementBase::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  Writer writer(*this, logEvent, builder);
  // When nothing was written, an element that includes empty values and has a name still appears
  // as `<name/>`.
  if (writer.Render() || !includeEmptyValue_ || elementName_.empty()) return;
  builder += '<';
  builder += elementName_;
  builder += "/>";
}

// Describes the element by the first non-empty group, in this order: nested elements, its own tag
// name, attributes, context properties, and otherwise the type name. Unnamed nested elements are
// described by their own ToString.
std::string XmlElementBase::ToString() const {
  if (!elements_.empty()) {
    return ToStringWithNestedItems<std::shared_ptr<XmlElement>>(
        *this, std::span<const std::shared_ptr<XmlElement>>(elements_), [](const std::shared_ptr<XmlElement>& element) {
          if (!element) return std::string();
          return element->ElementNameInternal().empty() ? element->ToString()
                                                        : "TagName=" + element->ElementNameInternal();
        });
  }
  if (!elementName_.empty()) {
    const std::string item = "TagName=" + elementName_;
    return ToStringWithNestedItems<std::string>(*this, std::span<const std::string>(&item, 1),
                                                [](const std::string& text) { return text; });
  }
  if (!attributes_.empty()) {
    return ToStringWithNestedItems<std::shared_ptr<XmlAttribute>>(
        *this, std::span<const std::shared_ptr<XmlAttribute>>(attributes_),
        [](const std::shared_ptr<XmlAttribute>& attribute) { return "Attribute=" + (attribute ? attribute->Name() : ""); });
  }
  if (!contextProperties_.empty()) {
    return ToStringWithNestedItems<std::shared_ptr<Targets::TargetPropertyWithContext>>(
        *this, std::span<const std::shared_ptr<Targets::TargetPropertyWithContext>>(contextProperties_),
        [](const std::shared_ptr<Targets::TargetPropertyWithContext>& property) {
          return "Property=" + (property ? property->Name() : "");
        });
  }
  return std::string(GetType().Name());
}

}  // namespace Inkwell::Layouts
