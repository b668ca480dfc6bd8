/*
 * Writes each message to standard output or standard error unless Silent is set, then always to
 * the application log. The help and the title are built from STRINGHE texts and MyInit's name and
 * version, and they go out through the same WriteLine.
 */
#include "app/MyConsole.h"

#include <new>

#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "app/STRINGHE.h"
#include "app/StringExt.h"
#include "platform/Console.h"
#include "platform/Exception.h"

namespace Quillon {

namespace {

// The longest error text written whole to standard error.
constexpr std::size_t kErrorTextLimit = 2040;

// Only an IOException is swallowed here; any other exception from the writer reaches the caller.
void Print(Platform::ConsoleWriter& writer, const std::string& text) {
  try {
    writer.WriteLine(text);
  } catch (const Platform::IOException&) {
    // A console that cannot take the line loses it; the log still gets it.
  }
}

}  // namespace

void MyConsole::WriteLine(const std::string& text) {
  if (!MyOptions::Silent()) Print(*Platform::Console::Out(), text);
  MyLog::Quietly([&] { MyLog::AppLogger().Info(text); });
}

void MyConsole::WriteError(const std::string& text) {
  if (!MyOptions::Silent()) {
    // The console gets at most 2040 characters through HeadAndTail, while the log gets the whole
    // text.
    Print(*Platform::Console::Error(), STRINGHE::ErrorPrefix() + StringExt::HeadAndTail(text, kErrorTextLimit));
  }
  MyLog::Quietly([&] { MyLog::AppLogger().Error(text); });
}

void MyConsole::ShowHelp() {
  try {
    // The language line below reuses this one check, so it always matches the texts that were
    // chosen.
    const bool italian = MyInit::IsItalian();
    if (italian) STRINGHE::SetLangIta();
    MyOptions::InitConfig();
    WriteLine(STRINGHE::Banner());
    WriteLine("");
    WriteLine(STRINGHE::HelpText());
    WriteLine("");
    WriteLine(STRINGHE::CurrentLanguage() + (italian ? "IT" : "EN"));
    WriteLine(STRINGHE::AutoSilent() + MyOptions::GetAutoSilentState());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    WriteError(Platform::ExceptionMessage(std::current_exception()));
  }
}

void MyConsole::ShowTitle() {
  const std::string stars(86, '*');
  WriteLine(stars);
  WriteLine("*** " + MyInit::AppName() + " - " + std::string(MyInit::AppVersion));
  WriteLine(STRINGHE::Banner());
  WriteLine(stars);
}

}  // namespace Quillon
