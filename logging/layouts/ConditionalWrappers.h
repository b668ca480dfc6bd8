// Wrappers that choose between layouts, keep a rendered text, or work on the raw value of their
// inner layout. All carry ThreadAgnostic; norawvalue also AppDomainFixedOutput.
//
//   cached           CachedLayoutRendererWrapper          Cached, ClearCache, CacheKey, CachedSeconds
//   when             WhenLayoutRendererWrapper            When (a condition), Else
//   whenEmpty        WhenEmptyLayoutRendererWrapper       WhenEmpty
//   onexception      OnExceptionLayoutRendererWrapper     Else
//   onhasproperties  OnHasPropertiesLayoutRendererWrapper Else
//   norawvalue       NoRawValueLayoutRendererWrapper      NoRawValue
//   Object-Path      ObjectPathRendererWrapper            Path (also ObjectPath), Format, Culture
// Ambient options: Cached, ClearCache, CachedSeconds; When; WhenEmpty; NoRawValue; ObjectPath.
//
// Example:
//   "${cached:inner=${guid}}"                        one GUID until the configuration closes
//   "${message:whenEmpty=none}"                      "none" for an empty message
//   "${when:when=level>=LogLevel.Warn:inner=W:else=I}"
//   "${event-properties:item=order:objectPath=Customer.Name}"
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logging/conditions/ConditionExpression.h"
#include "logging/config/ObjectPropertyPath.h"
#include "logging/internal/ObjectReflectionCache.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Enum.h"
#include "platform/TimeSpan.h"

namespace Inkwell::LayoutRenderers::Wrappers {

// When the cached text of `cached` is dropped.
enum class ClearCacheOption : uint32_t { None = 0, OnInit = 1, OnClose = 2 };
PLATFORM_DECLARE_FLAGS_ENUM(ClearCacheOption, "Inkwell.LayoutRenderers.Wrappers.CachedLayoutRendererWrapper+ClearCacheOption",
                            None, OnInit, OnClose)

// Renders Inner once and reuses the text while CacheKey renders the same text (ordinal; without a
// key the empty text) and, with CachedSeconds, until that many seconds after the time stamp of the
// event that filled it, measured on event time stamps. The (text, key, expiry) record is immutable
// and published atomically: readers test it without locking; a miss takes the wrapper's lock, tests
// again and refills it, so one render refreshes it while the others wait. ClearCache drops it at
// initialisation (OnInit) and at close (OnClose). With Cached off Inner renders every time. Setting
// CachedSeconds to a positive value also turns Cached on; reading it gives 0 while unset.
class CachedLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool Cached() const noexcept { return cached_; }
  void SetCached(bool value) noexcept { cached_ = value; }
  ClearCacheOption ClearCache() const noexcept { return clearCache_; }
  void SetClearCache(ClearCacheOption value) noexcept { clearCache_ = value; }
  const std::shared_ptr<Layouts::Layout>& CacheKey() const noexcept { return cacheKey_; }
  void SetCacheKey(std::shared_ptr<Layouts::Layout> value) { cacheKey_ = std::move(value); }
  int32_t CachedSeconds() const noexcept;
  void SetCachedSeconds(int32_t value) noexcept;

  // The cached (or freshly rendered) text while Cached is on; nullopt otherwise.
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void InitializeLayoutRenderer() override;
  void CloseLayoutRenderer() override;
  std::string RenderInner(const LogEventInfo& logEvent) override;
  std::string Transform(std::string text) override { return text; }

 private:
  struct CacheRecord {
    std::string text;
    std::string key;
    std::optional<Platform::DateTime> expiry;
  };
  bool IsValid(const CacheRecord* record, const std::string& key, const LogEventInfo& logEvent) const;

  bool cached_ = true;
  ClearCacheOption clearCache_ = static_cast<ClearCacheOption>(3);  // OnInit and OnClose
  std::shared_ptr<Layouts::Layout> cacheKey_;
  std::optional<Platform::TimeSpan> cachedSeconds_;
  Internal::PublishedPointer<const CacheRecord> record_;
  std::mutex refillLock_;
};

