/*
 * Implements wrapper renderers that choose or reuse their inner layout's output. cached keeps the
 * last text under a key rendered from cacheKey_, with an optional expiry measured against event
 * time stamps. when picks the inner layout or else_ by a condition, and whenEmpty falls back to
 * another layout when the inner writes nothing. onexception and onhasproperties choose by the
 * event's state, norawvalue renders only the inner text, and Object-Path reads a property path
 * from the inner raw value. Each overrides RenderInnerAndTransform of WrapperLayoutRendererBase,
 * and some also override TryGetRawValue or GetFormattedString. The cache record and the reflection
 * cache are swapped as shared pointers through their Load and Store calls.
 */
#include "logging/layouts/ConditionalWrappers.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::LayoutRenderers::Wrappers {

namespace {

// Replaces null with the shared empty layout, so the else_ members are never null and can be
// rendered without a check.
std::shared_ptr<Layouts::Layout> OrEmpty(std::shared_ptr<Layouts::Layout> layout) {
  return layout ? std::move(layout) : std::shared_ptr<Layouts::Layout>(Layouts::Layout::Empty());
}

// True when any bit of flag is set in options.
bool HasFlag(ClearCacheOption options, ClearCacheOption flag) noexcept {
  return (static_cast<uint32_t>(options) & static_cast<uint32_t>(flag)) != 0;
}

// A SimpleLayout that gives its text without a builder: fixed text, or one direct-text renderer.
bool GivesDirectText(const std::shared_ptr<Layouts::Layout>& layout) {
  // Anything that is not a SimpleLayout does not count.
  const auto* simple = dynamic_cast<const Layouts::SimpleLayout*>(layout.get());
  if (simple == nullptr) return false;
  if (simple->IsFixedText()) return true;
  // One renderer able to offer its value as a string also counts; two or more renderers do not.
  return simple->Renderers().size() == 1 && simple->Renderers()[0]->OffersStringValue();
}

}  // namespace

// ---- cached -----------------------------------------------------------------------------------

int32_t CachedLayoutRendererWrapper::CachedSeconds() const noexcept {
  // Truncates to whole seconds, and reports 0 when no duration is set.
  return cachedSeconds_ ? static_cast<int32_t>(cachedSeconds_->Ticks() / Platform::TimeSpan::TicksPerSecond) : 0;
}

void CachedLayoutRendererWrapper::SetCachedSeconds(int32_t value) noexcept {
  // Widens to 64 bits before multiplying, so large second counts do not overflow. Only a positive
  // value turns caching on; zero or a negative value still stores a duration.
  cachedSeconds_ = Platform::TimeSpan(static_cast<int64_t>(value) * Platform::TimeSpan::TicksPerSecond);
  if (value > 0) cached_ = true;
}

void CachedLayoutRendererWrapper::InitializeLayoutRenderer() {
  WrapperLayoutRendererBase::InitializeLayoutRenderer();
  if (cacheKey_) cacheKey_->Initialize(LoggingConfiguration());
  // With OnInit, each initialisation starts from an empty cache.
  if (HasFlag(clearCache_, ClearCacheOption::OnInit)) record_.Store(nullptr);
}

void CachedLayoutRendererWrapper::CloseLayoutRenderer() {
  // With OnClose, the record is dropped before the base class closes the inner layout.
  if (HasFlag(clearCache_, ClearCacheOption::OnClose)) record_.Store(nullptr);
  WrapperLayoutRendererBase::CloseLayoutRenderer();
}

bool CachedLayoutRendererWrapper::IsValid(const CacheRecord* record, const std::string& key,
                                          const LogEventInfo& logEvent) const {
  // A missing record or a different key is a miss.
  if (record == nullptr || record->key != key) return false;
  // The expiry is compared with the event's time stamp, not the clock. For example, a 10-second
  // cache filled at 100 expires at 110, so an event at 110 hits and one at 111 refills.
  return !record->expiry || *record->expiry >= logEvent.TimeStamp();
}

