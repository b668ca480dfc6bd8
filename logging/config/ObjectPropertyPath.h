// ObjectPropertyPath: a dotted property path ("Request.User.Name") as given to renderer options,
// kept as its names.
//
//   ObjectPropertyPath path;
//   path.SetValue(" a . b. ");   // PathNames() {"a", "b"}, Value() "a.b"
//   path.SetValue("  ");         // no names, Value() nullopt
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Inkwell::Config {

class ObjectPropertyPath {
 public:
  // The names of the path; empty when there is no path.
  const std::vector<std::string>& PathNames() const noexcept { return pathNames_; }
  // The names joined with "."; nullopt when there are none.
  std::optional<std::string> Value() const;
  // Absent or blank text clears the path; otherwise the text split at '.' into trimmed, non-empty
  // names.
  void SetValue(std::optional<std::string_view> value);

 private:
  std::vector<std::string> pathNames_;
};

}  // namespace Inkwell::Config
