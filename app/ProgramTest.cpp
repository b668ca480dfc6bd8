// Runs the built Quillon program (its path comes from the build) in a scratch home and checks its
// standard output, standard error, exit code and the files it leaves. The update request goes to a
// loopback server, as a proxy for the default address or as the site the settings name; a fake
// xdg-open first on PATH records what the program opens. Nothing reaches the network or the real
// home folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/EmbeddedFiles.h"
#include "app/Program.h"
#include "app/STRINGHE.h"
#include "platform/Bytes.h"
#include "testing/AppTestScope.h"
#include "testing/FakeEnvironment.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/MessageBuilder.h"
#include "testing/ProgramRunner.h"
#include "testing/ScratchFolder.h"

namespace {

using QuillonTest::AppTestScope;
using TestSupport::HttpAnswer;
using TestSupport::MsgStorageBuilder;
using TestSupport::ProgramRun;

const std::string kStars(86, '*');

std::string Text(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A text of the program's table as the program prints it (named "Quillon"), in one language.
std::string ProgramText(bool italian, std::string (*text)()) {
  TestSupport::ScopedEnvironmentSource program(std::make_shared<TestSupport::FakeEnvironment>());
  Quillon::Program::ResetForTesting();
  if (italian) Quillon::STRINGHE::SetLangIta();
  std::string value = text();
  Quillon::Program::ResetForTesting();
  return value;
}

std::string Banner(bool italian) {
  return ProgramText(italian, [] { return Quillon::STRINGHE::Banner(); });
}

std::string Title(bool italian) {
  return kStars + "\n*** Quillon - " QUILLON_VERSION "\n" + Banner(italian) + "\n" + kStars + "\n";
}

// A home, a work folder with the messages, a bin folder with the fake xdg-open, and the server.
class ProgramRuns : public ::testing::Test {
 protected:
  ProgramRuns() {
    std::filesystem::create_directories(root.File("home"));
    std::filesystem::create_directories(root.File("work"));
    std::filesystem::create_directories(root.File("bin"));
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + root.File("opened.txt") + "'\n";
    root.WriteFile("bin/xdg-open", Platform::ByteSpan(reinterpret_cast<const uint8_t*>(script.data()), script.size()));
    ::chmod(root.File("bin/xdg-open").c_str(), 0755);
  }

  std::string Home(const std::string& name = {}) const { return root.File("home") + (name.empty() ? "" : "/" + name); }
  std::string MainDir(const std::string& name = {}) const {
    return Home("Documents/Quillon") + (name.empty() ? "" : "/" + name);
  }
  std::string Work(const std::string& name) const { return root.File("work/" + name); }

  std::string WriteTextMessage(const std::string& name) const {
    TestSupport::MessageBuilder builder;
    builder.Root().SetString(0x0037, name).SetString(0x1000, "Hello").SetString(0x0C1F, "ann@example.org");
    builder.Root().AddRecipient().SetString(0x3003, "bob@example.org").SetInt32(0x0C15, 1);
    return root.WriteFile("work/" + name + ".msg", builder.Build().bytes);
  }

  void WriteSettings(const std::string& text) const {
    std::filesystem::create_directories(MainDir());
    root.WriteFile("home/Documents/Quillon/appsettings.json",
                   Platform::ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // A runner in the work folder with the test's own environment. `proxy`: the update request goes
  // through the server as a proxy (the default address); else straight to the address the settings
  // name.
  TestSupport::ProgramRunner Runner(const std::string& executable, const std::string& lang = "en_US.UTF-8",
                                    bool proxy = true,
                                    const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    TestSupport::ProgramRunner runner(executable);
    runner.SetVariable("HOME", Home())
        .SetVariable("XDG_CONFIG_HOME", Home(".config"))
        .SetVariable("LANG", lang)
        .SetVariable("PATH", root.File("bin") + ":/usr/bin:/bin")
        .SetVariable("TZ", "UTC")
        .SetWorkingDirectory(root.File("work"));
    if (proxy) runner.SetVariable("http_proxy", "http://" + server.Authority());
    for (const auto& [name, value] : more) runner.SetVariable(name, value);
    return runner;
  }

  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& lang = "en_US.UTF-8",
                 bool proxy = true, const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    return Runner(QUILLON_PROGRAM, lang, proxy, more).Run(arguments);
  }

  // What the fake xdg-open was given, once it has written it (it runs after the program ended).
  std::string Opened() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(root.File("opened.txt")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Text(TestSupport::ScratchFolder::ReadFile(root.File("opened.txt")));
  }

  TestSupport::ScratchFolder root;
  TestSupport::LoopbackHttpServer server;
};

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) { return TestSupport::ScratchFolder::FileNames(folder); }

// Watches a folder for the .eml's temporary (".quillon-<hex>.tmp") to appear.
class TemporaryWatch {
 public:
  explicit TemporaryWatch(const std::string& folder) : folder_(folder), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  ~TemporaryWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TemporaryWatch(const TemporaryWatch&) = delete;
  TemporaryWatch& operator=(const TemporaryWatch&) = delete;

  // The temporary's path once one is made; none when `stop` turns true first.
  std::optional<std::string> Wait(const std::atomic<bool>& stop) const {
    alignas(inotify_event) char buffer[4096];
    while (fd_ >= 0 && !stop) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.rfind(".quillon-", 0) == 0 && name.ends_with(".tmp")) return folder_ + "/" + name;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return std::nullopt;
  }

 private:
  std::string folder_;
  int fd_;
};

std::string ConversionLines(const std::string& name) {
  return "Converting MSG to EML: " + name + ".msg\n"
         " - Body: Using plain text\n"
         " - Using plain text body in EML\n"
         " - EML saved: " + name + ".eml\n";
}

TEST_F(ProgramRuns, FirstRunInEitherLanguagePreparesTheWorkingFolderAndConverts) {
  struct Case {
    const char* lang;
    std::vector<std::pair<std::string, std::string>> more;
    bool italian;
  };
  const Case cases[] = {
      {"it_IT.UTF-8", {}, true},
      {"en_US.UTF-8", {{"LC_TIME", "it_IT.UTF-8"}}, false},
  };
  const std::string good = WriteTextMessage("good");
  const std::string bad = root.WriteFile("work/bad.msg", Platform::Bytes(64, 'x'));
  for (const Case& c : cases) {
    std::filesystem::remove_all(Home("Documents"));
    server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
    const ProgramRun run = Run({good, bad}, c.lang, true, c.more);
    EXPECT_EQ(run.exitCode, 0);
    const std::string update = c.italian ? "Il programma è già aggiornato alla versione: 1.0.0.0\n"
                                         : "The app is yet updated at version : 1.0.0.0\n";
    const std::string totals = c.italian ? "I files elaborati sono n. 2\nI file estratti sono n. 1\n"
                                         : "Processed files are n. 2\nExtracted files are n. 1\n";
    EXPECT_EQ(run.out, Title(c.italian) + update + "\n" + "1/2 - Encoding providers registered successfully\n" +
                           ConversionLines("good") + "2/2 - ERROR: The file is not a valid MSG file: " + bad + "\n" +
                           totals);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(server.Requests().back().requestLine, "GET http://quillon.invalid/Quillon.latest HTTP/1.1");
    for (const char* name : {"README.html", "LEGGIMI.html", "license.txt", "licenza.txt"}) {
      const auto embedded = Quillon::FindEmbeddedFile(std::string("Quillon.") + name);
      ASSERT_TRUE(embedded);
      EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(MainDir(name)), Platform::Bytes(embedded->begin(), embedded->end()))
          << name;
    }
    EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(MainDir("appsettings.json"))), "{\r\n  \"Silent\": 0\r\n}\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(Work("good.eml")));
    EXPECT_FALSE(std::filesystem::exists(Work("bad.eml")));
    // The log: the document copies and each console line (the conversion's own lines are not logged).
    std::vector<std::string> log;
    for (const char* name : {"README.html", "LEGGIMI.html", "license.txt", "licenza.txt"}) {
      log.push_back("INFO|OK copy " + MainDir(name));
    }
    for (const std::string& line : {kStars, std::string("*** Quillon - " QUILLON_VERSION), Banner(c.italian), kStars,
                                    update.substr(0, update.size() - 1), std::string(),
                                    totals.substr(0, totals.find('\n')),
                                    totals.substr(totals.find('\n') + 1, totals.size() - totals.find('\n') - 2)}) {
      log.push_back("INFO|" + line);
    }
    EXPECT_EQ(AppTestScope::LogFileEntries(MainDir("Quillon_log.txt")), log);
  }
}

