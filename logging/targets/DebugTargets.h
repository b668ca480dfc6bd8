// The debug targets.
//
// DebugTarget ("Debug"): counts events (Counter) and keeps the last rendered Layout text
// (LastMessage); it writes nothing.
//
// DebuggerTarget ("Debugger"): sends lines to an attached debugger's log. No such log exists on
// this platform, so DebuggerIsLogging() is false: initialisation writes Debug "{0}:
// System.Diagnostics.Debugger.IsLogging()==false. Output has been disabled." and nothing is sent.
// When a debugger is logging, each event's Layout text + "\n" goes to it with the event's level
// ordinal, and the Header (on initialisation) and Footer (on close) for an empty event likewise.
//
// DebugSystemTarget ("DebugSystem"): writes each event's Layout text as one line to the platform's
// debug output (Platform::Trace::WriteLine: dropped unless a sink is installed), the Header when
// initialised and the Footer when closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/LogEventInfo.h"
#include "logging/targets/TargetWithLayout.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"

namespace Inkwell::Targets {

class DebugTarget : public TargetWithLayout {
 public:
  DebugTarget() = default;
  explicit DebugTarget(std::string name) { SetName(std::move(name)); }

  int32_t Counter() const noexcept { return counter_.load(std::memory_order_relaxed); }
  std::string LastMessage() const;

 protected:
  using TargetWithLayout::Write;
  void Write(const LogEventInfo& logEvent) override;

 private:
  std::atomic<int32_t> counter_{0};
  mutable std::mutex lastMutex_;
  std::string lastMessage_;
};

class DebuggerTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  DebuggerTarget() = default;
  explicit DebuggerTarget(std::string name) { SetName(std::move(name)); }

 protected:
  using TargetWithLayoutHeaderAndFooter::Write;
  void InitializeTarget() override;
  void CloseTarget() override;
  void Write(const LogEventInfo& logEvent) override;

  // Whether a debugger is attached and logging: never on this platform.
  virtual bool DebuggerIsLogging() const { return false; }
  // Hands text to the debugger's log (nothing on this platform).
  virtual void SendToDebugger(int32_t level, std::string_view text) {
    (void)level;
    (void)text;
  }

 private:
  void SendHeaderOrFooter(const std::shared_ptr<Layouts::Layout>& layout);
};

class DebugSystemTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  DebugSystemTarget() = default;
  explicit DebugSystemTarget(std::string name) { SetName(std::move(name)); }

 protected:
  using TargetWithLayoutHeaderAndFooter::Write;
  void InitializeTarget() override;
  void CloseTarget() override;
  void Write(const LogEventInfo& logEvent) override;
};

}  // namespace Inkwell::Targets
