/*
 * Serves scripted HTTP answers on loopback from one thread, one connection at a time. Serve polls
 * the listener together with the read end of a wake pipe, reads the request head up to the blank
 * line, records it, takes the next scripted answer under mutex_, and then writes a response, holds
 * the connection open, or closes it. Stop writes one byte to the pipe. The byte is never read, and
 * the polls in Serve, ReadHead and StopRequested all watch that pipe, so a wait at any stage ends
 * and stays ended. The script and the request list are the only state shared with the test thread.
 */
#include "testing/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace TestSupport {

namespace {

// The size check runs after each append, so the head may grow past this limit by up to one
// 4096-byte read before ReadHead gives up.
constexpr std::size_t kMaxHead = 64 * 1024;

[[noreturn]] void ThrowSystemError(const char* what) { throw std::system_error(errno, std::system_category(), what); }

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, by adding 32. Every other byte, including non-ASCII, must match
    // exactly.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

void SendAll(int connection, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE. A partial send
    // moves the view forward and the loop sends the rest.
    ssize_t sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client went away; nothing to report
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Any status not listed gets the phrase "Scripted"; for example 418 produces the status line
// "HTTP/1.1 418 Scripted".
std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Scripted";
  }
}

}  // namespace

HttpAnswer HttpAnswer::Ok(std::string_view body) { return Ok(Platform::Bytes(body.begin(), body.end())); }

HttpAnswer HttpAnswer::Ok(Platform::Bytes body) {
  HttpAnswer answer;
  answer.body = std::move(body);
  return answer;
}

HttpAnswer HttpAnswer::Status(int status, std::string_view body) {
  // Built through Ok so that the body is kept; only the status is replaced.
  HttpAnswer answer = Ok(body);
  answer.status = status;
  return answer;
}

HttpAnswer HttpAnswer::Redirect(int status, std::string location) {
  // The body is empty. Location is the only extra header, and the serving loop adds Content-Length
  // and Connection after it.
  HttpAnswer answer = Status(status);
  answer.headers.emplace_back("Location", std::move(location));
  return answer;
}

HttpAnswer HttpAnswer::Never() {
  HttpAnswer answer;
  answer.action = Action::NeverAnswer;
  return answer;
}

HttpAnswer HttpAnswer::Close() {
  HttpAnswer answer;
  answer.action = Action::CloseAtOnce;
  return answer;
}

std::optional<std::string> HttpRequestRecord::Header(std::string_view name) const {
  for (const std::string& line : headerLines) {
    std::size_t colon = line.find(':');
    // Lines without a colon are skipped and the first matching name wins.
    if (colon == std::string::npos || !EqualsAsciiIgnoreCase(std::string_view(line).substr(0, colon), name)) continue;
    std::size_t start = line.find_first_not_of(" \t", colon + 1);
    // Only leading spaces and tabs are trimmed. A header with nothing after the colon yields an
    // empty string, not nullopt.
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return std::nullopt;
}

LoopbackHttpServer::LoopbackHttpServer() {
  int wake[2];
  // On each failure path below, the descriptors opened so far are closed and errno is restored
  // afterwards, because close may change it and std::system_error must report the original error.
  if (::pipe2(wake, O_CLOEXEC) != 0) ThrowSystemError("pipe2");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    int error = errno;
    ::close(wakeRead_);
    ::close(wakeWrite_);
    errno = error;
    ThrowSystemError("socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back once listen has
  // succeeded.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    int error = errno;
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    errno = error;
    ThrowSystemError("bind");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last because Serve reads listener_, wakeRead_ and the other members set
  // above.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Stop joins the thread before the descriptors are closed, so the serving thread never polls a
  // closed descriptor.
  Stop();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string LoopbackHttpServer::Url(std::string_view path) const { return "http://" + Authority() + std::string(path); }

std::string LoopbackHttpServer::Authority() const { return "127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::Enqueue(HttpAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

std::vector<HttpRequestRecord> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::Stop() {
  // A second Stop finds the thread already joined and returns without writing.
  if (!thread_.joinable()) return;
  const char byte = 1;
  while (::write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

bool LoopbackHttpServer::StopRequested(std::chrono::milliseconds wait) {
  pollfd wake{wakeRead_, POLLIN, 0};
  int result;
  // A negative wait reaches poll as a negative timeout, which means no limit. A poll error other
  // than EINTR counts as no stop.
  while ((result = ::poll(&wake, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {
  }
  return result > 0;
}

bool LoopbackHttpServer::ReadHead(int connection, std::string& head) {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A stop takes precedence even when request data is also ready.
    if (fds[1].revents != 0) return false;
    ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 means the peer closed before the head was complete.
    if (count <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(count));
    std::size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Bytes after the blank line, such as a request body, are dropped; answers never depend on
      // them.
      head.resize(end);
      return true;
    }
    if (head.size() > kMaxHead) return false;
  }
}

void LoopbackHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    // Wake-ups without POLLIN on the listener, such as error flags, are skipped, and a failed
    // accept simply loops back to poll.
    if ((fds[0].revents & POLLIN) == 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;

    std::string head;
    if (!ReadHead(connection, head)) {
      ::close(connection);
      continue;  // a stop is seen by the next poll
    }
    HttpRequestRecord record;
    // Example: "GET / HTTP/1.1\r\nHost: x" gives requestLine "GET / HTTP/1.1" and headerLines
    // {"Host: x"}. A head with no CRLF gives a request line and no headers.
    std::size_t lineEnd = head.find("\r\n");
    record.requestLine = head.substr(0, lineEnd);
    while (lineEnd != std::string::npos) {
      std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      record.headerLines.push_back(head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start));
    }
    // This 500 answer is sent whenever the script is empty when a request arrives.
    HttpAnswer answer = HttpAnswer::Status(500, "no scripted answer");
    {
      std::lock_guard lock(mutex_);
      // The record is stored before the answer is chosen, so held and closed requests also appear
      // in Requests().
      requests_.push_back(std::move(record));
      if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
      }
    }

    if (answer.action == HttpAnswer::Action::NeverAnswer) {
      // The connection is not closed here; it stays open until Serve exits.
      held_.push_back(connection);
      continue;
    }
    // A positive delay is a wait on the wake pipe. If a stop arrives during the delay, nothing is
    // sent and the connection is only closed. CloseAtOnce skips this block and goes straight to
    // the close.
    if (answer.action == HttpAnswer::Action::Answer && !(answer.delay.count() > 0 && StopRequested(answer.delay))) {
      std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
      for (const auto& [name, value] : answer.headers) text += name + ": " + value + "\r\n";
      // Content-Length is taken from the actual body and is written after any scripted headers.
      text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
      text.append(answer.body.begin(), answer.body.end());
      SendAll(connection, text);
      ::shutdown(connection, SHUT_WR);
    }
    ::close(connection);
  }
  // Held connections are closed only once the loop has exited.
  for (int connection : held_) ::close(connection);
  held_.clear();
}

}  // namespace TestSupport
