// Program's members (app/Program.cpp holds only the executable's main).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

#include "app/MSGConverter.h"
#include "app/MyArgsSwitches.h"
#include "app/MyConsole.h"
#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "app/MyShell.h"
#include "app/MyUpdate.h"
#include "app/Program.h"
#include "app/STRINGHE.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace Quillon {

namespace {

// A standard descriptor that the program was started without (`Quillon mail.msg >&-`) is opened on
// /dev/null, so that the log file or an .eml's temporary never takes its number and receives the
// console's lines.
void OpenClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return;
    if (opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

// Past a file-size limit (ulimit -f) a write fails with EFBIG instead of ending the program by
// SIGXFSZ: the conversion then names the .eml it could not write, its temporary is removed, and the
// next file is converted. Programs started from here get the default back (Process::Start).
void IgnoreFileSizeLimitSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

std::vector<std::string> Program::Arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void Program::Main(const std::vector<std::string>& args) {
  OpenClosedStandardDescriptors();
  Platform::Console::IgnoreBrokenPipeSignal();
  IgnoreFileSizeLimitSignal();
  // Ctrl-C while an .eml is written removes its temporary before the program ends.
  Platform::AtomicFile::RemoveTemporariesOnInterrupt();
  // The executable is the type registry's entry module, owning the program's own frames.
  Platform::ModuleBuilder entry("Quillon", QUILLON_VERSION);
  entry.Entry().NamespacePrefix("Quillon::").Location(Platform::Environment::ProcessPath());
  Platform::TypeRegistry::Instance().Register(std::move(entry));
  Exit(Run(args));
}

int Program::Run(const std::vector<std::string>& args) {
  try {
    MyInit::InitLanguage();
    MyInit::InitVars();
    try {
      MyLog::InitLog();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      MyConsole::WriteError(Platform::ExceptionMessage(std::current_exception()));
    }
    MyOptions::InitConfig();
    MyInit::InitEmbeddedFiles();
    MyConsole::ShowTitle();
    MyUpdate::CheckUpdate();
    MyConsole::WriteLine("");
    if (args.empty()) {
      MyConsole::WriteError(STRINGHE::NoArgs());
      return -1;
    }
    if (std::optional<int> exitCode = MyArgsSwitches::ProcessSwitches(args)) return *exitCode;
    const std::vector<std::string> files = MyShell::ExpandFilePaths(args);
    if (files.empty()) {
      MyConsole::WriteLine(STRINGHE::NoArgs());
      return 0;
    }
    const std::string count = std::to_string(files.size());
    std::size_t converted = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        Platform::Console::Out()->Write(std::to_string(i + 1) + "/" + count + " - ");
      } catch (const Platform::IOException&) {
        // Standard output that cannot take the prefix loses it; the conversion goes on.
      }
      if (MSGConverter::ConvertMsgToEml(files[i])) ++converted;
    }
    if (!MyOptions::Silent()) {
      MyConsole::WriteLine(STRINGHE::ProcessedFiles() + count);
      MyConsole::WriteLine(STRINGHE::ExtractedFiles() + std::to_string(converted));
    }
    return 0;
  } catch (...) {
    try {
      MyConsole::WriteError(Platform::ExceptionToString(std::current_exception()));
    } catch (...) {
    }
    return -1;
  }
}

void Program::Exit(int exitCode) { std::exit(exitCode); }

void Program::ResetForTesting() {
  STRINGHE::ResetForTesting();
  MyInit::ResetForTesting();
  MyLog::ResetForTesting();
  MyOptions::ResetForTesting();
}

}  // namespace Quillon