// Inner when the condition gives the boolean true for the event, else Else (the shared empty
// layout by default). The raw value is the selected layout's. Initialisation fails with
// "When-LayoutRenderer When-property must be assigned." while When is unset.
class WhenLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  WhenLayoutRendererWrapper();
  const std::shared_ptr<Conditions::ConditionExpression>& When() const noexcept { return when_; }
  void SetWhen(std::shared_ptr<Conditions::ConditionExpression> value) { when_ = std::move(value); }
  const std::shared_ptr<Layouts::Layout>& Else() const noexcept { return else_; }
  void SetElse(std::shared_ptr<Layouts::Layout> value);

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  const Layouts::Layout* Otherwise() const override { return else_.get(); }
  void InitializeLayoutRenderer() override;
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  const std::shared_ptr<Layouts::Layout>& Selected(const LogEventInfo& logEvent) const;

  std::shared_ptr<Conditions::ConditionExpression> when_;
  std::shared_ptr<Layouts::Layout> else_;
};

// Inner, or WhenEmpty when Inner appended nothing. Direct text only when both are SimpleLayouts
// with fixed text or one direct-text renderer (decided at initialisation). Raw value: Inner's when
// it is neither null nor the empty text; none when Inner has no raw value but renders text;
// otherwise WhenEmpty's. Initialisation fails with "WhenEmpty-LayoutRenderer WhenEmpty-property
// must be assigned." while WhenEmpty is unset or the shared empty layout.
class WhenEmptyLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  const std::shared_ptr<Layouts::Layout>& WhenEmpty() const noexcept { return whenEmpty_; }
  void SetWhenEmpty(std::shared_ptr<Layouts::Layout> value) { whenEmpty_ = std::move(value); }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  const Layouts::Layout* Otherwise() const override { return whenEmpty_.get(); }
  void InitializeLayoutRenderer() override;
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  std::shared_ptr<Layouts::Layout> whenEmpty_;
  std::atomic<bool> directText_{false};
};

// Inner when the event has an exception, else Else (the shared empty layout by default).
class OnExceptionLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  OnExceptionLayoutRendererWrapper();
  const std::shared_ptr<Layouts::Layout>& Else() const noexcept { return else_; }
  void SetElse(std::shared_ptr<Layouts::Layout> value);

 protected:
  const Layouts::Layout* Otherwise() const override { return else_.get(); }
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  std::shared_ptr<Layouts::Layout> else_;
};

// Inner when the event has properties, else Else (the shared empty layout by default).
class OnHasPropertiesLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  OnHasPropertiesLayoutRendererWrapper();
  const std::shared_ptr<Layouts::Layout>& Else() const noexcept { return else_; }
  void SetElse(std::shared_ptr<Layouts::Layout> value);

 protected:
  const Layouts::Layout* Otherwise() const override { return else_.get(); }
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  std::shared_ptr<Layouts::Layout> else_;
};

// Inner's text unchanged, without a raw value, so a layout made of it renders text where Inner
// alone would hand over its raw value. NoRawValue has no other effect.
class NoRawValueLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool NoRawValue() const noexcept { return noRawValue_; }
  void SetNoRawValue(bool value) noexcept { noRawValue_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  bool noRawValue_ = true;
};

// Follows Path through the properties of Inner's raw value (the object reflection cache) and
// appends the result with Format and Culture; nothing when Inner has no raw value, it is null, or
// the path cannot be followed. The raw value is the same result.
class ObjectPathRendererWrapper : public WrapperLayoutRendererBase {
 public:
  std::string Path() const { return path_.Value().value_or(std::string()); }
  void SetPath(std::string_view value) { path_.SetValue(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override { return text; }

 private:
  bool TryGetPathValue(const LogEventInfo& logEvent, Platform::Value& value);

  Config::ObjectPropertyPath path_;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
  Internal::PublishedPointer<Internal::ObjectReflectionCache> reflection_;
};

}  // namespace Inkwell::LayoutRenderers::Wrappers