std::string CachedLayoutRendererWrapper::RenderInner(const LogEventInfo& logEvent) {
  if (!cached_) return WrapperLayoutRendererBase::RenderInner(logEvent);
  // Without a cache key every event uses the empty key, so one record serves them all.
  const std::string key = cacheKey_ ? cacheKey_->Render(logEvent) : std::string();
  std::shared_ptr<const CacheRecord> record = record_.Load();
  // The fast path takes no lock.
  if (IsValid(record.get(), key, logEvent)) return record->text;

  // Only one thread refills at a time. The check is repeated under the lock, so a thread that
  // waited can use the record the first thread stored.
  std::lock_guard<std::mutex> lock(refillLock_);
  record = record_.Load();
  if (IsValid(record.get(), key, logEvent)) return record->text;
  auto fresh = std::make_shared<CacheRecord>();
  fresh->text = WrapperLayoutRendererBase::RenderInner(logEvent);
  fresh->key = key;
  if (cachedSeconds_) fresh->expiry = logEvent.TimeStamp() + *cachedSeconds_;
  // Copied out before the record is moved into the shared slot.
  std::string text = fresh->text;
  record_.Store(std::move(fresh));
  return text;
}

std::optional<std::string> CachedLayoutRendererWrapper::GetFormattedString(const LogEventInfo& logEvent) {
  // Without caching there is no direct text to give.
  if (!cached_) return std::nullopt;
  EnsureInitialized();
  return RenderInner(logEvent);
}

// ---- when -------------------------------------------------------------------------------------

WhenLayoutRendererWrapper::WhenLayoutRendererWrapper() : else_(OrEmpty(nullptr)) {}

void WhenLayoutRendererWrapper::SetElse(std::shared_ptr<Layouts::Layout> value) { else_ = OrEmpty(std::move(value)); }

void WhenLayoutRendererWrapper::InitializeLayoutRenderer() {
  if (when_ == nullptr) throw InkwellConfigurationException("When-LayoutRenderer When-property must be assigned.");
  WrapperLayoutRendererBase::InitializeLayoutRenderer();
}

const std::shared_ptr<Layouts::Layout>& WhenLayoutRendererWrapper::Selected(const LogEventInfo& logEvent) const {
  // Only a boolean true selects Inner(); a null, non-boolean or false result selects else_.
  const Platform::Value result = when_ ? when_->Evaluate(logEvent) : Platform::Value();
  const bool* selected = result.TryGet<bool>();
  return selected != nullptr && *selected ? Inner() : else_;
}

void WhenLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                        std::size_t) {
  // Writes whichever branch is selected; the start length is not needed.
  Selected(logEvent)->Render(logEvent, builder);
}

bool WhenLayoutRendererWrapper::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  EnsureInitialized();
  // The raw value comes from the same branch the text would.
  return Selected(logEvent)->TryGetRawValue(logEvent, value);
}

// ---- whenEmpty --------------------------------------------------------------------------------

void WhenEmptyLayoutRendererWrapper::InitializeLayoutRenderer() {
  // Assigning the shared empty layout counts as not assigning it.
  if (whenEmpty_ == nullptr || whenEmpty_.get() == Layouts::Layout::Empty().get()) {
    throw InkwellConfigurationException("WhenEmpty-LayoutRenderer WhenEmpty-property must be assigned.");
  }
  WrapperLayoutRendererBase::InitializeLayoutRenderer();
  whenEmpty_->Initialize(LoggingConfiguration());
  // Direct text is offered only when both the inner layout and the fallback give it. The release
  // store pairs with the acquire load in GetFormattedString.
  directText_.store(GivesDirectText(Inner()) && GivesDirectText(whenEmpty_), std::memory_order_release);
}

void WhenEmptyLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  // An unchanged builder size means the inner layout wrote nothing. For example, with "ab" already
  // in the builder and startLength 2, the fallback is appended.
  if (builder.size() == startLength && whenEmpty_ != nullptr) whenEmpty_->Render(logEvent, builder);
}

