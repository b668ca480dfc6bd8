// IValueFormatter: the service that writes a value as text for message templates, layouts and
// renderers (texts as they are, numbers invariant, collections item by item, JSON on request).
// The library registers its own formatter with each log factory; applications may register another.
#pragma once

#include <string>
#include <string_view>

#include "logging/message_templates/CaptureType.h"
#include "platform/Format.h"
#include "platform/Value.h"

namespace Inkwell {

class IValueFormatter {
 public:
  virtual ~IValueFormatter() = default;

  // FormatValue: appends value to builder in format ("" for none), as captureType asks, under
  // formatProvider (null: the formatter's own choice). Returns whether the value was written
  // completely.
  virtual bool FormatValue(const Platform::Value& value, std::string_view format,
                           MessageTemplates::CaptureType captureType, const Platform::FormatProvider* formatProvider,
                           std::string& builder) = 0;

 protected:
  IValueFormatter() = default;
  IValueFormatter(const IValueFormatter&) = default;
  IValueFormatter& operator=(const IValueFormatter&) = default;
};

}  // namespace Inkwell
