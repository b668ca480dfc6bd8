// Runs the built Quillon program (its path comes from the build) on scratch files and checks its
// standard output, standard error and exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "testing/MessageBuilder.h"
#include "testing/ProgramRunner.h"
#include "testing/ScratchFolder.h"

namespace {

using TestSupport::ProgramRun;

// The program runs in the scratch folder with an English locale and the folder as its home.
ProgramRun RunProgram(const TestSupport::ScratchFolder& folder, const std::vector<std::string>& arguments) {
  TestSupport::ProgramRunner runner(QUILLON_PROGRAM);
  runner.SetVariable("HOME", folder.Path()).SetVariable("LANG", "C.UTF-8").SetWorkingDirectory(folder.Path());
  return runner.Run(arguments);
}

std::string WriteTextMessage(const TestSupport::ScratchFolder& folder, const std::string& name) {
  TestSupport::MessageBuilder builder;
  builder.Root().SetString(0x0037, name).SetString(0x1000, "Hello").SetString(0x0C1F, "ann@example.org");
  builder.Root().AddRecipient().SetString(0x3003, "bob@example.org").SetInt32(0x0C15, 1);
  return folder.WriteFile(name + ".msg", builder.Build().bytes);
}

std::string ConversionLines(const std::string& name) {
  return "Converting MSG to EML: " + name + ".msg\n"
         " - Body: Using plain text\n"
         " - Using plain text body in EML\n"
         " - EML saved: " + name + ".eml\n";
}

constexpr const char* kNoArgs = "No arguments or file to process. Use --help or -h to get help\n";

TEST(Program, WithoutArgumentsReportsTheErrorAndEndsWithMinusOne) {
  TestSupport::ScratchFolder folder;
  ProgramRun run = RunProgram(folder, {});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.error, std::string("! Error ") + kNoArgs);
}

TEST(Program, WithoutExistingFilesSaysSoOnStandardOutput) {
  TestSupport::ScratchFolder folder;
  std::filesystem::create_directory(folder.File("folder.msg"));
  ProgramRun run = RunProgram(folder, {folder.File("absent.msg"), folder.File("folder.msg"), "--verbose"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kNoArgs);
  EXPECT_EQ(run.error, "");
}

TEST(Program, ConvertsEachExistingFileWithItsProgressAndCountsTheResults) {
  TestSupport::ScratchFolder folder;
  std::string first = WriteTextMessage(folder, "first");
  std::string second = WriteTextMessage(folder, "second");
  ProgramRun run = RunProgram(folder, {first, folder.File("absent.msg"), second});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1/2 - Encoding providers registered successfully\n" + ConversionLines("first") + "2/2 - " +
                         ConversionLines("second") + "Processed files are n. 2\nExtracted files are n. 2\n");
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("first.eml")));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("second.eml")));
}

TEST(Program, CountsAFailedFileAsFoundButNotConverted) {
  TestSupport::ScratchFolder folder;
  std::string bad = folder.WriteFile("bad.msg", Platform::Bytes(64, 'x'));
  std::string good = WriteTextMessage(folder, "good");
  ProgramRun run = RunProgram(folder, {bad, good});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1/2 - Encoding providers registered successfully\n"
                     "ERROR: The file is not a valid MSG file: " + bad + "\n"
                     "2/2 - " + ConversionLines("good") + "Processed files are n. 2\nExtracted files are n. 1\n");
  EXPECT_EQ(run.error, "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("bad.eml")));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("good.eml")));
}

// Standard output on a full device: every console line is lost, the conversion is not, and the
// program ends normally. The message's name is 240 bytes long, so the .eml's temporary sibling must
// not be named after it.
TEST(Program, ConvertsWithStandardOutputOnAFullDeviceAndALongFileName) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  TestSupport::ScratchFolder folder;
  const std::string name(236, 'm');
  const std::string msg = WriteTextMessage(folder, name);
  ASSERT_EQ(std::filesystem::path(msg).filename().string().size(), 240u);
  const std::string command = "'" QUILLON_PROGRAM "' '" + msg + "' >/dev/full 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const Platform::Bytes eml = TestSupport::ScratchFolder::ReadFile(folder.File(name + ".eml"));
  EXPECT_NE(std::string(eml.begin(), eml.end()).find("\r\n\r\nHello"), std::string::npos);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    ++files;
    EXPECT_TRUE(entry.path().filename() == name + ".eml" || entry.path().filename() == name + ".msg") << entry.path();
  }
  EXPECT_EQ(files, 2u);
}

}  // namespace
