#include "platform/HttpClient.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/TemporaryFile.h"
#include "testing/ExpectedError.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/SilentDnsNetwork.h"

namespace {

using namespace std::chrono_literals;
using Platform::HttpClient::GetBytes;
using TestSupport::HttpAnswer;
using TestSupport::LoopbackHttpServer;

constexpr const char* kHttpError = "System.Net.Http.HttpRequestException";

// Sets (or, with nullopt, removes) a variable of the real environment, which libcurl reads, and
// puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Every request of these tests goes straight to 127.0.0.1, whatever proxy the machine names.
class HttpClientTest : public ::testing::Test {
 protected:
  ScopedVariable http_{"http_proxy", std::nullopt};
  ScopedVariable https_{"https_proxy", std::nullopt};
  ScopedVariable httpsUpper_{"HTTPS_PROXY", std::nullopt};
  ScopedVariable all_{"all_proxy", std::nullopt};
  ScopedVariable allUpper_{"ALL_PROXY", std::nullopt};
  ScopedVariable none_{"no_proxy", std::nullopt};
  ScopedVariable noneUpper_{"NO_PROXY", std::nullopt};
  LoopbackHttpServer server_;
};

Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST_F(HttpClientTest, ReturnsTheBodyBytesUnchanged) {
  const Platform::Bytes body = BytesOf(std::string_view("\xEF\xBB\xBF" "1.0.1\r\n\0\xFF", 11));
  HttpAnswer answer = HttpAnswer::Ok(body);
  answer.delay = 50ms;
  server_.Enqueue(answer);

  EXPECT_EQ(GetBytes(server_.Url("/Quillon.latest"), 5s, body.size()), body);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /Quillon.latest HTTP/1.1");
  EXPECT_EQ(requests[0].Header("host"), server_.Authority());
  EXPECT_EQ(requests[0].Header("Cookie"), std::nullopt);
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
  server_.Enqueue(HttpAnswer::Redirect(301, "/moved"));
  server_.Enqueue(HttpAnswer::Redirect(302, server_.Url("/final")));
  server_.Enqueue(HttpAnswer::Ok("done"));
  EXPECT_EQ(GetBytes(server_.Url("/start"), 5s, 100), BytesOf("done"));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].requestLine, "GET /moved HTTP/1.1");
  EXPECT_EQ(requests[2].requestLine, "GET /final HTTP/1.1");

  LoopbackHttpServer chain;
  for (int i = 0; i < Platform::HttpClient::MaxRedirects; ++i) chain.Enqueue(HttpAnswer::Redirect(307, "/next"));
  chain.Enqueue(HttpAnswer::Ok("last"));
  EXPECT_EQ(GetBytes(chain.Url(), 20s, 100), BytesOf("last"));
  EXPECT_EQ(chain.Requests().size(), 51u);
}

