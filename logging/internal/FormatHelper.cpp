/*
 * Turns a value into text for typed layouts using the provider's culture, or the current culture
 * when the provider is null.
 */
#include "logging/internal/FormatHelper.h"

#include "logging/message_templates/ValueFormatter.h"
#include "platform/CultureInfo.h"
#include "platform/TypeCode.h"

namespace Inkwell::Internal {

std::string FormatHelper::TryFormatToString(const Platform::Value& value, std::string_view format,
                                            const Platform::FormatProvider* formatProvider) {
  // Null and collection values return "" rather than a listing of their items.
  if (value.IsNull() || MessageTemplates::IsCollectionValue(value)) return {};
  const Platform::CultureInfo& culture =
      formatProvider != nullptr ? formatProvider->Culture() : Platform::CultureInfo::CurrentCulture();
  // Only a formattable value receives the format string; any other value is written with an empty
  // format.
  if (value.IsFormattable()) return value.ToString(format, culture);
  return value.ToString({}, culture);
}

}  // namespace Inkwell::Internal
