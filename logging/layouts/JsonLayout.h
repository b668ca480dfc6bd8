// The JSON layouts: JsonLayout (registered "JsonLayout") renders an event as one JSON object from its
// attributes and, on request, the global context, scope and event properties; JsonArrayLayout
// (registered "JsonArrayLayout") renders a JSON array from a list of layouts; JsonAttribute is one
// named member of a JsonLayout. With the encoding options left on, the output is valid JSON
// whatever text the event carries (see DefaultJsonSerializer and JsonEscaping.h).
//
// JsonLayout options (configuration names in parentheses where they differ):
//   Attributes               JsonAttribute list (elements "attribute"), rendered in order; an
//                            attribute that renders nothing is left out with its name
//   SuppressSpaces (true)    {"a":1,"b":2}; false: { "a": 1, "b": 2 }
//   IndentJson (false)       one member per line ("{\r\n  \"a\":1,\r\n  ...\r\n}"); setting it true
//                            sets SuppressSpaces false
//   RenderEmptyObject        unset reads true: "{}" ("{ }") when nothing was rendered
//   IncludeEventProperties (IncludeAllProperties), IncludeGdc, IncludeScopeProperties (unset:
//   IncludeMdc or IncludeMdlc), ExcludeProperties (names, ignoring case; not applied to the
//   global context), ExcludeEmptyProperties (null, "" and values whose JSON is ""),
//   MaxRecursionLimit (1) for property values
// Members are written in the order attributes, global context, scope properties, event
// properties. An event property captured with '@' while MaxRecursionLimit is 1 or less is written
// by the configured converter with its own depth; one captured with '$' as the value formatter's
// quoted text.
//
// Initialisation: an attribute without name fails with InkwellConfigurationException "JsonLayout:
// Contains invalid JsonAttribute with unassigned Name-property". An attribute with Encode false
// whose layout is a JsonLayout makes that layout render nothing when empty (unless the attribute
// includes empty values or the nested layout says otherwise) and gives it this layout's spacing.
//
// Threads: options are set at configuration time. The JSON converter and the value formatter are
// resolved on first use, published atomically and forgotten at close.
//
// Example:
//   auto json = std::make_shared<JsonLayout>();
//   json->AddAttribute(std::make_shared<JsonAttribute>("level", Layout::FromString("${level}")));
//   json->AddAttribute(std::make_shared<JsonAttribute>("message", Layout::FromString("${message}")));
//   json->SetIncludeEventProperties(true);
//   json->Render(*event);   // {"level":"Info","message":"Hello","user":"alice"}
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/DefaultJsonSerializer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "platform/Collections.h"
#include "platform/Object.h"

namespace Inkwell::Layouts {

// Property names compared ordinally, ignoring case.
using PropertyNameSet = std::unordered_set<std::string, Platform::TextKeyHash, Platform::TextKeyEqual>;
PropertyNameSet MakePropertyNameSet();

// One member of a JsonLayout.
class JsonAttribute : public Platform::Object {
 public:
  JsonAttribute();
  JsonAttribute(std::string name, std::shared_ptr<Layouts::Layout> layout, bool encode = true);

