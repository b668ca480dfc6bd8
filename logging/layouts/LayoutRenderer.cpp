/*
 * Implements the shared machinery of a layout renderer. Initialize, InitializeOnFirstUse, Rebind
 * and Close are serialized on initMutex_, and they track the bound configuration and an
 * initialized flag in atomics. Render and RenderAppendBuilder make sure the renderer is
 * initialized, then call the subclass's Append. ToString reads the renderer's name from the
 * registry. The format and culture helpers prefer an explicit culture, then the event's provider,
 * then the configuration's default culture.
 */
#include "logging/layouts/LayoutRenderer.h"

#include <exception>

#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/ConfigurationCulture.h"
#include "logging/internal/AppendBuilderCreator.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/layouts/LayoutRegistration.h"

namespace Inkwell::LayoutRenderers {

// Only the first non-null configuration sticks, because the exchange succeeds only while the
// stored pointer is null. The early return makes InitializeLayoutRenderer run once until Close
// resets the flag.
void LayoutRenderer::Initialize(Config::LoggingConfiguration* configuration) {
  std::lock_guard lock(initMutex_);
  Config::LoggingConfiguration* expected = nullptr;
  configuration_.compare_exchange_strong(expected, configuration, std::memory_order_acq_rel);
  if (isInitialized_.load(std::memory_order_acquire)) return;
  try {
    InitializeLayoutRenderer();
  } catch (...) {
    // The flag is set even on failure, so a broken renderer is not reinitialized on every render.
    isInitialized_.store(true, std::memory_order_release);
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "Exception in layout renderer initialization.");
    // The configuration's own factory decides first, as for its other items.
    if (Config::MustBeRethrownUnderConfiguration(error, LoggingConfiguration())) throw;
    return;
  }
  isInitialized_.store(true, std::memory_order_release);
}

void LayoutRenderer::InitializeOnFirstUse() {
  std::lock_guard lock(initMutex_);
  if (isInitialized_.load(std::memory_order_acquire)) return;
  Initialize(LoggingConfiguration());
}

// Unlike Initialize, an already initialized renderer has its configuration replaced outright here,
// including with null.
void LayoutRenderer::Rebind(Config::LoggingConfiguration* configuration) {
  std::lock_guard lock(initMutex_);
  if (!isInitialized_.load(std::memory_order_acquire)) {
    Initialize(configuration);
    return;
  }
  configuration_.store(configuration, std::memory_order_release);
}

// A no-op before initialization. Afterwards it clears the configuration and the cached formatter
// and resets the flag, so the next Initialize runs InitializeLayoutRenderer again.
// CloseLayoutRenderer runs last.
void LayoutRenderer::Close() {
  std::lock_guard lock(initMutex_);
  if (!isInitialized_.load(std::memory_order_acquire)) return;
  configuration_.store(nullptr, std::memory_order_release);
  valueFormatter_.Store(nullptr);
  isInitialized_.store(false, std::memory_order_release);
  CloseLayoutRenderer();
}

std::string LayoutRenderer::Render(const LogEventInfo& logEvent) {
  // The pooled builder is filled in place, and its text is returned as a new std::string.
  Internal::StringBuilderPool::ItemHolder holder = Internal::AppendBuilderCreator::Pool().Acquire();
  RenderAppendBuilder(logEvent, holder.Item());
  return holder.Item();
}

void LayoutRenderer::RenderAppendBuilder(const LogEventInfo& logEvent, std::string& builder) {
  try {
    // Failures in initialization or Append are both caught below; any text Append already wrote
    // stays in the builder.
    EnsureInitialized();
    Append(builder, logEvent);
  } catch (...) {
    // What Append wrote before failing stays in the builder.
    Internal::ExceptionHelper::HandleCaught(nullptr, [this](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Exception in '{0}.Append()'", GetType().Name());
    });
  }
}

// Base defaults: no raw value and no formatted string. Subclasses that can do better override
// these.
bool LayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value&) { return false; }

std::optional<std::string> LayoutRenderer::GetFormattedString(const LogEventInfo&) { return std::nullopt; }

std::string LayoutRenderer::ToString() const {
  Internal::RegisterLibrary();  // the names come from the registry
  const Platform::TypeInfo& type = GetType();
  // Inherited attributes are not searched. A subclass without its own name attribute, such as
  // LiteralWithRawValueLayoutRenderer, therefore falls back to its type name.
  if (const Platform::Attribute* name = type.FindAttribute(kRendererNameAttribute, false)) {
    const Platform::Value& primary = name->Argument(0);
    if (!primary.IsNull()) return "Layout Renderer: ${" + primary.ToString() + "}";
  }
  return std::string(type.Name());
}

void LayoutRenderer::AppendFormattedValue(std::string& builder, const LogEventInfo& logEvent,
                                          const Platform::Value& value, std::string_view format,
                                          const Platform::CultureInfo* culture) {
  // Fast path: with no format, a string value is appended as-is, with no provider lookup or
  // formatter.
  if (format.empty()) {
    if (const std::string* text = value.TryGet<std::string>()) {
      builder += *text;
      return;
    }
  }
  const std::optional<Platform::FormatProvider> provider = GetFormatProvider(logEvent, culture);
  // An absent provider is passed as a null pointer. The formatter comes from the lazily cached
  // ValueFormatter.
  Internal::StringBuilderExt::AppendFormattedValue(builder, value, format, provider ? &*provider : nullptr,
                                                   *ValueFormatter());
}

std::optional<Platform::FormatProvider> LayoutRenderer::GetFormatProvider(const LogEventInfo& logEvent,
                                                                          const Platform::CultureInfo* culture) const {
  // Order: explicit culture, then the event's provider, then the configuration's default culture,
  // otherwise none.
  if (culture != nullptr) return Platform::FormatProvider(*culture);
  if (const Platform::FormatProvider* provider = logEvent.FormatProvider()) return *provider;
  if (const Platform::CultureInfo* fallback = Config::DefaultCultureInfo(LoggingConfiguration())) {
    return Platform::FormatProvider(*fallback);
  }
  return std::nullopt;
}

const Platform::CultureInfo& LayoutRenderer::GetCulture(const LogEventInfo& logEvent,
                                                        const Platform::CultureInfo* culture) const {
  if (culture != nullptr) return *culture;
  // A provider with a custom formatter is more than a culture: it does not decide the culture here.
  const Platform::FormatProvider* provider = logEvent.FormatProvider();
  // Example: an event whose provider has a custom formatter skips to the configuration default, or
  // else the current culture.
  if (provider != nullptr && provider->CustomFormatter() == nullptr) return provider->Culture();
  if (const Platform::CultureInfo* fallback = Config::DefaultCultureInfo(LoggingConfiguration())) return *fallback;
  return Platform::CultureInfo::CurrentCulture();
}

// A cached formatter is returned directly. Otherwise the service is resolved and published only if
// the slot is still empty, and whatever PublishIfEmpty returns is used.
std::shared_ptr<IValueFormatter> LayoutRenderer::ValueFormatter() {
  std::shared_ptr<IValueFormatter> formatter = valueFormatter_.Load();
  if (formatter) return formatter;
  return valueFormatter_.PublishIfEmpty(ResolveService<IValueFormatter>());
}

}  // namespace Inkwell::LayoutRenderers
