// Renderers that look a value up by name, or write all event properties.
//
//   event-properties, event-property, event-context   EventPropertiesLayoutRenderer
//       Item (default option, required), IgnoreCase (true), ObjectPath, Format, Culture (invariant)
//   all-event-properties   AllEventPropertiesLayoutRenderer
//       Separator (", "), IncludeEmptyValues, IncludeScopeProperties, Exclude, Format ("[key]=[value]"),
//       Culture (invariant)
//   gdc                    GdcLayoutRenderer        Item (default option, required), Format, Culture
//   install-context        InstallContextLayoutRenderer   Parameter (default option)
//   db-null                DbNullLayoutRenderer     (writes nothing; raw value the database null)
//
// Values are written through AppendFormattedValue with Format and Culture ("@": the serialised
// form). Direct text: none for "@", else the value's text under Format and the renderer's
// format provider.
//
// Threads: the lookups read the event or a snapshot. gdc keeps its last (snapshot, value) pair as one
// immutable record published atomically; event-properties makes its reflection cache (for
// ObjectPath) on first use and publishes it the same way. Options are set before rendering starts.
//
// Example:
//   "${event-properties:item=userid}"                         the property UserId, any letter case
//   "${event-properties:item=order:objectPath=Customer.Name}"
//   "${all-event-properties:format=[key]\: [value]}"          "a: 1, b: 2"
//   "${gdc:item=build}"
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "logging/GlobalDiagnosticsContext.h"
#include "logging/PropertiesDictionary.h"
#include "logging/config/ObjectPropertyPath.h"
#include "logging/internal/ObjectReflectionCache.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/CultureInfo.h"
#include "platform/Text.h"

namespace Inkwell::LayoutRenderers {

// One event property. With IgnoreCase (the default) the name matches in any letter case; without,
// exactly. ObjectPath is followed through the value found (a path that cannot be followed gives
// null, still counted as found). Raw value: the value, or null when none (always available).
// Initialisation fails with "EventProperty-LayoutRenderer Item-property must be assigned. Lookup
// blank value not supported." while Item is empty.
class EventPropertiesLayoutRenderer : public LayoutRenderer {
 public:
  const std::string& Item() const noexcept { return item_; }
  void SetItem(std::string value);
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool value);
  std::string ObjectPath() const { return objectPath_.Value().value_or(std::string()); }
  void SetObjectPath(std::string_view value) { objectPath_.SetValue(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  void RebuildKey();
  bool TryGetValue(const LogEventInfo& logEvent, Platform::Value& value);

  std::string item_;
  bool ignoreCase_ = true;
  std::shared_ptr<const PropertiesDictionary::IgnoreCasePropertyKey> ignoreCaseKey_;
  Config::ObjectPropertyPath objectPath_;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
  Internal::PublishedPointer<Internal::ObjectReflectionCache> reflection_;
};

// Every event property, then with IncludeScopeProperties every scope-context property, as Format
// says, joined by Separator. Format must hold "[key]" and "[value]" (ArgumentException "Invalid
// format: [key] placeholder is missing." / "... [value] ..."); with one of each, key first, the text
// around them is written directly, otherwise every placeholder is replaced. Null and empty values
// are left out unless IncludeEmptyValues; names in Exclude (any letter case) are left out.
// Separator may hold layout references: rendered when set and again at initialisation.
// DisableThreadAgnostic: while IncludeScopeProperties is set, one shared renderer without the
// ThreadAgnostic trait, so layouts that include scope properties render on the logging thread.
class AllEventPropertiesLayoutRenderer : public LayoutRenderer {
 public:
  using NameSet = std::unordered_set<std::string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

  AllEventPropertiesLayoutRenderer();

  const std::string& Separator() const noexcept { return separatorOriginal_; }
  void SetSeparator(std::string value);
  bool IncludeEmptyValues() const noexcept { return includeEmptyValues_; }
  void SetIncludeEmptyValues(bool value) noexcept { includeEmptyValues_ = value; }
  bool IncludeScopeProperties() const noexcept { return includeScopeProperties_; }
  void SetIncludeScopeProperties(bool value) noexcept { includeScopeProperties_ = value; }
  const NameSet& Exclude() const noexcept { return exclude_; }
  void SetExclude(NameSet value) { exclude_ = std::move(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value);
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }
  std::shared_ptr<LayoutRenderer> DisableThreadAgnostic() const;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  void AppendProperty(std::string& builder, const std::string& name, const Platform::Value& value,
                      const std::optional<std::string>& format, const Platform::FormatProvider* provider, bool& first);

  std::string separatorOriginal_ = ", ";
  std::string separator_ = ", ";
  bool includeEmptyValues_ = false;
  bool includeScopeProperties_ = false;
  NameSet exclude_;
  std::string format_;
  // Direct mode: the text before, between and after the name and the value.
  bool directMode_ = true;
  std::string beforeKey_;
  std::string afterKey_;
  std::string afterValue_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

// One value of the global diagnostics context. The (snapshot, value) pair of the last lookup is
// reused while the context's snapshot is the same object. A null value without Format writes
// nothing. Raw value: the value. Initialisation fails with "Gdc-LayoutRenderer Item-property must
// be assigned. Lookup blank value not supported." while Item is empty.
class GdcLayoutRenderer : public LayoutRenderer {
 public:
  const std::string& Item() const noexcept { return item_; }
  void SetItem(std::string value) { item_ = std::move(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  struct CachedLookup {
    std::shared_ptr<const GlobalDiagnosticsContext::Map> snapshot;
    Platform::Value value;
  };
  Platform::Value GetValue();

  std::string item_;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
  Internal::PublishedPointer<const CachedLookup> cache_;
};

// The event property named Parameter, as text under the event's format provider.
class InstallContextLayoutRenderer : public LayoutRenderer {
 public:
  const std::string& Parameter() const noexcept { return parameter_; }
  void SetParameter(std::string value) { parameter_ = std::move(value); }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::string parameter_;
};

// Writes nothing; its raw value is the database null, so a layout of this renderer alone hands that
// value to consumers that read raw values.
class DbNullLayoutRenderer : public LayoutRenderer {
 public:
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string&, const LogEventInfo&) override {}
};

}  // namespace Inkwell::LayoutRenderers
