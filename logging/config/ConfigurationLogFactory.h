// The log factory a configuration belongs to, as the exception policy sees it (its ThrowExceptions
// and ThrowConfigExceptions settings), and the policy for failures of the items it initialises.
//
// A configuration made without a factory (and a null configuration) gives null, and callers fall
// back to the global factory's settings; so does a configuration whose factory has been destroyed
// (see LoggingConfiguration::LogFactory).
#pragma once

#include <exception>
#include <memory>

namespace Inkwell {
class ILogFactoryExceptionSettings;
}

namespace Inkwell::Config {

class LoggingConfiguration;

// The configuration's factory, or null when it has none (or it is gone) or `configuration` is null.
// The pointer owns the factory while it is held, whichever thread drops the factory meanwhile.
std::shared_ptr<const ILogFactoryExceptionSettings> ConfigurationLogFactory(const LoggingConfiguration* configuration);

// Whether a failure caught while initialising an item of `configuration` (a layout, a renderer) is
// thrown on. The fatal kinds always are. Otherwise the configuration's own factory decides first:
// its ThrowExceptions, and for an InkwellConfigurationException its ThrowConfigExceptions (unset:
// ThrowExceptions); when that says to throw, the failure is written to the internal log at Error
// (once) and the answer is true. Else the exception policy without context decides
// (Internal::ExceptionHelper::MustBeRethrown: the global factory's settings).
bool MustBeRethrownUnderConfiguration(const std::exception_ptr& exception, const LoggingConfiguration* configuration);

}  // namespace Inkwell::Config
