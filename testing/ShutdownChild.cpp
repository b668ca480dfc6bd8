// A small program for the exit test: configures the shared log factory with a target that holds
// its lines until flushed (testing/HeldLinesTarget.h), logs two lines and returns from main, so
// the library's exit handler must flush and close the target.
//
// Usage: logging_shutdown_child <output file> [hang]
//   hang: the target never completes a flush; the program must still end.
#include <cstring>
#include <string>

#include "logging/LogManager.h"
#include "testing/HeldLinesTarget.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool hang = argc > 2 && std::strcmp(argv[2], "hang") == 0;
  TestSupport::ConfigureHeldLinesLogging(argv[1], hang);
  const auto logger = Inkwell::LogManager::GetLogger("Child");
  logger->Info("first");
  logger->Error("second");
  return 0;
}
