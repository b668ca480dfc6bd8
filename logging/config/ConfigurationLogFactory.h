// The log factory a configuration belongs to, as the exception policy sees it (its ThrowExceptions
// and ThrowConfigExceptions settings).
//
// A configuration made without a factory (and a null configuration) gives null, and callers fall
// back to the global factory's settings.
#pragma once

namespace Inkwell {
class ILogFactoryExceptionSettings;
}

namespace Inkwell::Config {

class LoggingConfiguration;

// The configuration's factory, or null when it has none or `configuration` is null.
const ILogFactoryExceptionSettings* ConfigurationLogFactory(const LoggingConfiguration* configuration) noexcept;

}  // namespace Inkwell::Config
