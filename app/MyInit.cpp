/*
 * Holds the program's name, working folder and four document paths in one function-local state,
 * and runs the start-up steps that fill it. InitVars must run before the path getters return
 * anything but empty strings; only AppName falls back to reading the process name on demand.
 * InitEmbeddedFiles pairs each document path with a resource name built from AppName and hands
 * both to CopyResourceStreamToFileIfNeeded, which writes the embedded bytes when the file is
 * missing. Failures are reported on the console or in the log rather than thrown, except running
 * out of memory, which is rethrown.
 */
#include "app/MyInit.h"

#include <new>

#include "app/EmbeddedFiles.h"
#include "app/MyConsole.h"
#include "app/MyLog.h"
#include "app/MyShell.h"
#include "app/STRINGHE.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/CultureInfo.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

// All fields are empty until InitVars runs, except appName, which AppName may fill earlier.
struct InitState {
  std::string appName;
  std::string mainDir;
  std::string readmeFile;
  std::string leggimiFile;
  std::string licenseFile;
  std::string licenzaFile;
};

// A function-local static, built on first use; ResetForTesting replaces it with a fresh InitState.
InitState& State() {
  static InitState state;
  return state;
}

}  // namespace

const std::string& MyInit::AppName() {
  InitState& state = State();
  // The name is cached only once it is non-empty, so an empty process name is read again on every
  // call.
  if (state.appName.empty()) state.appName = Platform::Environment::ProcessName();
  return state.appName;
}

const std::string& MyInit::MainDir() { return State().mainDir; }
const std::string& MyInit::ReadmeFile() { return State().readmeFile; }
const std::string& MyInit::LeggimiFile() { return State().leggimiFile; }
const std::string& MyInit::LicenseFile() { return State().licenseFile; }
const std::string& MyInit::LicenzaFile() { return State().licenzaFile; }
// The resource names follow AppName, so a renamed executable such as "msg2eml" asks for
// "msg2eml.README.html".
std::string MyInit::ReadmeResource() { return AppName() + ".README.html"; }
std::string MyInit::LeggimiResource() { return AppName() + ".LEGGIMI.html"; }
std::string MyInit::LicenseResource() { return AppName() + ".license.txt"; }
std::string MyInit::LicenzaResource() { return AppName() + ".licenza.txt"; }

bool MyInit::IsItalian() { return Platform::CultureInfo::CurrentUICulture().TwoLetterISOLanguageName() == "it"; }

void MyInit::InitLanguage() {
  // There is no branch for other languages: the texts stay as they were unless the code is exactly
  // "it".
  if (IsItalian()) STRINGHE::SetLangIta();
}

void MyInit::InitVars() {
  InitState& state = State();
  // Overwrites any name AppName cached earlier.
  state.appName = Platform::Environment::ProcessName();
  // For example, the documents folder "/home/u/Documents" with app name "Quillon" gives
  // "/home/u/Documents/Quillon".
  state.mainDir = MyShell::Combine(Platform::Environment::GetFolderPath(Platform::SpecialFolder::MyDocuments), state.appName);
  try {
    if (!MyShell::DirectoryExists(state.mainDir)) Platform::FileSystemAccess::Current()->CreateDirectories(state.mainDir);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The message is CantCreateMainDir, the path, a line end and the failure's full text, with the
    // exception type first.
    MyConsole::WriteError(STRINGHE::CantCreateMainDir() + state.mainDir + std::string(Platform::NewLine) +
                          Platform::ExceptionToString(std::current_exception()));
    try {
      // Reads one line, or waits for the end of input, so the message stays in view before
      // start-up goes on.
      Platform::Console::In()->ReadLine();
    } catch (const Platform::IOException&) {
      // An input that cannot be read ends the wait like its end would.
    }
  }
  // The paths are set even when the folder could not be made, so later steps still have names to
  // use and report.
  state.readmeFile = MyShell::Combine(state.mainDir, "README.html");
  state.leggimiFile = MyShell::Combine(state.mainDir, "LEGGIMI.html");
  state.licenseFile = MyShell::Combine(state.mainDir, "license.txt");
  state.licenzaFile = MyShell::Combine(state.mainDir, "licenza.txt");
}

bool MyInit::InitEmbeddedFiles() {
  bool any = false;
  // "|=" runs every copy, where "||" would stop after the first true result; the sum is false only
  // when all four copies threw.
  any |= CopyResourceStreamToFileIfNeeded(ReadmeFile(), ReadmeResource());
  any |= CopyResourceStreamToFileIfNeeded(LeggimiFile(), LeggimiResource());
  any |= CopyResourceStreamToFileIfNeeded(LicenseFile(), LicenseResource());
  any |= CopyResourceStreamToFileIfNeeded(LicenzaFile(), LicenzaResource());
  return any;
}

bool MyInit::CopyResourceStreamToFileIfNeeded(const std::string& filePath, const std::string& resourceName) {
  // An existing file counts as done and is never overwritten, even when its content differs from
  // the resource.
  if (MyShell::FileExists(filePath)) return true;
  try {
    const std::optional<std::span<const uint8_t>> resource = FindEmbeddedFile(resourceName);
    // A missing resource is logged as a corrupted file but returns true, so the start-up does not
    // count it as a failed copy.
    if (!resource) {
      // Quietly keeps a failing or throwing log from changing the result.
      MyLog::Quietly([&] { MyLog::AppLogger().Error(STRINGHE::FileCorrupted() + filePath); });
      return true;
    }
    Platform::AtomicFile::WriteAllBytes(filePath, *resource);
    MyLog::Quietly([&] { MyLog::AppLogger().Info("OK copy " + filePath); });
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The failure's text is taken while the exception is still being handled, before the log call.
    const std::string failure = Platform::ExceptionToString(std::current_exception());
    MyLog::Quietly([&] {
      MyLog::AppLogger().Error(STRINGHE::FileCorrupted() + filePath + std::string(Platform::NewLine) + failure);
    });
    // This is the only path that returns false.
    return false;
  }
}

void MyInit::ResetForTesting() { State() = InitState{}; }

}  // namespace Quillon
