// File: testing/RecordingProcessStarter.h
//
// A process starter that starts nothing: it records each ProcessStartInfo, calls the test's
// function at the moment of the start (to read a file the arguments name before the caller deletes
// it), then returns a process whose WaitForExit answers what the test chose, or raises the chosen
// failure. Installed for the whole process while the object lives; the previous starter comes back
// when it is destroyed. Safe from any thread.
//
// Example:
//   TestSupport::RecordingProcessStarter starter;
//   starter.OnStart([&](const Platform::ProcessStartInfo& info) { script = ReadFile(info.ArgumentList()[0]); });
//   RunTheCode();
//   EXPECT_EQ(starter.Starts()[0].FileName(), "wscript.exe");
//   EXPECT_EQ(starter.Waits(), std::vector<int>{5000});
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Process.h"

namespace TestSupport {

class RecordingProcessStarter {
 public:
  RecordingProcessStarter();
  ~RecordingProcessStarter();
  RecordingProcessStarter(const RecordingProcessStarter&) = delete;
  RecordingProcessStarter& operator=(const RecordingProcessStarter&) = delete;

  // OnStart: called with each start's information after it is recorded, also before a failure.
  RecordingProcessStarter& OnStart(std::function<void(const Platform::ProcessStartInfo&)> action);
  // SetWaitResult: what WaitForExit of the processes started from now on answers (true at first).
  RecordingProcessStarter& SetWaitResult(bool ended);
  // FailWith: every later start raises this failure (after OnStart); null starts processes again.
  RecordingProcessStarter& FailWith(std::exception_ptr failure);

  // The information of each start, in order (failed starts included).
  std::vector<Platform::ProcessStartInfo> Starts() const;
  // The argument of each WaitForExit call on the started processes, in order.
  std::vector<int> Waits() const;
  // How many started processes were disposed (explicitly or by their destruction).
  int Disposals() const;

 private:
  class Starter;
  std::shared_ptr<Starter> starter_;
  std::shared_ptr<Platform::ProcessStarter> previous_;
};

}  // namespace TestSupport
