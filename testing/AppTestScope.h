// File: testing/AppTestScope.h (header only: the app tests include it, so the testing library does not depend on app/)
//
// AppTestScope: what the program's modules see while a test drives them in its own process: a
// scratch folder as the home (documents in "<home>/Documents", the temporary folder "<home>/tmp",
// the current folder "<home>/work"), a fake environment (English unless the test chooses, Unix,
// process "/opt/quillon/bin/Quillon") installed for the scope, the console captured (an empty
// standard input unless given), the shared log factory reset and configured to collect every event
// (until MyLog::InitLog replaces that with the program's log file), and every module's state reset
// before and after.
//
// Example:
//   AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", "it_IT.UTF-8"); });
//   Quillon::MyInit::InitLanguage();
//   EXPECT_EQ(scope.console.Out(), "");
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "logging/LogLevel.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "platform/Bytes.h"
#include "testing/ConsoleCapture.h"
#include "testing/FakeEnvironment.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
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
    probe->SetLayout(Inkwell::Layouts::Layout::FromString("${level:uppercase=true}|${message:withexception=true}"));
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>();
    configuration->AddRule(Inkwell::LogLevel::Trace, Inkwell::LogLevel::Fatal, probe, "*", false);
    Inkwell::LogManager::SetConfiguration(configuration);
  }

  ~AppTestScope() { Quillon::Program::ResetForTesting(); }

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

  // The events logged since the scope began (or ClearLog), as "LEVEL|message", while the scope's
  // collecting configuration is the shared factory's.
  std::vector<std::string> Log() const {
    const std::vector<std::string> lines = probe->Lines();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(logStart_), lines.end());
  }
  void ClearLog() { logStart_ = probe->Lines().size(); }

  // The entries of a log file the program wrote with its line
  // ("<date> <time>|LEVEL|logger|message" + "\n"), as "LEVEL|message"; an entry's message may
  // span lines. Each entry must be the program's logger's.
  static std::vector<std::string> LogFileEntries(const std::string& path) {
    const std::string text = ReadText(path);
    std::vector<std::string> entries;
    if (!text.empty() && text.back() != '\n') entries.push_back("?|no line ending at the end");
    size_t position = 0;
    while (position < text.size()) {
      size_t newline = text.find('\n', position);
      if (newline == std::string::npos) newline = text.size();
      const std::string line = text.substr(position, newline - position);
      if (std::optional<std::string> entry = EntryStart(line)) {
        entries.push_back(*entry);
      } else if (entries.empty()) {
        entries.push_back("?|" + line);
      } else {
        entries.back() += "\n" + line;
      }
      position = newline + 1;
    }
    return entries;
  }

  TestSupport::ScratchFolder home;
  // After home: the log's files are closed before the folder goes.
  TestSupport::ScopedLogManagerReset logReset;
  std::shared_ptr<TestSupport::FakeEnvironment> environment;
  TestSupport::ConsoleCapture console;
  // The target collecting the log's events (a test may make it fail).
  std::shared_ptr<TestSupport::ProbeTarget> probe = std::make_shared<TestSupport::ProbeTarget>("collect");

 private:
  // "LEVEL|message" for a line starting "yyyy-MM-dd HH:mm:ss.ffff|LEVEL|Quillon.MyLog|", else none.
  static std::optional<std::string> EntryStart(const std::string& line) {
    static constexpr std::string_view shape = "0000-00-00 00:00:00.0000|";
    if (line.size() < shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      if (shape[i] == '0' ? !digit : line[i] != shape[i]) return std::nullopt;
    }
    const size_t levelEnd = line.find('|', shape.size());
    static constexpr std::string_view logger = "|Quillon.MyLog|";
    if (levelEnd == std::string::npos || line.compare(levelEnd, logger.size(), logger) != 0) return std::nullopt;
    return line.substr(shape.size(), levelEnd - shape.size()) + "|" + line.substr(levelEnd + logger.size());
  }

  std::unique_ptr<TestSupport::ScopedEnvironmentSource> installed_;
  size_t logStart_ = 0;
};

}  // namespace QuillonTest
