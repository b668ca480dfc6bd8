// The one GoogleTest main of every test executable: process-wide test set-up goes here.
#include <gtest/gtest.h>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the program does at start: every code page is reachable in every test executable.
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  return RUN_ALL_TESTS();
}
