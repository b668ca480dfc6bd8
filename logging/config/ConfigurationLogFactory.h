// The log factory a configuration belongs to, as the exception policy sees it (its ThrowExceptions
// and ThrowConfigExceptions settings).
//
// Configurations do not carry a factory yet: until they do, every configuration (and a null one)
// gives null, and callers fall back to the global factory's settings. The body is the one place
// that changes when configurations gain their factory.
#pragma once

namespace Inkwell {
class ILogFactoryExceptionSettings;
}

namespace Inkwell::Config {

class LoggingConfiguration;

// The configuration's factory, or null when it has none or `configuration` is null.
const ILogFactoryExceptionSettings* ConfigurationLogFactory(const LoggingConfiguration* configuration) noexcept;

}  // namespace Inkwell::Config
