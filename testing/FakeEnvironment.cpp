/*
 * Holds the raw values a test sets for an EnvironmentSource and hands them back unchanged. The
 * getters add no derivation. ScopedEnvironmentSource swaps a source into Platform::Environment for
 * one scope.
 */
#include "testing/FakeEnvironment.h"

#include <utility>

namespace TestSupport {

// Overwrites any earlier value for the same name. Returning *this lets a test chain setters.
FakeEnvironment& FakeEnvironment::SetVariable(std::string name, std::string value) {
  variables_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

// Erasing a name that was never set changes nothing.
FakeEnvironment& FakeEnvironment::RemoveVariable(const std::string& name) {
  variables_.erase(name);
  return *this;
}

// nullopt means the password database has no home folder for the user.
FakeEnvironment& FakeEnvironment::SetPasswordHomeFolder(std::optional<std::string> folder) {
  passwordHome_ = std::move(folder);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetPasswordUserName(std::optional<std::string> name) {
  passwordUser_ = std::move(name);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetFile(std::string path, std::string text) {
  files_.insert_or_assign(std::move(path), std::move(text));
  return *this;
}

FakeEnvironment& FakeEnvironment::SetHostName(std::string name) {
  hostName_ = std::move(name);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetRawProcessPath(std::string path) {
  processPath_ = std::move(path);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetProcessId(int id) {
  processId_ = id;
  return *this;
}

FakeEnvironment& FakeEnvironment::SetCurrentDirectory(std::string path) {
  currentDirectory_ = std::move(path);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetOsFamily(Platform::OperatingSystemFamily family) {
  osFamily_ = family;
  return *this;
}

// The std::less<> comparator makes the lookup transparent, so a string_view finds its key without
// building a std::string.
std::optional<std::string> FakeEnvironment::Variable(std::string_view name) const {
  auto found = variables_.find(name);
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

// Only an exact path match counts; no normalisation is done, so "/a//b" and "/a/b" are different
// keys.
std::optional<std::string> FakeEnvironment::ReadUserDirsFile(const std::string& path) const {
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

// SetSource returns the source it replaces, which is kept so the destructor can put it back.
// Nested scopes therefore unwind in reverse order.
ScopedEnvironmentSource::ScopedEnvironmentSource(std::shared_ptr<const Platform::EnvironmentSource> source)
    : previous_(Platform::Environment::SetSource(std::move(source))) {}

ScopedEnvironmentSource::~ScopedEnvironmentSource() { Platform::Environment::SetSource(std::move(previous_)); }

}  // namespace TestSupport
