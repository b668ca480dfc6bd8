#include "logging/targets/ConsoleTargetHelper.h"

namespace Inkwell::Targets {

std::recursive_mutex& ConsoleTargetHelper::ConsoleLock() noexcept {
  static std::recursive_mutex* const lock = new std::recursive_mutex();
  return *lock;
}

void ConsoleTargetHelper::WriteLineThreadSafe(Platform::ConsoleWriter& writer, std::string_view text, bool flush) {
  ScopedConsoleLock lock;
  writer.WriteLine(text);
  if (flush) writer.Flush();
}

}  // namespace Inkwell::Targets
