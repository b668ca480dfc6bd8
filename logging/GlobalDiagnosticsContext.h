// GlobalDiagnosticsContext: one process-wide map of named values that layouts can show without the
// logging call passing them. Names compare ordinally ignoring case; a name keeps the spelling it was
// first set with.
//
// Threads: changes take the map's lock and drop the cached read-only view; readers use the view
// (made once after each change, under the lock) without waiting on writers, and a view handed out
// stays valid and unchanged for as long as it is held.
//
// Example:
//   GlobalDiagnosticsContext::Set("build", "1.2.3");
//   GlobalDiagnosticsContext::GetObject("BUILD");  // "1.2.3"
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/OrderedMap.h"
#include "platform/Text.h"
#include "platform/Value.h"

namespace Inkwell {

class GlobalDiagnosticsContext {
 public:
  using Map = Platform::OrderedMap<std::string, Platform::Value, Platform::OrdinalIgnoreCaseHash,
                                   Platform::OrdinalIgnoreCaseEqual>;

  GlobalDiagnosticsContext() = delete;

  // Set: stores the value under the name, replacing the value of a name equal ignoring case.
  static void Set(std::string_view item, Platform::Value value);
  // GetObject: the value stored under the name (any letter case), or a null value.
  static Platform::Value GetObject(std::string_view item);
  // Remove: removes the name; false when it was not there.
  static bool Remove(std::string_view item);
  // Clear: removes every name.
  static void Clear();
  // GetReadOnlyDict: the current contents as an immutable map (in the order names were first set,
  // a removed name's position taken by the next new one); shared by readers until the next change.
  static std::shared_ptr<const Map> GetReadOnlyDict();
};

}  // namespace Inkwell
