/*
 * Tests ProgramRunner end to end against real system programs. They check that the environment
 * holds only the set variables plus inherited *SAN_OPTIONS, and that arguments, working folder and
 * standard input reach the program unchanged. They also check that a megabyte on every stream does
 * not deadlock, and that the watchdog and a failed start each add a non-fatal test failure.
 */
#include "testing/ProgramRunner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testing/ScratchFolder.h"

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;
using TestSupport::ProgramRun;
using TestSupport::ProgramRunner;

// Sorting makes the environment comparison ignore the order in which env prints its variables.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ProgramRunner, TheProgramSeesExactlyTheGivenEnvironment) {
  ProgramRunner runner("/usr/bin/env");
  runner.SetVariable("LANG", "C.UTF-8").SetVariable("B", "two words=x");
  ProgramRun run = runner.Run();
  std::vector<std::string> expected{"B=two words=x", "LANG=C.UTF-8"};
  // The runner passes on this process's *SAN_OPTIONS, so the expected list has to include them
  // too.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable(*entry);
    if (variable.substr(0, variable.find('=')).ends_with("SAN_OPTIONS")) expected.push_back(variable);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedLines(run.out), expected);
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ProgramRunner, PassesArgumentsWorkingFolderAndStandardInput) {
  TestSupport::ScratchFolder folder;
  ProgramRunner runner("/bin/sh");
  runner.SetWorkingDirectory(folder.Path()).SetStandardInput("line 1\nline 2");
  // After -c, $0 and $1 are "a b" and "*". They come back unsplit and unexpanded because no shell
  // parses the argument list, and cat echoes the input without adding a final newline.
  ProgramRun run = runner.Run({"-c", "pwd; cat; echo \"[$0][$1]\" >&2; exit 3", "a b", "*"});
  EXPECT_EQ(run.out, folder.Path() + "\nline 1\nline 2");
  EXPECT_EQ(run.error, "[a b][*]\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.signal, 0);
  EXPECT_FALSE(run.timedOut);
}

TEST(ProgramRunner, AMegabyteOnEveryStreamAtOnceDoesNotBlock) {
  std::string input(1 << 20, 'i');
  // A letter every 997 bytes makes a dropped or reordered chunk show up in the comparison.
  for (std::size_t i = 0; i < input.size(); i += 997) input[i] = static_cast<char>('a' + i % 26);
  ProgramRunner runner("/bin/sh");
  runner.SetStandardInput(input);
  // Standard error fills first, while the input is still waiting to be read.
  ProgramRun run = runner.Run({"-c", "head -c 1048576 /dev/zero >&2; cat"});
  EXPECT_EQ(run.out.size(), input.size());
  // EXPECT_TRUE keeps a mismatch from printing two megabyte strings.
  EXPECT_TRUE(run.out == input);
  EXPECT_EQ(run.error, std::string(1 << 20, '\0'));
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ProgramRunner, TheWatchdogEndsAProgramThatRunsOn) {
  ProgramRunner runner("/bin/sleep");
  runner.SetWatchdog(200ms);
  ProgramRun run;
  EXPECT_NONFATAL_FAILURE(run = runner.Run({"1000"}), "was still running after 200 ms and was killed");
  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.exitCode, -1);

  // Also when it has closed its output first.
  ProgramRunner silent("/bin/sh");
  silent.SetWatchdog(200ms);
  // With both outputs closed, the first loop ends on end of stream, so this kill comes from the
  // reaping loop.
  EXPECT_NONFATAL_FAILURE(run = silent.Run({"-c", "exec >&- 2>&-; exec sleep 1000"}), "was still running after 200 ms");
  EXPECT_EQ(run.signal, SIGKILL);
}

TEST(ProgramRunner, AProgramThatCannotStartFailsTheTest) {
  ProgramRunner runner("/nonexistent/quillon");
  EXPECT_NONFATAL_FAILURE(runner.Run(), "cannot start /nonexistent/quillon: No such file or directory");
}

}  // namespace
