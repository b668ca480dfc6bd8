/*
 * Creates a desktop shortcut to the running program on Windows by generating a VBScript, writing
 * it to a temporary file with a unique name and running it through wscript.exe.
 * AppShortcutToDesktop decides whether a shortcut is needed, CreateShortcutViaVBScript writes and
 * runs the script, and ScriptText builds its text, quoting each path with Literal. The script file
 * is removed by a guard's destructor, so it is deleted even when the write or the start fails.
 */
#include "app/MyDesktopLink.h"

#include <new>

#include "app/MyConsole.h"
#include "app/MyInit.h"
#include "app/MyShell.h"
#include "app/STRINGHE.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Guid.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

// The script host's wait for the script.
constexpr int kScriptWaitMilliseconds = 5000;

// A text inside a script string literal: each double quote doubled.
std::string Literal(const std::string& text) {
  std::string literal;
  for (char c : text) {
    // For example a"b becomes a""b, because a single double quote would end the script's string.
    literal += c;
    if (c == '"') literal += '"';
  }
  return literal;
}

}  // namespace

std::string MyDesktopLink::ScriptText(const std::string& shortcutPath, const std::string& targetPath,
                                      const std::string& workingDirectory) {
  const std::string indent(16, ' ');
  return "Set oWS = WScript.CreateObject(\"WScript.Shell\")\r\n" + indent + "Set oLink = oWS.CreateShortcut(\"" +
         Literal(shortcutPath) + "\")\r\n" + indent + "oLink.TargetPath = \"" + Literal(targetPath) + "\"\r\n" + indent +
         "oLink.WorkingDirectory = \"" + Literal(workingDirectory) + "\"\r\n" + indent + "oLink.Save";
}

void MyDesktopLink::AppShortcutToDesktop() {
  if (Platform::Environment::OsFamily() != Platform::OperatingSystemFamily::WindowsNT) {
    MyConsole::WriteError(STRINGHE::LinkOnlyWindows());
    return;
  }
  try {
    const std::string shortcut =
        MyShell::Combine(Platform::Environment::GetFolderPath(Platform::SpecialFolder::Desktop), MyInit::AppName() + ".lnk");
    const std::string target = MyShell::GetExePath();
    // An existing shortcut is left as it is, and no script runs.
    if (MyShell::FileExists(shortcut)) {
      MyConsole::WriteLine(STRINGHE::LinkExists());
    } else {
      // The shortcut's working folder is the program's own directory.
      CreateShortcutViaVBScript(shortcut, target, MyShell::GetDirectoryName(target));
      MyConsole::WriteLine(STRINGHE::LinkCreated());
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    MyConsole::WriteError(STRINGHE::FileCorrupted() + std::string(Platform::NewLine) +
                          Platform::ExceptionMessage(std::current_exception()));
  }
}

void MyDesktopLink::CreateShortcutViaVBScript(const std::string& shortcutPath, const std::string& targetPath,
                                              const std::string& workingDirectory) {
  // A new GUID on every call keeps repeated or concurrent runs from sharing one script file.
  const std::string scriptPath =
      Platform::Environment::TempPath() + "create_shortcut_" + Platform::Guid::NewGuid().ToString() + ".vbs";
  // Removes the script however the steps end.
  struct ScriptRemoval {
    // Refers to scriptPath, which is declared before the guard and so outlives it.
    const std::string& path;
    ~ScriptRemoval() {
      try {
        // A failed deletion is swallowed, since this destructor may run while another exception is
        // unwinding.
        if (MyShell::FileExists(path)) Platform::FileSystemAccess::Current()->Unlink(path);
      } catch (...) {
      }
    }
  } removal{scriptPath};
  const std::string script = ScriptText(shortcutPath, targetPath, workingDirectory);
  Platform::AtomicFile::WriteAllBytes(scriptPath, {reinterpret_cast<const uint8_t*>(script.data()), script.size()});
  Platform::ProcessStartInfo info("wscript.exe");
  // The path is quoted so that a temporary folder with blanks stays one argument.
  info.ArgumentList().push_back("\"" + scriptPath + "\"");
  info.SetCreateNoWindow(true);
  info.SetUseShellExecute(false);
  info.SetWindowStyle(Platform::ProcessWindowStyle::Hidden);
  std::unique_ptr<Platform::Process> process = Platform::Process::Start(info);
  process->WaitForExit(kScriptWaitMilliseconds);
  process->Dispose();
}

}  // namespace Quillon
