// The culture a configuration asks layouts and renderers to format under when neither the renderer
// nor the event names one (the configuration's DefaultCultureInfo setting).
//
// Configurations carry no settings of their own yet: until they do, every configuration (and a
// null one) gives null, and callers fall back to their own default (no provider, or the current
// culture). The body is the one place that changes when configurations gain the setting.
#pragma once

namespace Platform {
class CultureInfo;
}

namespace Inkwell::Config {

class LoggingConfiguration;

// The configuration's default culture, or null when it sets none or `configuration` is null.
// Cultures live as long as the process.
const Platform::CultureInfo* DefaultCultureInfo(const LoggingConfiguration* configuration) noexcept;

}  // namespace Inkwell::Config
