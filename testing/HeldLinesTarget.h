// HeldLinesTarget: a ProbeTarget that keeps its rendered lines until it is flushed, then appends
// them to a file, one per line; closing appends "closed". With hangInFlush it never completes a
// flush (and writes nothing), as a target stuck on a slow device would.
//
// ConfigureHeldLinesLogging sets the log manager's shared factory up with one such target named
// "logfile" (rule Debug to Fatal for every logger) and sends the internal log (Info and above) to
// `path` + ".internal", so a test can read after a process ended what its exit did.
//
// Example (in a child process):
//   TestSupport::ConfigureHeldLinesLogging(path, false);
//   Inkwell::LogManager::GetLogger("Child")->Info("one");
//   return 0;  // the exit handler flushes "…|INFO|Child|one" into path, then "closed"
#pragma once

#include <string>

#include "logging/AsyncContinuation.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {

class HeldLinesTarget : public ProbeTarget {
 public:
  HeldLinesTarget(std::string name, std::string path, bool hangInFlush);

 protected:
  void FlushAsync(Inkwell::AsyncContinuation asyncContinuation) override;
  void CloseTarget() override;

 private:
  void Append(const std::string& text) const;

  std::string path_;
  bool hangInFlush_;
  std::size_t written_ = 0;  // lines already appended; under the target lock
};

void ConfigureHeldLinesLogging(const std::string& path, bool hangInFlush);

}  // namespace TestSupport