TEST_F(ProgramRuns, WithoutArgumentsTheUsageErrorAndMinusOne) {
  server.Enqueue(HttpAnswer::Status(503));
  const ProgramRun run = Run({});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, Title(false) + "\n");
  const std::string update = "! Error updating from site http://quillon.invalid/Quillon.latest - System.Net.Http.HttpReques...";
  EXPECT_EQ(run.error.rfind(update, 0), 0u) << run.error;
  const std::string usage = "\n! Error No arguments or file to process. Use --help or -h to get help\n";
  EXPECT_EQ(run.error.substr(run.error.size() - usage.size()), usage);
  // Each error line is in the log whole and without its prefix; the update failure follows its line.
  const std::vector<std::string> log = AppTestScope::LogFileEntries(MainDir("Quillon_log.txt"));
  ASSERT_EQ(log.size(), 4u + 4u + 4u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[8], "ERROR|" + run.error.substr(8, run.error.size() - usage.size() - 8));
  EXPECT_EQ(log[9].rfind("ERROR|System.Net.Http.HttpRequestException: ", 0), 0u) << log[9];
  EXPECT_NE(log[9].find("\n   at "), std::string::npos) << log[9];
  EXPECT_EQ(log[10], "INFO|");
  EXPECT_EQ(log[11], "ERROR|No arguments or file to process. Use --help or -h to get help");
}

