// What the message formatters and the value formatter read of their log factory, and the
// process-wide default message formatter.
//
// ILogFactoryFormatting is a template formatter's view of the factory that made it: the value
// formatter registered with the factory, and the culture a message is formatted under when its
// event names no format provider (the DefaultCultureInfo of the factory's configuration, else the
// factory's default culture). IValueFormatterServiceProvider is the value formatter's view of the
// factory's services: the registered JSON converter. Both are held weakly (the factory owns its
// formatters), so a formatter that outlives its factory, kept by an event still waiting in a queue,
// falls back to the library's defaults: the current culture and DefaultValueFormatter().
//
// DefaultMessageFormatter() is the formatter an event uses when the logger set none: the shared
// log factory's, through the accessor the log manager installs with
// SetDefaultMessageFormatterAccessor. Until then it is one library-wide template formatter (parsing
// decided per message) over DefaultValueFormatter(), a value formatter with no services (no JSON
// converter: '@' values are written as objects) and without string quoting.
#pragma once

#include <memory>

namespace Platform {
class CultureInfo;
}

namespace Inkwell {

class IJsonConverter;
class ILogMessageFormatter;
class IValueFormatter;

class ILogFactoryFormatting {
 public:
  virtual ~ILogFactoryFormatting() = default;
  // The factory's value formatter service (null: none registered, the library's default applies).
  virtual std::shared_ptr<IValueFormatter> ValueFormatter() const = 0;
  // The configuration's DefaultCultureInfo, else the factory's default culture; null when neither
  // is set. The culture must live as long as the process (cultures do).
  virtual const Platform::CultureInfo* DefaultCulture() const = 0;

 protected:
  ILogFactoryFormatting() = default;
  ILogFactoryFormatting(const ILogFactoryFormatting&) = default;
  ILogFactoryFormatting& operator=(const ILogFactoryFormatting&) = default;
};

class IValueFormatterServiceProvider {
 public:
  virtual ~IValueFormatterServiceProvider() = default;
  // The registered JSON converter, or null when none is registered.
  virtual std::shared_ptr<IJsonConverter> JsonConverter() const = 0;

 protected:
  IValueFormatterServiceProvider() = default;
  IValueFormatterServiceProvider(const IValueFormatterServiceProvider&) = default;
  IValueFormatterServiceProvider& operator=(const IValueFormatterServiceProvider&) = default;
};

// Gives the shared log factory's default message formatter (null: use the library's).
using DefaultMessageFormatterAccessor = std::shared_ptr<const ILogMessageFormatter> (*)();

// Installs the accessor (null: none) and returns the previous one. Safe from any thread.
DefaultMessageFormatterAccessor SetDefaultMessageFormatterAccessor(DefaultMessageFormatterAccessor accessor) noexcept;
// The shared factory's default formatter through the accessor, else the library-wide one. Never null.
std::shared_ptr<const ILogMessageFormatter> DefaultMessageFormatter();
// The library-wide value formatter used where no factory supplies one. Never null.
std::shared_ptr<IValueFormatter> DefaultValueFormatter();

}  // namespace Inkwell
