// The Quillon entry: converts every .msg file that the arguments name into an .eml beside it.
// Without arguments it says so on standard error and ends with -1; arguments that name no existing
// file are left out; conversion failures are reported per file and still end with 0.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/MSGConverter.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace {

constexpr const char* kNoArgs = "No arguments or file to process. Use --help or -h to get help";

// A console write that fails (standard output on a full device, say) loses its text; it never ends
// the program, which goes on converting.
void Print(Platform::ConsoleWriter& writer, const std::string& text, bool newLine = true) {
  try {
    if (newLine) {
      writer.WriteLine(text);
    } else {
      writer.Write(text);
    }
  } catch (const Platform::IOException&) {
  }
}

bool IsExistingFile(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  Platform::Console::IgnoreBrokenPipeSignal();
  Platform::ModuleBuilder entry("Quillon", QUILLON_VERSION);
  entry.Entry().NamespacePrefix("Quillon::").Location(Platform::Environment::ProcessPath());
  Platform::TypeRegistry::Instance().Register(std::move(entry));
  if (argc < 2) {
    Print(*Platform::Console::Error(), std::string("! Error ") + kNoArgs);
    return -1;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (IsExistingFile(argv[i])) files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    Print(*Platform::Console::Out(), kNoArgs);
    return 0;
  }
  size_t converted = 0;
  const std::string total = std::to_string(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Print(*Platform::Console::Out(), std::to_string(i + 1) + "/" + total + " - ", false);
    if (Quillon::MSGConverter::ConvertMsgToEml(files[i])) ++converted;
  }
  Print(*Platform::Console::Out(), "Processed files are n. " + total);
  Print(*Platform::Console::Out(), "Extracted files are n. " + std::to_string(converted));
  return 0;
}
