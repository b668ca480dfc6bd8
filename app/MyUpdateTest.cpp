// The update check against a loopback server: each kind of answer and the lines it gives in both
// languages, the version comparison, the one-in-ten opening of the site and the site's address.
#include "app/MyUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MyInit.h"
#include "app/MyOptions.h"
#include "app/STRINGHE.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "testing/AppTestScope.h"
#include "testing/ExpectedError.h"
#include "testing/FixedClock.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/RecordingProcessStarter.h"

namespace {

using Quillon::MyUpdate;
using QuillonTest::AppTestScope;
using TestSupport::HttpAnswer;

// Start-up as far as the check needs it, with the site at siteUrl.
void StartUp(const AppTestScope& scope, const std::string& siteUrl) {
  // The settings file is written before the Init calls, so the SiteUrl read afterwards is the
  // loopback server's.
  scope.WriteSettings("{\r\n  \"Silent\": 0,\r\n  \"SiteUrl\": \"" + siteUrl + "\"\r\n}\r\n");
  Quillon::MyInit::InitLanguage();
  Quillon::MyInit::InitVars();
  Quillon::MyOptions::InitConfig();
}

// Copies each character as a byte, so answers can start with raw mark bytes before the text.
Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Each case runs once per language, each time with a fresh scope and server, so console and log
// hold only that run.
TEST(MyUpdate, EachAnswerGivesItsLineInBothLanguages) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    std::string english;  // standard output
    std::string italian;
    std::string failure;  // the logged failure's beginning; "" none
  };
  // "untrimmed" keeps the body's "\r\n", so the line ends "\r\n" plus WriteLine's own "\n". "no
  // version" writes nothing anywhere. The last five cases write no standard output, only the error
  // line.
  const Case cases[] = {
      {"newer", HttpAnswer::Ok("1.0.1"), "Found on the site an update to version : 1.0.1\n",
       "Trovato sul sito un aggiornamento alla versione: 1.0.1\n", ""},
      {"older (no revision)", HttpAnswer::Ok("1.0.0"), "The app is yet updated at version : 1.0.0\n",
       "Il programma è già aggiornato alla versione: 1.0.0\n", ""},
      {"untrimmed", HttpAnswer::Ok("1.0.0.0\r\n"), "The app is yet updated at version : 1.0.0.0\r\n\n",
       "Il programma è già aggiornato alla versione: 1.0.0.0\r\n\n", ""},
      {"no version", HttpAnswer::Ok("0.0.0"), "", "", ""},
      {"UTF-8 mark", HttpAnswer::Ok(BytesOf("\xEF\xBB\xBF" "1.0.1")), "Found on the site an update to version : 1.0.1\n",
       "Trovato sul sito un aggiornamento alla versione: 1.0.1\n", ""},
      {"UTF-16 mark", HttpAnswer::Ok(Platform::Bytes{0xFF, 0xFE, '2', 0, '.', 0, '0', 0}),
       "Found on the site an update to version : 2.0\n", "Trovato sul sito un aggiornamento alla versione: 2.0\n", ""},
      {"404", HttpAnswer::Status(404), "", "",
       "System.Net.Http.HttpRequestException: Response status code does not indicate success: 404 (Not Found)."},
      {"no answer", HttpAnswer::Never(), "", "",
       "System.Net.Http.HttpRequestException: The request was canceled due to the configured time-out of 850 "
       "milliseconds elapsing."},
      {"longer than 64 KiB", HttpAnswer::Ok(Platform::Bytes(65537, '1')), "", "",
       "System.Net.Http.HttpRequestException: Cannot write more bytes to the buffer than the configured maximum "
       "buffer size: 65536."},
      {"not a version", HttpAnswer::Ok("<html>moved</html>"), "", "",
       "System.ArgumentException: Version string portion was too short or too long. (Parameter 'input')"},
      {"not a number", HttpAnswer::Ok("1.x"), "", "", "System.FormatException: Input string was not in a correct format."},
  };
  // Millisecond 0 makes Chance_10_Percent false (0 % 10 is 0), so no "newer" case opens the site
  // here.
  TestSupport::FixedClock clock(Platform::DateTime(2026, 3, 1, 10, 0, 0, 0, Platform::DateTimeKind::Utc));
  for (const char* lang : {"en_US.UTF-8", "it_IT.UTF-8"}) {
    // "it_IT.UTF-8" starts with 'i', which selects the Italian expectations.
    const bool italian = lang[0] == 'i';
    for (const Case& c : cases) {
      AppTestScope scope([&](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", lang); });
      TestSupport::LoopbackHttpServer server;
      server.Enqueue(c.answer);
      StartUp(scope, server.Url(""));
      MyUpdate::CheckUpdate();
      // The server is stopped before its recorded requests are read.
      server.Stop();
      // Exactly one request, even for a 404 or a time-out: the check never retries.
      ASSERT_EQ(server.Requests().size(), 1u) << c.name;
      EXPECT_EQ(server.Requests()[0].requestLine, "GET /Quillon.latest HTTP/1.1");
      EXPECT_EQ(scope.console.Out(), italian ? c.italian : c.english) << c.name;
      if (c.failure.empty()) {
        EXPECT_EQ(scope.console.Error(), "") << c.name;
        continue;
      }
      // The error line: the address, " - " and the failure's full text cut to 26 + "..." + 26.
      const std::string prefix = (italian ? "! Errore nell'update dal sito " : "! Error updating from site ") +
                                 server.Url("/Quillon.latest") + " - " + c.failure.substr(0, 26) + "...";
      const std::string error = scope.console.Error();
      // rfind(prefix, 0) == 0 tests that the error line starts with the prefix.
      EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.name << ": " << error;
      // The whole line, counted in UTF-16 units, is the prefix, 26 more units from the failure's
      // end, and one unit more.
      EXPECT_EQ(Platform::Utf16Length(error), Platform::Utf16Length(prefix) + 26 + 1) << c.name << ": " << error;
      ASSERT_FALSE(scope.Log().empty()) << c.name;
      // The log's last entry holds the failure's full, unshortened text followed by a stack part,
      // unlike the console line.
      EXPECT_EQ(scope.Log().back().rfind("ERROR|" + c.failure + "\n   at ", 0), 0u) << c.name << ": " << scope.Log().back();
    }
  }
}

TEST(MyUpdate, ARefusedConnectionIsAFailedRequest) {
  AppTestScope scope;
  std::string url;
  {
    TestSupport::LoopbackHttpServer server;
    url = server.Url("");
  }
  StartUp(scope, url);
  MyUpdate::CheckUpdate();
  EXPECT_EQ(scope.console.Out(), "");
  // "System.Net.Http.HttpReques" is exactly the 26-character head of the shortened failure.
  EXPECT_EQ(scope.console.Error().rfind("! Error updating from site " + url + "/Quillon.latest - System.Net.Http.HttpReques...", 0), 0u)
      << scope.console.Error();
}

TEST(MyUpdate, OneStartInTenWithANewerVersionOpensTheSite) {
  struct Case {
    int millisecond;
    bool opens;
  };
  // 8, 18 and 998 end in 8; 0 and 7 do not.
  for (const Case c : {Case{8, true}, Case{18, true}, Case{998, true}, Case{0, false}, Case{7, false}}) {
    TestSupport::FixedClock clock(Platform::DateTime(2026, 3, 1, 10, 0, 0, c.millisecond, Platform::DateTimeKind::Utc));
    // Checked directly as well, before the run that depends on it.
    EXPECT_EQ(MyUpdate::Chance_10_Percent(), c.opens) << c.millisecond;
    AppTestScope scope;
    TestSupport::LoopbackHttpServer server;
    server.Enqueue(HttpAnswer::Ok("1.0.1"));
    // The trailing slash given here is dropped by SiteUrl, so the opened address equals Url("").
    StartUp(scope, server.Url("/"));
    // Created before CheckUpdate so the process start is recorded rather than run.
    TestSupport::RecordingProcessStarter starter;
    MyUpdate::CheckUpdate();
    if (c.opens) {
      ASSERT_EQ(starter.Starts().size(), 1u);
      EXPECT_EQ(starter.Starts()[0].ArgumentList(), std::vector<std::string>{server.Url("")});
      // The opening adds its own line after the found line.
      EXPECT_EQ(scope.console.Out(), "Found on the site an update to version : 1.0.1\nStarting xdg-open\n");
    } else {
      EXPECT_TRUE(starter.Starts().empty());
    }
  }
}

TEST(MyUpdate, FoundNewVersionComparesLikeTheVersionType) {
  struct Case {
    const char* site;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.1", true},       {"1.0.0", false},       {"1.0.0.0", false},  {"1.0.0.1", true},
      {"1.0", false},        {"2.0", true},          {"0.9.9.9", false},  {" 1 . 0 . 1 \n", true},
      {"+1.0.1", true},      {"1.-0.0.1", true},     {"2147483647.0", true}, {"01.00.00.02", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MyUpdate::FoundNewVersion(c.site, "1.0.0.0"), c.newer) << c.site;

  using TestSupport::Raises;
  const char* tooShortOrLong = "Version string portion was too short or too long. (Parameter 'input')";
  const char* format = "Input string was not in a correct format.";
  EXPECT_TRUE(Raises({"System.ArgumentException", tooShortOrLong}, [] { MyUpdate::FoundNewVersion("1", "1.0.0.0"); }));
  // "" splits into one empty part, so the count check fails before any digit is looked at.
  EXPECT_TRUE(Raises({"System.ArgumentException", tooShortOrLong}, [] { MyUpdate::FoundNewVersion("", "1.0.0.0"); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", tooShortOrLong}, [] { MyUpdate::FoundNewVersion("1.2.3.4.5", "1.0.0.0"); }));
  // The empty middle part has no digits, so it raises FormatException.
  EXPECT_TRUE(Raises({"System.FormatException", format}, [] { MyUpdate::FoundNewVersion("1..2", "1.0.0.0"); }));
  EXPECT_TRUE(Raises({"System.FormatException", format}, [] { MyUpdate::FoundNewVersion("1.0x", "1.0.0.0"); }));
  // These bytes fall outside '0' to '9', so they are not digits and the part is a FormatException.
  EXPECT_TRUE(Raises({"System.FormatException", format}, [] { MyUpdate::FoundNewVersion("1.\xD9\xA3", "1.0.0.0"); }));
  // One past the Int32 maximum.
  EXPECT_TRUE(Raises({"System.OverflowException", "Value was either too large or too small for an Int32."},
                     [] { MyUpdate::FoundNewVersion("1.2147483648", "1.0.0.0"); }));
  // A negative non-zero component names the parameter "version".
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      "Version's parameters must be greater than or equal to zero. (Parameter 'version')"},
                     [] { MyUpdate::FoundNewVersion("1.-1", "1.0.0.0"); }));
}

TEST(MyUpdate, TheSiteIsTheSettingWithoutItsTrailingSlashElseTheReservedDefault) {
  struct Case {
    const char* settings;
    const char* site;
  };
  // Absent, empty, blank and null all give the default. The lowercase key "siteurl" is still
  // found. A trailing slash is dropped, but a path is kept.
  const Case cases[] = {
      {"{}", "http://quillon.invalid"},
      {"{ \"SiteUrl\": \"\" }", "http://quillon.invalid"},
      {"{ \"SiteUrl\": \"  \" }", "http://quillon.invalid"},
      {"{ \"SiteUrl\": null }", "http://quillon.invalid"},
      {"{ \"siteurl\": \"http://updates.example.org/\" }", "http://updates.example.org"},
      {"{ \"SiteUrl\": \"http://updates.example.org/q\" }", "http://updates.example.org/q"},
  };
  for (const Case& c : cases) {
    AppTestScope scope;
    scope.WriteSettings(c.settings);
    Quillon::MyInit::InitVars();
    Quillon::MyOptions::InitConfig();
    EXPECT_EQ(MyUpdate::SiteUrl(), c.site) << c.settings;
    // VersionUrl always follows SiteUrl, whatever the setting.
    EXPECT_EQ(MyUpdate::VersionUrl(), std::string(c.site) + "/Quillon.latest");
  }
}

}  // namespace
