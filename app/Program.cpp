// The Quillon entry: converts every .msg file that the arguments name into an .eml beside it.
// Without arguments it says so on standard error and ends with -1; arguments that name no existing
// file are left out; conversion failures are reported per file and still end with 0.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/MSGConverter.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace {

constexpr const char* kNoArgs = "No arguments or file to process. Use --help or -h to get help";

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
    Platform::Console::Error()->WriteLine(std::string("! Error ") + kNoArgs);
    return -1;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (IsExistingFile(argv[i])) files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    Platform::Console::WriteLine(kNoArgs);
    return 0;
  }
  size_t converted = 0;
  const std::string total = std::to_string(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Platform::Console::Write(std::to_string(i + 1) + "/" + total + " - ");
    if (Quillon::MSGConverter::ConvertMsgToEml(files[i])) ++converted;
  }
  Platform::Console::WriteLine("Processed files are n. " + total);
  Platform::Console::WriteLine("Extracted files are n. " + std::to_string(converted));
  return 0;
}
