// Placeholder entry until the conversion lands: names the program and says, per argument, that
// conversion is not built yet.
#include <string>

#include "platform/Console.h"

int main(int argc, char** argv) {
  Platform::Console::IgnoreBrokenPipeSignal();
  Platform::Console::WriteLine(std::string("Quillon ") + QUILLON_VERSION);
  for (int i = 1; i < argc; ++i) {
    Platform::Console::WriteLine(std::string(argv[i]) + ": conversion is not built yet");
  }
  return 1;
}
