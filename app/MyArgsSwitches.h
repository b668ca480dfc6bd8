// File: app/MyArgsSwitches.h
//
// MyArgsSwitches: acts on the switches among the arguments. Each argument, lower-cased with the
// invariant culture (so any letter case matches in every locale), is tested against the switches
// in this order:
//   --help, -h          the help; ends with 0
//   --log               opens the current log file    } end with 0 when the file exists and its
//   --license           opens license.txt/licenza.txt } opener starts, else -1 (a missing file
//   --readme, -r        opens README/LEGGIMI.html     } writes FileNotExists + its path)
//   --openopt, -oo      opens the settings file       }
//   --silent, -s        Silent on, stored as "1"; writes AutoSilent + the stored state
//   --verbose, -v       Silent off, stored as "0"; writes AutoSilent + the stored state
//   --desklink, -dl     the desktop shortcut
//   --associate, -a     the file association; ends with 0
// The Italian documents are opened when the installed user-interface language is Italian. Other
// arguments are left alone here.
//
// Example:
//   if (std::optional<int> exitCode = MyArgsSwitches::ProcessSwitches(args)) return *exitCode;
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Quillon {

class MyArgsSwitches {
 public:
  MyArgsSwitches() = delete;

  // ProcessSwitches: handles the arguments from first to last; the exit code when a switch ends the
  // program, else none.
  static std::optional<int> ProcessSwitches(const std::vector<std::string>& args);
};

}  // namespace Quillon
