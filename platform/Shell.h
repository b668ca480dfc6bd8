// File: platform/Shell.h
//
// The desktop shell's change notification: after file associations change, the Windows shell is
// told to reload them. Linux desktops read their associations afresh, so the system notifier does
// nothing; tests install a counting one (TestSupport::RecordingShell).
#pragma once

#include <cstdint>
#include <memory>

namespace Platform {

class ShellNotifier {
 public:
  virtual ~ShellNotifier() = default;
  // Tells the shell that something changed; called from any thread.
  virtual void ChangeNotify(int32_t eventId, uint32_t flags) = 0;

  // The system's notifier (does nothing on this system).
  static ShellNotifier& System();
  // Installs notifier for the whole process (null restores the system's) and returns the one it
  // replaces (null for the system's). Safe from any thread.
  static std::shared_ptr<ShellNotifier> Install(std::shared_ptr<ShellNotifier> notifier);
};

namespace Shell {

// The event of a changed file association (the flags and items go with it empty).
inline constexpr int32_t AssociationChanged = 0x08000000;

// ChangeNotify: the change notification without items, through the installed notifier.
void ChangeNotify(int32_t eventId, uint32_t flags);

}  // namespace Shell

}  // namespace Platform