  // A name that is not only letters and digits is stored trimmed and escaped, ready to be written.
  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name);
  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return info_.Layout(); }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout) { info_.SetLayout(std::move(layout)); }
  // With a ValueType the attribute writes a typed value through the JSON converter.
  const Platform::TypeInfo* ValueType() const noexcept { return info_.ValueType(); }
  void SetValueType(const Platform::TypeInfo* type) { info_.SetValueType(type); }
  const std::shared_ptr<Layouts::Layout>& DefaultValue() const noexcept { return info_.DefaultValue(); }
  void SetDefaultValue(std::shared_ptr<Layouts::Layout> value) { info_.SetDefaultValue(std::move(value)); }
  // True: the text as a quoted, escaped JSON string; false: raw (nested JSON). Raw text that is
  // empty or only white space counts as empty: left out, or null with IncludeEmptyValue.
  bool Encode() const noexcept { return encode_; }
  void SetEncode(bool encode) noexcept { encode_ = encode; }
  bool EscapeUnicode() const noexcept { return escapeUnicode_; }
  void SetEscapeUnicode(bool value) noexcept { escapeUnicode_ = value; }
  // Kept for configuration; no effect ('/' is never escaped).
  bool EscapeForwardSlash() const noexcept { return escapeForwardSlash_; }
  void SetEscapeForwardSlash(bool value) noexcept { escapeForwardSlash_ = value; }
  bool IncludeEmptyValue() const noexcept { return includeEmptyValue_; }
  void SetIncludeEmptyValue(bool include);

  const Layouts::ValueTypeLayoutInfo& ValueTypeLayoutInfo() const noexcept { return info_; }

  // Appends the member's value; false when nothing is to be written (the caller cuts back the name).
  bool RenderAppendJsonValue(const LogEventInfo& logEvent, IJsonConverter& converter, std::string& builder);

 private:
  std::string name_;
  bool encode_ = true;
  bool escapeUnicode_ = false;
  bool escapeForwardSlash_ = false;
  bool includeEmptyValue_ = false;
  Layouts::ValueTypeLayoutInfo info_;
};

// A converter with a layout's depth limit and spacing: the library's serializer is called with its
// own options (keys sanitised); any other converter is called as it is.
class LimitRecursionJsonConvert final : public IJsonConverter {
 public:
  LimitRecursionJsonConvert(int maxRecursionLimit, bool suppressSpaces, std::shared_ptr<IJsonConverter> converter);
  bool SerializeObject(const Platform::Value& value, std::string& builder) override;
  const std::shared_ptr<IJsonConverter>& Converter() const noexcept { return converter_; }

 private:
  std::shared_ptr<IJsonConverter> converter_;
  DefaultJsonSerializer* serializer_;
  JsonSerializeOptions options_;
};

class JsonLayout : public Layouts::Layout {
 public:
  using AttributeList = std::vector<std::shared_ptr<JsonAttribute>>;

  JsonLayout();

  const AttributeList& Attributes() const noexcept { return attributes_; }
  void SetAttributes(AttributeList attributes) { attributes_ = std::move(attributes); }
  void AddAttribute(std::shared_ptr<JsonAttribute> attribute) { attributes_.push_back(std::move(attribute)); }
  bool SuppressSpaces() const noexcept { return suppressSpaces_; }
  void SetSuppressSpaces(bool value);
  const std::optional<bool>& RenderEmptyObject() const noexcept { return renderEmptyObject_; }
  void SetRenderEmptyObject(std::optional<bool> value) noexcept { renderEmptyObject_ = value; }
  bool IndentJson() const noexcept { return indentJson_; }
  void SetIndentJson(bool value);
  bool IncludeEventProperties() const noexcept { return includeEventProperties_; }
  void SetIncludeEventProperties(bool value) noexcept { includeEventProperties_ = value; }
  bool IncludeGdc() const noexcept { return includeGdc_; }
  void SetIncludeGdc(bool value) noexcept { includeGdc_ = value; }
  // Unset reads IncludeMdc || IncludeMdlc.
  bool IncludeScopeProperties() const noexcept { return includeScopeProperties_.value_or(includeMdc_ || includeMdlc_); }
  void SetIncludeScopeProperties(bool value) noexcept { includeScopeProperties_ = value; }
  bool IncludeMdc() const noexcept { return includeMdc_; }
  void SetIncludeMdc(bool value) noexcept { includeMdc_ = value; }
  bool IncludeMdlc() const noexcept { return includeMdlc_; }
  void SetIncludeMdlc(bool value) noexcept { includeMdlc_ = value; }
  bool ExcludeEmptyProperties() const noexcept { return excludeEmptyProperties_; }
  void SetExcludeEmptyProperties(bool value) noexcept { excludeEmptyProperties_ = value; }
  const PropertyNameSet& ExcludeProperties() const noexcept { return excludeProperties_; }
  void SetExcludeProperties(const PropertyNameSet& names);
  int MaxRecursionLimit() const noexcept { return maxRecursionLimit_; }
  void SetMaxRecursionLimit(int value) noexcept { maxRecursionLimit_ = value; }
  bool EscapeForwardSlash() const noexcept { return escapeForwardSlash_; }
  void SetEscapeForwardSlash(bool value) noexcept { escapeForwardSlash_ = value; }

