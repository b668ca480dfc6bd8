// The one GoogleTest main of every test executable: process-wide test set-up goes here.
//
// ctest runs the executables through testing/TestLauncher.cpp, which judges each run by
// GoogleTest's own account of it (a process that ends before the run finished fails; a run whose
// tests all skipped is a skip), so the exit status here is GoogleTest's own.
#include <gtest/gtest.h>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Environment.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the program does at start: every code page is reachable in every test executable, and the
  // executable is the entry module, owning the test code's frames (TestSupport::).
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  Platform::ModuleBuilder entry(Platform::Environment::ProcessName(), QUILLON_VERSION);
  entry.Entry().NamespacePrefix("TestSupport::").Location(Platform::Environment::ProcessPath());
  Platform::TypeRegistry::Instance().Register(std::move(entry));
  return RUN_ALL_TESTS();
}
