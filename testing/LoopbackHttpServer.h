// File: testing/LoopbackHttpServer.h
//
// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients. It listens on a port the system
// picks, serves on a thread of its own, records every request head as received and answers with
// the scripted answers in order, one request per connection ("Connection: close").
//
// Example:
//   TestSupport::LoopbackHttpServer server;
//   server.Enqueue(TestSupport::HttpAnswer::Ok("1.0.1"));
//   auto bytes = Platform::HttpClient::GetBytes(server.Url("/Quillon.latest"), 850ms, 1024);
//   EXPECT_EQ(server.Requests()[0].requestLine, "GET /Quillon.latest HTTP/1.1");
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

namespace TestSupport {

// One scripted answer.
struct HttpAnswer {
  enum class Action {
    Answer,       // after `delay`, send the status line, the headers and the body
    NeverAnswer,  // keep the connection open and silent until the server stops
    CloseAtOnce,  // close the connection as soon as the request head is read
  };

  Action action = Action::Answer;
  int status = 200;
  // Extra headers; Content-Length and "Connection: close" are always added.
  std::vector<std::pair<std::string, std::string>> headers;
  Platform::Bytes body;
  std::chrono::milliseconds delay{0};

  static HttpAnswer Ok(std::string_view body);
  static HttpAnswer Ok(Platform::Bytes body);
  static HttpAnswer Status(int status, std::string_view body = {});
  static HttpAnswer Redirect(int status, std::string location);
  static HttpAnswer Never();
  static HttpAnswer Close();
};

// One request head as received.
struct HttpRequestRecord {
  std::string requestLine;               // "GET /path HTTP/1.1" (absolute form through a proxy)
  std::vector<std::string> headerLines;  // "Name: value", in order, without line ends

  // The value of the first header of that name (compared without regard to ASCII case).
  std::optional<std::string> Header(std::string_view name) const;
};

class LoopbackHttpServer {
 public:
  // Binds 127.0.0.1 on a port the system picks and starts serving. Raises std::system_error when
  // the socket cannot be set up.
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path = "/") const;
  // "127.0.0.1:<port>", for a proxy setting.
  std::string Authority() const;

  // Adds an answer to the script. A request that finds the script empty gets 500.
  void Enqueue(HttpAnswer answer);
  // The requests received so far, in order.
  std::vector<HttpRequestRecord> Requests() const;
  // Stops serving, closes every connection and joins the thread. Idempotent.
  void Stop();

 private:
  void Serve();
  // Reads one request head; false when the connection closed first or the server is stopping.
  bool ReadHead(int connection, std::string& head);
  // Waits on the stop signal; true when it came within `wait` (negative: no limit).
  bool StopRequested(std::chrono::milliseconds wait);

  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::deque<HttpAnswer> script_;
  std::vector<HttpRequestRecord> requests_;
  std::vector<int> held_;  // connections kept silent (NeverAnswer); only the serving thread uses it
  std::thread thread_;
};

}  // namespace TestSupport