  // The limited converter, made on first use.
  std::shared_ptr<IJsonConverter> JsonConverter();

  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;
  std::string ToString() const override;

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  void InitializeLayout() override;
  void CloseLayout() override;

 private:
  struct Delimiters {
    std::string beginFirst;
    std::string end;
    std::string beginFurther;
    std::string endName;
  };

  void RefreshJsonDelimiters();
  // Appends the members; whether anything was written.
  bool RenderJsonFormattedMessage(const LogEventInfo& logEvent, std::string& builder);
  void BeginMember(std::string& builder, const Delimiters& delimiters, bool first, std::string_view name) const;
  void AppendJsonPropertyValue(const LogEventInfo& logEvent, std::string_view name, const Platform::Value& value,
                               const std::optional<std::string>* format, MessageTemplates::CaptureType capture,
                               std::string& builder, bool& wrote);
  std::shared_ptr<IJsonConverter> ConfiguredJsonConverter();
  std::shared_ptr<IValueFormatter> ValueFormatter();

  AttributeList attributes_;
  bool suppressSpaces_ = true;
  std::optional<bool> renderEmptyObject_;
  bool indentJson_ = false;
  bool includeEventProperties_ = false;
  bool includeGdc_ = false;
  std::optional<bool> includeScopeProperties_;
  bool includeMdc_ = false;
  bool includeMdlc_ = false;
  bool excludeEmptyProperties_ = false;
  PropertyNameSet excludeProperties_;
  int maxRecursionLimit_ = 1;
  bool escapeForwardSlash_ = false;

  Internal::PublishedPointer<const Delimiters> delimiters_;
  Internal::PublishedPointer<const std::vector<std::shared_ptr<Layouts::Layout>>> precalculateLayouts_;
  Internal::PublishedPointer<IJsonConverter> jsonConverter_;
  Internal::PublishedPointer<IJsonConverter> configuredConverter_;
  Internal::PublishedPointer<IValueFormatter> valueFormatter_;
};

class JsonArrayLayout : public Layouts::Layout {
 public:
  using ItemList = std::vector<std::shared_ptr<Layouts::Layout>>;

  JsonArrayLayout() = default;

  const ItemList& Items() const noexcept { return items_; }
  void SetItems(ItemList items) { items_ = std::move(items); }
  void AddItem(std::shared_ptr<Layouts::Layout> item) { items_.push_back(std::move(item)); }
  bool SuppressSpaces() const noexcept { return suppressSpaces_; }
  void SetSuppressSpaces(bool value) noexcept { suppressSpaces_ = value; }
  bool RenderEmptyObject() const noexcept { return renderEmptyObject_; }
  void SetRenderEmptyObject(bool value) noexcept { renderEmptyObject_ = value; }

  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;
  std::string ToString() const override;

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  void InitializeLayout() override;
  void CloseLayout() override;

 private:
  std::shared_ptr<IJsonConverter> JsonConverter();

  ItemList items_;
  bool suppressSpaces_ = true;
  bool renderEmptyObject_ = true;
  Internal::PublishedPointer<const ItemList> precalculateLayouts_;
  Internal::PublishedPointer<IJsonConverter> jsonConverter_;
};

}  // namespace Inkwell::Layouts
