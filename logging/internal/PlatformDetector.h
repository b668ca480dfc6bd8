// PlatformDetector: the operating system the process runs on, as the library's RuntimeOS values.
#pragma once

#include <cstdint>

namespace Inkwell::Internal {

enum class RuntimeOS : int32_t {
  Unknown = 0,
  Linux = 1,
  Windows = 2,  // the old Windows family; never detected
  WindowsNT = 3,
  MacOSX = 4,
};

class PlatformDetector {
 public:
  PlatformDetector() = delete;
  // From Environment::OsFamily() on first use, then kept for the process: Unix gives Linux,
  // MacOS MacOSX, WindowsNT WindowsNT.
  static RuntimeOS CurrentOS();
  // CurrentOS is WindowsNT or Windows.
  static bool IsWin32() { return CurrentOS() == RuntimeOS::WindowsNT || CurrentOS() == RuntimeOS::Windows; }
  // Forgets the kept value (tests).
  static void ResetForTesting() noexcept;
};

}  // namespace Inkwell::Internal