std::optional<std::string> WhenEmptyLayoutRendererWrapper::GetFormattedString(const LogEventInfo& logEvent) {
  EnsureInitialized();
  // Without direct text, nullopt is returned at once.
  if (!directText_.load(std::memory_order_acquire)) return std::nullopt;
  std::optional<std::string> text = Inner()->GetFormattedString(logEvent);
  if (!text) return std::nullopt;
  if (!text->empty()) return text;
  // Empty inner text falls back to the fallback's direct text, which may itself be nullopt.
  return whenEmpty_->GetFormattedString(logEvent);
}

bool WhenEmptyLayoutRendererWrapper::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  EnsureInitialized();
  Platform::Value inner;
  if (Inner()->TryGetRawValue(logEvent, inner)) {
    const std::string* text = inner.TryGet<std::string>();
    // A null value or an empty string counts as empty and goes to the fallback.
    if (!inner.IsNull() && (text == nullptr || !text->empty())) {
      value = std::move(inner);
      return true;
    }
  } else if (!Inner()->Render(logEvent).empty()) {
    return false;
  }
  // Reached on an empty raw value, or when the inner layout has neither a raw value nor text.
  return whenEmpty_ != nullptr && whenEmpty_->TryGetRawValue(logEvent, value);
}

// ---- onexception, onhasproperties ---------------------------------------------------------------

OnExceptionLayoutRendererWrapper::OnExceptionLayoutRendererWrapper() : else_(OrEmpty(nullptr)) {}

void OnExceptionLayoutRendererWrapper::SetElse(std::shared_ptr<Layouts::Layout> value) {
  else_ = OrEmpty(std::move(value));
}

void OnExceptionLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                               std::size_t) {
  (logEvent.Exception() ? Inner() : else_)->Render(logEvent, builder);
}

OnHasPropertiesLayoutRendererWrapper::OnHasPropertiesLayoutRendererWrapper() : else_(OrEmpty(nullptr)) {}

void OnHasPropertiesLayoutRendererWrapper::SetElse(std::shared_ptr<Layouts::Layout> value) {
  else_ = OrEmpty(std::move(value));
}

void OnHasPropertiesLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent,
                                                                   std::string& builder, std::size_t) {
  (logEvent.HasProperties() ? Inner() : else_)->Render(logEvent, builder);
}

// ---- norawvalue -------------------------------------------------------------------------------

void NoRawValueLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                              std::size_t) {
  Inner()->Render(logEvent, builder);
}

// ---- Object-Path ------------------------------------------------------------------------------

bool ObjectPathRendererWrapper::TryGetPathValue(const LogEventInfo& logEvent, Platform::Value& value) {
  Platform::Value raw;
  // No raw value, or a null one, ends the lookup with nothing written.
  if (!Inner()->TryGetRawValue(logEvent, raw) || raw.IsNull()) return false;
  std::shared_ptr<Internal::ObjectReflectionCache> reflection = reflection_.Load();
  if (reflection == nullptr) {
    std::shared_ptr<Config::IServiceProvider> services =
        Config::ServiceRepositoryExtensions::GetServiceProvider(LoggingConfiguration());
    // Built on first use from the configuration's service provider; the instance PublishIfEmpty
    // returns is the one used.
    reflection = reflection_.PublishIfEmpty(std::make_shared<Internal::ObjectReflectionCache>(services));
  }
  // Follows the configured path names through the raw value's properties.
  return reflection->TryGetObjectProperty(raw, path_.PathNames(), value);
}

void ObjectPathRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                        std::size_t) {
  Platform::Value value;
  // Formatted with the wrapper's format and culture; nothing is appended when the path lookup
  // fails.
  if (TryGetPathValue(logEvent, value)) AppendFormattedValue(builder, logEvent, value, format_, culture_);
}

bool ObjectPathRendererWrapper::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  // The inner layout is initialised before the path lookup, as on the render path.
  EnsureInitialized();
  return TryGetPathValue(logEvent, value);
}

}  // namespace Inkwell::LayoutRenderers::Wrappers
