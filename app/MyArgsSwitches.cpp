/*
 * Handles command-line switches. ProcessSwitches lowers each argument and matches it against long
 * and short forms. Help, the document-opening switches and association end the loop with an exit
 * code. Silent, verbose and desktop-link act and let the loop continue, and nullopt means no
 * switch ended it.
 */
#include "app/MyArgsSwitches.h"

#include <string_view>

#include "app/MyAssociation.h"
#include "app/MyConsole.h"
#include "app/MyDesktopLink.h"
#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "app/MyShell.h"
#include "app/STRINGHE.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

bool Is(std::string_view argument, std::string_view longForm, std::string_view shortForm = {}) {
  // An empty shortForm means the switch has only a long form, as with "--log" and "--license".
  return argument == longForm || (!shortForm.empty() && argument == shortForm);
}

// Opens a document when it exists: 0 when its opener started, else -1.
int OpenDocument(const std::string& path) {
  // Returns 0 only when the file exists and ShellOpen reports success. A missing file writes an
  // error line and returns -1.
  if (MyShell::FileExists(path)) return MyShell::ShellOpen(path) ? 0 : -1;
  MyConsole::WriteError(STRINGHE::FileNotExists() + path);
  return -1;
}

void StoreSilent(bool silent) {
  MyOptions::SetSilent(silent);
  // Writes "1" or "0" to the app settings after updating the in-memory option, then prints the
  // resulting state.
  MyOptions::AddOrUpdateAppSettings("Silent", silent ? "1" : "0");
  MyConsole::WriteLine(STRINGHE::AutoSilent() + MyOptions::GetAutoSilentState());
}

}  // namespace

std::optional<int> MyArgsSwitches::ProcessSwitches(const std::vector<std::string>& args) {
  for (const std::string& original : args) {
    const std::string argument = Platform::ToLowerInvariant(original);
    if (Is(argument, "--help", "-h")) {
      MyConsole::ShowHelp();
      return 0;
    }
    if (Is(argument, "--log")) return OpenDocument(MyLog::CurrentLogFile());
    if (Is(argument, "--license")) return OpenDocument(MyInit::IsItalian() ? MyInit::LicenzaFile() : MyInit::LicenseFile());
    if (Is(argument, "--readme", "-r")) return OpenDocument(MyInit::IsItalian() ? MyInit::LeggimiFile() : MyInit::ReadmeFile());
    if (Is(argument, "--openopt", "-oo")) return OpenDocument(MyOptions::SettingsPath());
    // Silent and verbose each store their value in turn, so when both appear the later one wins.
    // Unknown arguments are ignored.
    if (Is(argument, "--silent", "-s")) StoreSilent(true);
    if (Is(argument, "--verbose", "-v")) StoreSilent(false);
    if (Is(argument, "--desklink", "-dl")) MyDesktopLink::AppShortcutToDesktop();
    if (Is(argument, "--associate", "-a")) {
      const std::string exePath = MyShell::GetExePath();
      MyAssociation::AssociateToFiles(MyShell::GetFileName(exePath), exePath, std::string(MyInit::ProgId),
                                      std::string(MyInit::FileExtension));
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace Quillon
