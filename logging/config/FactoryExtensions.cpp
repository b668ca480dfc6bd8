/*
 * Wraps item creation with the configuration's error messages. CreateInstance calls the kind's
 * TryCreateInstance and turns a null item, a creator's error or an unknown alias into
 * InkwellConfigurationException. NormalizeName strips dashes, and UnknownAliasHint picks an
 * extension hint from a prefix table.
 */
#include "logging/config/FactoryExtensions.h"

#include <array>
#include <exception>
#include <initializer_list>

#include "logging/InkwellConfigurationException.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

struct HintRow {
  std::initializer_list<std::string_view> prefixes;
  std::string_view hint;
};

// Tested from top to bottom; "mailclient" comes before "mail".
const std::array<HintRow, 15> kHints{{
    {{"aspnet", "iis", "hostappname", "hostenvironment", "hostrootdir"},
     " - Extension Inkwell.Web.AspNetCore not included?"},
    {{"configsetting", "MicrosoftConsoleJsonLayout", "MicrosoftConsoleLayout"},
     " - Extension Inkwell.Extensions.Logging not included?"},
    {{"database"}, " - Extension Inkwell.Database not included?"},
    {{"network", "inkwellviewer", "chainsaw", "log4jxml", "syslog", "gelf", "localip"},
     " - Extension Inkwell.Targets.Network not included?"},
    {{"webservice"}, " - Extension Inkwell.Targets.WebService not included?"},
    {{"atomfile", "atomicfile"}, " - Extension Inkwell.Targets.AtomicFile not included?"},
    {{"gzipfile"}, " - Extension Inkwell.Targets.GZipFile not included?"},
    {{"trace", "activityid"}, " - Extension Inkwell.Targets.Trace not included?"},
    {{"mailclient"}, " - Extension Inkwell.MailClient not included?"},
    {{"mail"}, " - Extension Inkwell.Targets.Mail not included?"},
    {{"eventlog"}, " - Extension Inkwell.WindowsEventLog not included?"},
    {{"windowsidentity"}, " - Extension Inkwell.WindowsIdentity not included?"},
    {{"outputdebugstring"}, " - Extension Inkwell.OutputDebugString not included?"},
    {{"performancecounter"}, " - Extension Inkwell.PerformanceCounter not included?"},
    {{"regexreplace"}, " - Extension Inkwell.RegEx not included?"},
}};

constexpr std::string_view kNoHint = " - Verify type-alias and check extension is included.";

std::string Prefix(const Factory& factory, std::string_view alias) {
  std::string message = "Failed to create ";
  message += factory.KindName();
  message += " of type: '";
  message += alias;
  message += "' - ";
  return message;
}

}  // namespace

std::string FactoryExtensions::NormalizeName(std::string_view name) {
  // An alias with no dash is returned as it is.
  if (name.find('-') == std::string_view::npos) return std::string(name);
  const std::size_t comma = name.find(',');
  // With no comma, find gives npos and substr takes the whole name. With a comma, for example
  // "a-b,c-d", the head "a-b" becomes "ab", and ",c-d" is appended unchanged, giving "ab,c-d".
  const std::string_view head = name.substr(0, comma);
  std::string normalized;
  normalized.reserve(name.size());
  for (const char c : head) {
    if (c != '-') normalized += c;
  }
  if (comma != std::string_view::npos) normalized += name.substr(comma);
  return normalized;
}

std::string_view FactoryExtensions::UnknownAliasHint(std::string_view normalizedAlias) {
  for (const HintRow& row : kHints) {
    for (const std::string_view prefix : row.prefixes) {
      // The first matching prefix in table order wins, and only the first.
      if (Platform::StartsWithIgnoreCase(normalizedAlias, prefix)) return row.hint;
    }
  }
  // This hint is used when no prefix matches, including for an empty alias.
  return kNoHint;
}

void FactoryExtensions::ThrowReturnedNull(const Factory& factory, std::string_view alias) {
  throw InkwellConfigurationException(Prefix(factory, alias) + "Factory method returned null");
}

std::shared_ptr<Platform::Object> FactoryExtensions::CreateInstance(Factory& factory, std::string_view alias) {
  bool found = false;
  std::shared_ptr<Platform::Object> item;
  try {
    found = factory.TryCreateInstance(alias, item);
    if (found && !item) ThrowReturnedNull(factory, alias);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Errors that ExceptionHelper marks for immediate rethrow pass through unchanged. Every other
    // error becomes a configuration exception carrying the original as its inner exception.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    throw InkwellConfigurationException(Prefix(factory, alias) + Platform::ExceptionMessage(error), error);
  }
  if (found) return item;
  std::string message = "Failed to create ";
  message += factory.KindName();
  message += " with unknown type-alias: '";
  message += alias;
  message += "'";
  // The message quotes the alias as the caller wrote it, but the hint is chosen from its
  // normalised form.
  message += UnknownAliasHint(NormalizeName(alias));
  throw InkwellConfigurationException(std::move(message));
}

}  // namespace Inkwell::Config