TEST_F(ProgramRuns, ASwitchThatGoesOnAndNoFileEndsWithZero) {
  server.Enqueue(HttpAnswer::Ok("1.0.0"));
  const ProgramRun run = Run({"--verbose"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Title(false) + "The app is yet updated at version : 1.0.0\n\nAuto silent => OFF\n"
                                    "No arguments or file to process. Use --help or -h to get help\n");
  EXPECT_EQ(run.error, "");
}

TEST_F(ProgramRuns, SilentHoldsForLaterRunsUntilVerbose) {
  const std::string mail = WriteTextMessage("mail");
  const std::string update = "The app is yet updated at version : 1.0.0.0\n";
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  ProgramRun run = Run({"-s", mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Title(false) + update + "\n1/1 - Encoding providers registered successfully\n" + ConversionLines("mail"));
  EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(MainDir("appsettings.json"))), "{\r\n  \"Silent\": 1\r\n}\r\n");

  server.Enqueue(HttpAnswer::Status(404));
  run = Run({mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1/1 - Encoding providers registered successfully\n" + ConversionLines("mail"));
  EXPECT_EQ(run.error, "");

  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  run = Run({"-V", mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Auto silent => OFF\n1/1 - Encoding providers registered successfully\n" + ConversionLines("mail") +
                         "Processed files are n. 1\nExtracted files are n. 1\n");
}

TEST_F(ProgramRuns, HelpAfterAFileShowsTheHelpAndConvertsNothing) {
  const std::string mail = WriteTextMessage("mail");
  for (bool italian : {false, true}) {
    server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
    const ProgramRun run = Run({mail, "--help"}, italian ? "it_IT.UTF-8" : "en_US.UTF-8");
    EXPECT_EQ(run.exitCode, 0);
    const std::string help = Banner(italian) + "\n\n" + ProgramText(italian, Quillon::STRINGHE::HelpText) + "\n\n";
    const std::string options = italian ? "Linguaggio corrente: IT\nModalità silenziosa => OFF\n"
                                        : "Current language: EN\nAuto silent => OFF\n";
    ASSERT_GT(run.out.size(), help.size() + options.size());
    EXPECT_EQ(run.out.substr(run.out.size() - help.size() - options.size()), help + options);
    EXPECT_FALSE(std::filesystem::exists(Work("mail.eml")));
  }
}

TEST_F(ProgramRuns, ReadmeOpensTheDocumentOfTheLanguage) {
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  ProgramRun run = Run({"--README"}, "it_IT.UTF-8");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.substr(run.out.size() - 18), "Starting xdg-open\n");
  EXPECT_EQ(Opened(), MainDir("LEGGIMI.html") + "\n");
}

TEST_F(ProgramRuns, TheWindowsOnlySwitchesSaySoOnLinux) {
  const std::string mail = WriteTextMessage("mail");
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  ProgramRun run = Run({"--desklink", mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.error, "! Error Desktop shortcuts are only supported on Windows\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(Work("mail.eml")));
  std::filesystem::remove(Work("mail.eml"));

  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  run = Run({"--associate", mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.error, "! Error File association is only available on Windows.\n");
  EXPECT_FALSE(std::filesystem::exists(Work("mail.eml")));
}

// Documents being a file: no working folder, so no settings and no documents; each is reported,
// and the message is still converted.
TEST_F(ProgramRuns, AWorkingFolderThatCannotBeMadeStillConverts) {
  const std::string mail = WriteTextMessage("mail");
  root.WriteFile("home/Documents", Platform::Bytes{'x'});
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  const ProgramRun run = Run({mail});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.error.rfind("! Error Unable to start program, unable to create the main dir: " + MainDir() + "\nSystem.IO.", 0),
            0u)
      << run.error;
  EXPECT_NE(run.error.find("\n! Error The file is corrupted, not accessible or of wrong format: " +
                           MainDir("appsettings.json") + "\n"),
            std::string::npos)
      << run.error;
  EXPECT_EQ(run.out.substr(run.out.size() - 50), "Processed files are n. 1\nExtracted files are n. 1\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(Work("mail.eml")));
}

TEST_F(ProgramRuns, InvalidSettingsAreReportedAndKeptBlankOnesReplaced) {
  const std::string invalid = "{\n  \"Silent\": 1\n  \"SiteUrl\": \"x\"\n}\n";
  WriteSettings(invalid);
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  ProgramRun run = Run({"-v"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.error.rfind("! Error The file is corrupted, not accessible or of wrong format: " +
                                MainDir("appsettings.json") + "\nCould not parse the JSON file '",
                            0),
            0u)
      << run.error;
  // Not silent (the file could not be read); the switch still edits the file's lines.
  EXPECT_EQ(run.out.rfind(Title(false), 0), 0u);
  EXPECT_NE(run.out.find("writing app settings"), std::string::npos) << run.out;
  EXPECT_EQ(server.Requests().back().requestLine, "GET http://quillon.invalid/Quillon.latest HTTP/1.1");

  WriteSettings(" \r\n");
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  run = Run({"--openopt"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(Text(TestSupport::ScratchFolder::ReadFile(MainDir("appsettings.json"))), "{\r\n  \"Silent\": 0\r\n}\r\n");
  EXPECT_EQ(Opened(), MainDir("appsettings.json") + "\n");
}

// The site named by the settings, each kind of answer: the line on standard output or standard
// error before the usage error.
TEST_F(ProgramRuns, UpdateAnswersFromTheSiteTheSettingsName) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    std::string out;    // the update line
    std::string error;  // the update error line's start
  };
  const std::string failed = "! Error updating from site " + server.Url("/Quillon.latest") + " - ";
  const Case cases[] = {
      {"newer", HttpAnswer::Ok("1.0.1"), "Found on the site an update to version : 1.0.1\n", ""},
      {"same without revision", HttpAnswer::Ok("1.0.0"), "The app is yet updated at version : 1.0.0\n", ""},
      {"none", HttpAnswer::Ok("0.0.0"), "", ""},
      {"newer with a byte-order mark", HttpAnswer::Ok(Platform::Bytes{0xEF, 0xBB, 0xBF, '1', '.', '0', '.', '1'}),
       "Found on the site an update to version : 1.0.1\n", ""},
      {"404", HttpAnswer::Status(404), "", failed + "System.Net.Http.HttpReques..."},
      {"no answer", HttpAnswer::Never(), "", failed + "System.Net.Http.HttpReques..."},
      {"not a version", HttpAnswer::Ok("latest"), "", failed + "System.ArgumentException: ..."},
  };
  WriteSettings("{\r\n  \"Silent\": 0,\r\n  \"SiteUrl\": \"" + server.Url("/") + "\"\r\n}\r\n");
  for (const Case& c : cases) {
    server.Enqueue(c.answer);
    const ProgramRun run = Run({}, "en_US.UTF-8", false);
    EXPECT_EQ(run.exitCode, 255) << c.name;
    EXPECT_EQ(server.Requests().back().requestLine, "GET /Quillon.latest HTTP/1.1") << c.name;
    std::string out = run.out;
    // One start in ten with a newer version also opens the site.
    if (const std::size_t at = out.find("Starting xdg-open\n"); at != std::string::npos) out.erase(at, 18);
    EXPECT_EQ(out, Title(false) + c.out + "\n") << c.name;
    const std::string usage = "! Error No arguments or file to process. Use --help or -h to get help\n";
    if (c.error.empty()) {
      EXPECT_EQ(run.error, usage) << c.name;
    } else {
      EXPECT_EQ(run.error.rfind(c.error, 0), 0u) << c.name << ": " << run.error;
      EXPECT_EQ(run.error.substr(run.error.size() - usage.size()), usage) << c.name;
    }
  }
  // A port where nothing listens.
  std::string refused;
  {
    TestSupport::LoopbackHttpServer closed;
    refused = closed.Url("");
  }
  WriteSettings("{ \"SiteUrl\": \"" + refused + "\" }");
  const ProgramRun run = Run({}, "en_US.UTF-8", false);
  EXPECT_EQ(run.error.rfind("! Error updating from site " + refused + "/Quillon.latest - System.Net.Http.HttpReques...", 0), 0u)
      << run.error;
}

// What the conversion keeps: an attached Outlook message as a message/rfc822 part, and the inline
// picture of a plain-text message as an ordinary attachment.
TEST_F(ProgramRuns, ConvertsAttachedMessagesAndInlinePicturesOfTextMessages) {
  TestSupport::MessageBuilder builder;
  MsgStorageBuilder& message = builder.Root();
  message.SetString(0x0037, "Outer").SetString(0x1000, "plain body").SetString(0x0C1F, "ann@example.org");
  message.AddRecipient().SetString(0x3003, "bob@example.org").SetInt32(0x0C15, 1);
  message.AddAttachment().SetString(0x3707, "pic.png").SetString(0x3712, "pic@x").SetBinary(0x3701, {1, 2, 3});
  MsgStorageBuilder& attached = message.AddAttachment();
  attached.SetInt32(0x3705, 5).SetString(0x3707, "inner.msg");
  attached.AddEmbeddedMessage().SetString(0x0037, "Inner news").SetString(0x1000, "inner body");
  root.WriteFile("work/mixed.msg", builder.Build().bytes);
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  const ProgramRun run = Run({"*.msg"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("1/1 - "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" - Attachment: pic.png\n"), std::string::npos) << run.out;
  const std::string eml = Text(TestSupport::ScratchFolder::ReadFile(Work("mixed.eml")));
  EXPECT_NE(eml.find("Content-Type: message/rfc822"), std::string::npos) << eml;
  EXPECT_NE(eml.find("Subject: Inner news\r\n"), std::string::npos) << eml;
  EXPECT_NE(eml.find("Content-Disposition: attachment; filename=pic.png"), std::string::npos) << eml;
  EXPECT_EQ(eml.find("Content-Id: <pic@x>"), std::string::npos) << eml;
}

// Standard output and standard error on a full device: every console line is lost, the conversion
// is not, and the program ends normally. The message's name is 240 bytes long, so the .eml's
// temporary sibling must not be named after it.
TEST_F(ProgramRuns, ConvertsWithItsOutputOnAFullDeviceAndALongFileName) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  const std::string name(236, 'm');
  const std::string msg = WriteTextMessage(name);
  ASSERT_EQ(std::filesystem::path(msg).filename().string().size(), 240u);
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  const ProgramRun run =
      Runner("/bin/sh").Run({"-c", "exec \"$0\" \"$1\" >/dev/full 2>&1", QUILLON_PROGRAM, msg});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.error;
  const std::string eml = Text(TestSupport::ScratchFolder::ReadFile(Work(name + ".eml")));
  EXPECT_NE(eml.find("\r\n\r\nHello"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root.File("work"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{name + ".eml", name + ".msg"}));
}

// Ctrl-C (SIGINT) or SIGTERM while an .eml is being written: the program is stopped the moment the
// hidden temporary appears, given the signal and let go. It ends by that signal and leaves neither
// the temporary nor a partial .eml.
TEST_F(ProgramRuns, AnInterruptedWriteLeavesNoTemporaryBehind) {
  TestSupport::MessageBuilder builder;
  builder.Root().SetString(0x0037, "Big").SetString(0x1000, "body").SetString(0x0C1F, "ann@example.org");
  builder.Root().AddAttachment().SetString(0x3707, "big.bin").SetBinary(0x3701, Platform::Bytes(32 << 20, 'q'));
  const std::string msg = root.WriteFile("work/big.msg", builder.Build().bytes);
  for (int signalNumber : {SIGINT, SIGTERM}) {
    server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
    const TemporaryWatch watch(root.File("work"));
    std::atomic<int> pid{0};
    std::atomic<bool> ended{false};
    bool stoppedMidWrite = false;
    std::thread interrupter([&] {
      const std::optional<std::string> temporary = watch.Wait(ended);
      while (temporary && pid == 0) std::this_thread::yield();
      if (!temporary || ::kill(pid, SIGSTOP) != 0) return;
      siginfo_t state{};
      ::waitid(P_PID, static_cast<id_t>(pid.load()), &state, WSTOPPED | WEXITED | WNOWAIT);
      if (state.si_code != CLD_STOPPED) return;  // it ended first: nothing to interrupt
      stoppedMidWrite = std::filesystem::exists(*temporary);
      ::kill(pid, signalNumber);
      ::kill(pid, SIGCONT);
    });
    const ProgramRun run = Runner(QUILLON_PROGRAM).OnStarted([&](int started) { pid = started; }).Run({msg});
    ended = true;
    interrupter.join();
    ASSERT_TRUE(stoppedMidWrite) << "the .eml was written before the program could be stopped: " << run.out;
    EXPECT_EQ(run.signal, signalNumber) << run.out << run.error;
    EXPECT_EQ(Names(root.File("work")), std::vector<std::string>{"big.msg"}) << signalNumber;
  }
}

// A file-size limit (ulimit -f) smaller than an .eml: the write fails instead of ending the program,
// the error names the .eml as a full disk's does, no temporary stays, and the next file converts.
// The limit is 64 KiB where the shell counts 512-byte blocks, 128 KiB where it counts 1024.
TEST_F(ProgramRuns, AFileSizeLimitFailsTheWriteAndTheNextFileConverts) {
  TestSupport::MessageBuilder builder;
  builder.Root().SetString(0x0037, "Large").SetString(0x1000, "body").SetString(0x0C1F, "ann@example.org");
  builder.Root().AddAttachment().SetString(0x3707, "part.bin").SetBinary(0x3701, Platform::Bytes(600 * 1024, 'f'));
  const std::string large = root.WriteFile("work/large.msg", builder.Build().bytes);
  const std::string small = WriteTextMessage("small");
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  const ProgramRun run = Runner("/bin/sh").Run(
      {"-c", "ulimit -f 128 || exit 99; exec \"$0\" \"$@\"", QUILLON_PROGRAM, large, small});
  ASSERT_NE(run.exitCode, 99) << run.error;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.error;
  EXPECT_NE(run.out.find("1/2 - Encoding providers registered successfully\nConverting MSG to EML: large.msg\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nError converting MSG to EML: File too large : '" + Work("large.eml") + "'\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("2/2 - " + ConversionLines("small") + "Processed files are n. 2\nExtracted files are n. 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Names(root.File("work")), (std::vector<std::string>{"large.msg", "small.eml", "small.msg"}));
}

// Started with standard output (or all of 0, 1 and 2) closed, the program's files never take those
// descriptors: the log holds only log entries and the .eml only the message.
TEST_F(ProgramRuns, ClosedStandardDescriptorsKeepConsoleTextOutOfTheLogAndTheEml) {
  const std::string mail = WriteTextMessage("mail");
  for (const std::string closing : {">&-", "<&- >&- 2>&-"}) {
    std::filesystem::remove_all(Home("Documents"));
    std::filesystem::remove(Work("mail.eml"));
    server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
    const ProgramRun run = Runner("/bin/sh").Run({"-c", "exec \"$0\" \"$1\" " + closing, QUILLON_PROGRAM, mail});
    EXPECT_EQ(run.exitCode, 0) << closing;
    const std::vector<std::string> log = AppTestScope::LogFileEntries(MainDir("Quillon_log.txt"));
    ASSERT_GE(log.size(), 2u) << closing;
    for (const std::string& entry : log) {
      EXPECT_TRUE(entry.rfind("INFO|", 0) == 0 && entry.find("1/1 - ") == std::string::npos) << closing << ": " << entry;
    }
    EXPECT_EQ(log[log.size() - 2], "INFO|Processed files are n. 1") << closing;
    EXPECT_EQ(log.back(), "INFO|Extracted files are n. 1") << closing;
    const std::string eml = Text(TestSupport::ScratchFolder::ReadFile(Work("mail.eml")));
    for (const std::string& console : {kStars, std::string("Encoding providers"), std::string("Converting MSG"),
                                       std::string("EML saved"), std::string("Processed files")}) {
      EXPECT_EQ(eml.find(console), std::string::npos) << closing << ": " << eml;
    }
    EXPECT_NE(eml.find("\r\n\r\nHello"), std::string::npos) << closing << ": " << eml;
  }
}

// A disk that fills up while the .eml is written (a 1 MiB file system of its own, mounted in a
// private mount namespace: needs root): the error names the .eml, and nothing is left beside the
// message.
TEST_F(ProgramRuns, AFullDiskNamesTheEmlNotItsTemporary) {
  if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare")) {
    GTEST_SKIP() << "needs root and unshare(1) to mount a small file system";
  }
  TestSupport::MessageBuilder builder;
  builder.Root().SetString(0x0037, "Full").SetString(0x1000, "body").SetString(0x0C1F, "ann@example.org");
  builder.Root().AddAttachment().SetString(0x3707, "part.bin").SetBinary(0x3701, Platform::Bytes(600 * 1024, 'f'));
  const std::string msg = root.WriteFile("work/full.msg", builder.Build().bytes);
  const std::string disk = Work("disk");
  std::filesystem::create_directories(disk);
  server.Enqueue(HttpAnswer::Ok("1.0.0.0"));
  const std::string script =
      "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 99; cp \"$2\" \"$1/\" || exit 98; "
      "\"$0\" \"$1/full.msg\" >\"$1.out\"; echo \"exit $?\"; ls -A \"$1\"";
  const ProgramRun run = Runner("/usr/bin/unshare").Run({"-m", "/bin/sh", "-c", script, QUILLON_PROGRAM, disk, msg});
  if (run.exitCode != 0) GTEST_SKIP() << "cannot mount a file system here: " << run.error;
  EXPECT_EQ(run.out, "exit 0\nfull.msg\n");
  const std::string out = Text(TestSupport::ScratchFolder::ReadFile(disk + ".out"));
  EXPECT_NE(out.find("\nError converting MSG to EML: No space left on device : '" + disk + "/full.eml'\n"),
            std::string::npos)
      << out;
}

}  // namespace
