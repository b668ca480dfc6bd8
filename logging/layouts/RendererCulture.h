// RendererCulture: the culture the date, time and process-time renderers write under, when their
// Culture option is null: the event's format provider's culture, else none (ProviderCulture, which
// then formats with the current culture) or the current culture (Culture, which takes a provider's
// culture only when the provider has no custom formatter).
//
// Example:
//   const Platform::CultureInfo& culture = RendererCulture::Culture(logEvent, culture_);
#pragma once

#include "logging/LogEventInfo.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"

namespace Inkwell::LayoutRenderers {

struct RendererCulture {
  // `culture` when set; else the event's format provider's culture; else null (format with the
  // current culture).
  static const Platform::CultureInfo* ProviderCulture(const LogEventInfo& logEvent,
                                                      const Platform::CultureInfo* culture) noexcept {
    if (culture != nullptr) return culture;
    if (const Platform::FormatProvider* provider = logEvent.FormatProvider()) return &provider->Culture();
    return nullptr;
  }

  // `culture` when set; else the event's format provider's culture when it has no custom
  // formatter; else the current culture.
  static const Platform::CultureInfo& Culture(const LogEventInfo& logEvent, const Platform::CultureInfo* culture) {
    if (culture != nullptr) return *culture;
    const Platform::FormatProvider* provider = logEvent.FormatProvider();
    if (provider != nullptr && provider->CustomFormatter() == nullptr) return provider->Culture();
    return Platform::CultureInfo::CurrentCulture();
  }
};

}  // namespace Inkwell::LayoutRenderers
