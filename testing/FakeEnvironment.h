// FakeEnvironment: an EnvironmentSource whose raw values a test sets, and ScopedEnvironmentSource,
// which installs a source for one scope and puts the previous one back.
//
// Example:
//   auto fake = std::make_shared<TestSupport::FakeEnvironment>();
//   fake->SetVariable("HOME", "/home/ada");
//   TestSupport::ScopedEnvironmentSource installed(fake);
//   EXPECT_EQ(Platform::Environment::GetFolderPath(Platform::SpecialFolder::Desktop), "/home/ada/Desktop");
//
// Set the values before installing, or from the installing thread only: the setters are not
// synchronised with readers on other threads.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Environment.h"

namespace TestSupport {

// Defaults: no variables, no password-database home or user name, no files, host "testhost.example.org",
// process "/opt/quillon/bin/Quillon", id 4242, current folder "/work", OS family Unix.
class FakeEnvironment final : public Platform::EnvironmentSource {
 public:
  FakeEnvironment& SetVariable(std::string name, std::string value);
  FakeEnvironment& RemoveVariable(const std::string& name);
  FakeEnvironment& SetPasswordHomeFolder(std::optional<std::string> folder);
  // SetPasswordUserName: the login name of the password database (nullopt: no entry).
  FakeEnvironment& SetPasswordUserName(std::optional<std::string> name);
  // SetFile: the text ReadUserDirsFile gives for this exact path.
  FakeEnvironment& SetFile(std::string path, std::string text);
  FakeEnvironment& SetHostName(std::string name);
  FakeEnvironment& SetRawProcessPath(std::string path);
  FakeEnvironment& SetProcessId(int id);
  FakeEnvironment& SetCurrentDirectory(std::string path);
  FakeEnvironment& SetOsFamily(Platform::OperatingSystemFamily family);

  std::optional<std::string> Variable(std::string_view name) const override;
  std::optional<std::string> PasswordHomeFolder() const override { return passwordHome_; }
  std::optional<std::string> PasswordUserName() const override { return passwordUser_; }
  std::optional<std::string> ReadUserDirsFile(const std::string& path) const override;
  std::string HostName() const override { return hostName_; }
  std::string RawProcessPath() const override { return processPath_; }
  int ProcessId() const override { return processId_; }
  std::string CurrentDirectory() const override { return currentDirectory_; }
  Platform::OperatingSystemFamily OsFamily() const override { return osFamily_; }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
  std::optional<std::string> passwordHome_;
  std::optional<std::string> passwordUser_;
  std::map<std::string, std::string, std::less<>> files_;
  std::string hostName_ = "testhost.example.org";
  std::string processPath_ = "/opt/quillon/bin/Quillon";
  int processId_ = 4242;
  std::string currentDirectory_ = "/work";
  Platform::OperatingSystemFamily osFamily_ = Platform::OperatingSystemFamily::Unix;
};

// Installs a source for the lifetime of the object; the previous source comes back afterwards.
class ScopedEnvironmentSource {
 public:
  explicit ScopedEnvironmentSource(std::shared_ptr<const Platform::EnvironmentSource> source);
  ~ScopedEnvironmentSource();
  ScopedEnvironmentSource(const ScopedEnvironmentSource&) = delete;
  ScopedEnvironmentSource& operator=(const ScopedEnvironmentSource&) = delete;

 private:
  std::shared_ptr<const Platform::EnvironmentSource> previous_;
};

}  // namespace TestSupport
