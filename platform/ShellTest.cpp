/*
 * Checks that a notification goes nowhere without an installed notifier, and that it reaches a
 * RecordingShell with its event and flags unchanged.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/RecordingShell.h"

namespace {

TEST(Shell, NotificationsReachTheInstalledNotifier) {
  Platform::Shell::ChangeNotify(Platform::Shell::AssociationChanged, 0);  // the system's: nothing happens
  TestSupport::RecordingShell shell;
  Platform::Shell::ChangeNotify(Platform::Shell::AssociationChanged, 0);
  EXPECT_EQ(shell.Count(), 1);
  // 0x08000000 is the value of AssociationChanged.
  EXPECT_EQ(shell.Notifications(), (std::vector<TestSupport::RecordingShell::Notification>{{0x08000000, 0}}));
}

}  // namespace