TEST_F(HttpClientTest, FailuresNameTheirCause) {
  struct Case {
    const char* name;
    std::vector<HttpAnswer> script;
    std::chrono::milliseconds timeout;
    std::size_t maxBytes;
    std::string message;
  };
  std::vector<HttpAnswer> tooMany(51, HttpAnswer::Redirect(302, "/again"));
  const Case cases[] = {
      {"not found", {HttpAnswer::Status(404, "missing")}, 5s, 100,
       "Response status code does not indicate success: 404 (Not Found)."},
      {"unknown status", {HttpAnswer::Status(599)}, 5s, 100, "Response status code does not indicate success: 599."},
      {"redirect without a location", {HttpAnswer::Status(302)}, 5s, 100,
       "Response status code does not indicate success: 302 (Found)."},
      {"redirect to ftp", {HttpAnswer::Redirect(301, "ftp://127.0.0.1/Quillon.latest")}, 5s, 100,
       "The redirect to 'ftp://127.0.0.1/Quillon.latest' was refused: only http and https addresses are followed, "
       "and never from https to http."},
      {"too many redirects", tooMany, 20s, 100, "The request was redirected more than 50 times."},
      {"body over the limit", {HttpAnswer::Ok("12345")}, 5s, 4,
       "Cannot write more bytes to the buffer than the configured maximum buffer size: 4."},
      {"no answer", {HttpAnswer::Never()}, 300ms, 100,
       "The request was canceled due to the configured time-out of 300 milliseconds elapsing."},
      {"connection closed", {HttpAnswer::Close()}, 5s, 100, "Empty reply from server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    for (const HttpAnswer& answer : c.script) server.Enqueue(answer);
    EXPECT_TRUE(TestSupport::Raises({kHttpError, c.message}, [&] { GetBytes(server.Url(), c.timeout, c.maxBytes); }));
  }
}

TEST_F(HttpClientTest, BodyOfExactlyTheLimitIsAccepted) {
  server_.Enqueue(HttpAnswer::Ok("1234"));
  EXPECT_EQ(GetBytes(server_.Url(), 5s, 4), BytesOf("1234"));
}

TEST_F(HttpClientTest, RefusedConnectionGivesLibcurlsText) {
  // A bound socket that does not listen: connections to its port are refused, and no other
  // program can take the port meanwhile.
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  try {
    GetBytes("http://127.0.0.1:" + port + "/", 5s, 100);
    ADD_FAILURE() << "no exception";
  } catch (const Platform::HttpRequestException& e) {
    EXPECT_NE(e.Message().find("port " + port), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Couldn't connect to server"), std::string::npos) << e.Message();
  }
  ::close(socket);
}

TEST_F(HttpClientTest, GoesThroughTheProxyOfTheEnvironmentWithoutLookingUpTheName) {
  ScopedVariable proxy("http_proxy", "http://" + server_.Authority());
  server_.Enqueue(HttpAnswer::Ok("1.2.3"));
  EXPECT_EQ(GetBytes("http://quillon.invalid/Quillon.latest", 5s, 100), BytesOf("1.2.3"));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET http://quillon.invalid/Quillon.latest HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Host"), "quillon.invalid");
}

TEST_F(HttpClientTest, RejectsATimeOutThatIsNotPositive) {
  EXPECT_THROW(GetBytes(server_.Url(), 0ms, 100), Platform::ArgumentOutOfRangeException);
  EXPECT_TRUE(server_.Requests().empty());
}

constexpr int kNoPrivateNetwork = 77;

// What a request did in a network where DNS never answers.
struct SilentDnsOutcome {
  const char* url;
  std::string message;  // the failure's message
  bool queried;         // a DNS query reached the silent server
  bool loadsCurl;       // the request loaded libcurl (sanitizer builds load it with the program)
};

// In a fresh copy of this test program (the statement of a death test), alone in a network where
// DNS never answers: requests each url with an 850 ms time-out on a thread of its own, waiting at
// most 10 s, and ends the process with 0 when each did as expected, 1 when not (what it did on
// standard error) and kNoPrivateNetwork when that network cannot be made here.
[[noreturn]] void RequestWithSilentDns(const std::vector<SilentDnsOutcome>& expected) {
  const std::string resolvConf = TestSupport::SilentDnsNetwork::WriteResolvConf();
  const char* step = nullptr;
  const int dns = TestSupport::SilentDnsNetwork::Enter(resolvConf.c_str(), &step);
  Platform::TemporaryFile::Delete(resolvConf);
  if (dns < 0) ::_exit(kNoPrivateNetwork);
  for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(proxy);
  }
  bool ok = true;
  const bool curlAtStart = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
  for (const SilentDnsOutcome& want : expected) {
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> message = outcome->get_future();
    std::thread([outcome, url = std::string(want.url)] {
      try {
        GetBytes(url, 850ms, 100);
        outcome->set_value("no exception");
      } catch (const std::exception& e) {
        outcome->set_value(e.what());
      }
    }).detach();
    if (message.wait_for(10s) != std::future_status::ready) {
      std::fprintf(stderr, "%s: the request was still running after 10 s\n", want.url);
      ::_exit(1);
    }
    const std::string text = message.get();
    char query[512];
    bool queried = false;
    while (::recv(dns, query, sizeof query, MSG_DONTWAIT) > 0) queried = true;
    const bool curlLoaded = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
    if (text != want.message || queried != want.queried || curlLoaded != (want.loadsCurl || curlAtStart)) {
      std::fprintf(stderr, "%s: \"%s\", %s, libcurl %s\n", want.url, text.c_str(), queried ? "queried" : "not queried",
                   curlLoaded ? "loaded" : "not loaded");
      ok = false;
    }
  }
  ::_exit(ok ? 0 : 1);
}

// Runs RequestWithSilentDns as a death test; skips where the network cannot be made.
void ExpectWithSilentDns(const std::vector<SilentDnsOutcome>& expected) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int status = -1;
  auto finished = [&status](int exitStatus) {
    status = exitStatus;
    return WIFEXITED(exitStatus) && (WEXITSTATUS(exitStatus) == 0 || WEXITSTATUS(exitStatus) == kNoPrivateNetwork);
  };
  EXPECT_EXIT(RequestWithSilentDns(expected), finished, "");
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateNetwork) {
    GTEST_SKIP() << "no private network namespace here (needs root with CAP_SYS_ADMIN)";
  }
}

TEST(HttpClient, AnUnansweredNameLookupEndsAtTheTimeOut) {
  // The system resolver would wait 30 s for the answer; the request ends at its own 850 ms.
  ExpectWithSilentDns({{"http://invalid.example/Quillon.latest",
                        "The request was canceled due to the configured time-out of 850 milliseconds elapsing.", true,
                        true}});
}

TEST(HttpClient, NamesUnderTheReservedInvalidDomainFailAtOnceWithoutALookup) {
  // Neither a DNS query nor libcurl: the name cannot resolve anywhere.
  ExpectWithSilentDns({
      {"http://quillon.invalid/Quillon.latest", "Could not resolve host: quillon.invalid", false, false},
      {"HTTP://user:pw@Quillon.INVALID.:8080/x?y", "Could not resolve host: Quillon.INVALID.", false, false},
      {"https://invalid", "Could not resolve host: invalid", false, false},
  });
}

TEST(HttpClient, LibcurlResolvesNamesOnAThreadOfItsOwn) {
  // Without it the time-out could not end a hanging name resolution.
  EXPECT_TRUE(Platform::HttpClient::ResolvesNamesAsynchronously());
}

}  // namespace
