// File: app/AppTestScope.h (tests only; header only, so it stays out of the program's library)
//
// AppTestScope: what the program's modules see while a test drives them in its own process: a
// scratch folder as the home (documents in "<home>/Documents", the temporary folder "<home>/tmp",
// the current folder "<home>/work"), a fake environment (English unless the test chooses, Unix,
// process "/opt/quillon/bin/Quillon") installed for the scope, the console captured (an empty
// standard input unless given), the log's events collected, and every module's state reset before
// and after.
//
// Example:
//   AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", "it_IT.UTF-8"); });
//   Quillon::MyInit::InitLanguage();
//   EXPECT_EQ(scope.console.Out(), "");
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/MyLog.h"
#include "app/Program.h"
#include "platform/Bytes.h"
#include "testing/ConsoleCapture.h"
#include "testing/FakeEnvironment.h"
#include "testing/ScratchFolder.h"

namespace QuillonTest {

class AppTestScope {
 public:
  using Configure = std::function<void(TestSupport::FakeEnvironment&)>;

  explicit AppTestScope(const Configure& configure = {}, std::string input = {})
      : environment(std::make_shared<TestSupport::FakeEnvironment>()), console(std::move(input)) {
    std::filesystem::create_directories(home.File("tmp"));
    std::filesystem::create_directories(home.File("work"));
    environment->SetVariable("HOME", home.Path())
        .SetVariable("LANG", "en_US.UTF-8")
        .SetVariable("TMPDIR", home.File("tmp"))
        .SetCurrentDirectory(home.File("work"));
    if (configure) configure(*environment);
    installed_ = std::make_unique<TestSupport::ScopedEnvironmentSource>(environment);
    Quillon::Program::ResetForTesting();
    previousSink_ = Quillon::MyLog::SetSinkForTesting([this](std::string_view level, std::string_view message) {
      log.push_back(std::string(level) + "|" + std::string(message));
    });
  }

  ~AppTestScope() {
    Quillon::MyLog::SetSinkForTesting(previousSink_);
    Quillon::Program::ResetForTesting();
  }

  AppTestScope(const AppTestScope&) = delete;
  AppTestScope& operator=(const AppTestScope&) = delete;

  // The working folder the program makes: "<home>/Documents/Quillon".
  std::string MainDir() const { return home.File("Documents/Quillon"); }
  std::string SettingsPath() const { return MainDir() + "/appsettings.json"; }
  // A settings file written before the program starts (its folder made as needed).
  void WriteSettings(std::string_view text) const {
    std::filesystem::create_directories(MainDir());
    home.WriteFile("Documents/Quillon/appsettings.json",
                   Platform::ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  static std::string ReadText(const std::string& path) {
    const Platform::Bytes bytes = TestSupport::ScratchFolder::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }

  TestSupport::ScratchFolder home;
  std::shared_ptr<TestSupport::FakeEnvironment> environment;
  TestSupport::ConsoleCapture console;
  // The log's events as "LEVEL|message".
  std::vector<std::string> log;

 private:
  std::unique_ptr<TestSupport::ScopedEnvironmentSource> installed_;
  Quillon::MyLog::Sink previousSink_;
};

}  // namespace QuillonTest
