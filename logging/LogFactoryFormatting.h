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
// log factory's (by default a template formatter for that factory, parsing decided per message),
// unless an accessor installed with SetDefaultMessageFormatterAccessor (tests use it) answers.
// DefaultValueFormatter() is the value formatter registered in the shared factory's repository: by
// default one bound to that repository (its JSON converter, while none is registered '@' values are
// written as objects), without string quoting. A registration in that repository replaces them at
// once; a read takes no lock of the repository (the factory keeps both up to date).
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

// Gives the default message formatter in place of the shared factory's (null: the shared factory's).
using DefaultMessageFormatterAccessor = std::shared_ptr<const ILogMessageFormatter> (*)();

// Installs the accessor (null: none) and returns the previous one. Safe from any thread.
DefaultMessageFormatterAccessor SetDefaultMessageFormatterAccessor(DefaultMessageFormatterAccessor accessor) noexcept;
// The accessor's formatter, else the shared factory's. Never null.
std::shared_ptr<const ILogMessageFormatter> DefaultMessageFormatter();
// The shared factory's value formatter, used where no factory supplies one. Never null.
std::shared_ptr<IValueFormatter> DefaultValueFormatter();

}  // namespace Inkwell
