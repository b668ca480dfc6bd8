// File: platform/Process.h
//
// Starting another program. Process::Start hands a ProcessStartInfo to the installed
// ProcessStarter; the system's starts the program with posix_spawnp, the argument list as its argv
// (never through a shell: nothing is split, quoted or expanded), the standard streams inherited,
// the signal mask emptied and every signal at its default action. Tests install a recording starter
// (TestSupport::RecordingProcessStarter).
//
// Example:
//   Platform::ProcessStartInfo info("xdg-open");
//   info.ArgumentList().push_back(path);
//   auto process = Platform::Process::Start(info);
//   process->Dispose();  // releases the process, which goes on running
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class ProcessWindowStyle : int32_t { Normal = 0, Hidden = 1, Minimized = 2, Maximized = 3 };

// How to start a program. The window options and CreateNoWindow mean nothing on Linux and are
// ignored by the system starter; UseShellExecute and Verb are refused there (they ask for the
// Windows shell).
class ProcessStartInfo {
 public:
  ProcessStartInfo() = default;
  explicit ProcessStartInfo(std::string fileName) : fileName_(std::move(fileName)) {}

  // The program: a path, or a name looked up in PATH when it holds no "/".
  const std::string& FileName() const noexcept { return fileName_; }
  void SetFileName(std::string value) { fileName_ = std::move(value); }
  // The arguments, each passed as one argv element exactly as it stands.
  std::vector<std::string>& ArgumentList() noexcept { return argumentList_; }
  const std::vector<std::string>& ArgumentList() const noexcept { return argumentList_; }
  bool UseShellExecute() const noexcept { return useShellExecute_; }
  void SetUseShellExecute(bool value) noexcept { useShellExecute_ = value; }
  bool CreateNoWindow() const noexcept { return createNoWindow_; }
  void SetCreateNoWindow(bool value) noexcept { createNoWindow_ = value; }
  ProcessWindowStyle WindowStyle() const noexcept { return windowStyle_; }
  void SetWindowStyle(ProcessWindowStyle value) noexcept { windowStyle_ = value; }
  const std::string& Verb() const noexcept { return verb_; }
  void SetVerb(std::string value) { verb_ = std::move(value); }
  // The started program's working folder; empty: the caller's current folder.
  const std::string& WorkingDirectory() const noexcept { return workingDirectory_; }
  void SetWorkingDirectory(std::string value) { workingDirectory_ = std::move(value); }

 private:
  std::string fileName_;
  std::vector<std::string> argumentList_;
  bool useShellExecute_ = false;
  bool createNoWindow_ = false;
  ProcessWindowStyle windowStyle_ = ProcessWindowStyle::Normal;
  std::string verb_;
  std::string workingDirectory_;
};

// A started program. Destroying the object disposes it.
class Process {
 public:
  virtual ~Process() = default;

  // The system's process id.
  virtual int Id() const = 0;
  // WaitForExit: waits at most `milliseconds` (-1: without limit) for the program to end; true
  // when it has ended. Raises ArgumentOutOfRangeException ("milliseconds") below -1 and
  // InvalidOperationException "No process is associated with this object." after Dispose.
  virtual bool WaitForExit(int milliseconds) = 0;
  // Dispose: releases the process (never ends it). Idempotent.
  virtual void Dispose() = 0;

  // Start: starts a program through the installed starter. The system starter raises
  // InvalidOperationException for an empty FileName, ArgumentException for a NUL in the program,
  // an argument or the working folder, PlatformNotSupportedException for UseShellExecute or a
  // Verb, and Win32Exception "An error occurred trying to start process '<program>' with working
  // directory '<folder>'. <system text>" when the program cannot be started.
  static std::unique_ptr<Process> Start(const ProcessStartInfo& info);
};

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the program; called from any thread.
  virtual std::unique_ptr<Process> Start(const ProcessStartInfo& info) = 0;

  // The system's starter (posix_spawnp).
  static ProcessStarter& System();
  // Installs starter for the whole process (null restores the system's) and returns the one it
  // replaces (null for the system's). Safe from any thread.
  static std::shared_ptr<ProcessStarter> Install(std::shared_ptr<ProcessStarter> starter);
};

}  // namespace Platform
