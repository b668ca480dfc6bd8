// The culture a configuration asks layouts and renderers to format under when neither the renderer
// nor the event names one (the configuration's DefaultCultureInfo setting).
//
// A configuration that sets none (and a null configuration) gives null, and callers fall back to
// their own default (no provider, or the current culture).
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
