// SilentDnsNetwork: a network of the calling process's own in which every DNS query goes
// unanswered, to see what a request (or a program's start) does when the resolver never replies.
//
// Enter moves the process into a private network and mount namespace, brings the loopback
// interface up, bind-mounts a resolv.conf naming 127.0.0.1 (one attempt, 30 s: the system
// resolver's longest wait) over /etc/resolv.conf, and binds a UDP socket on 127.0.0.1:53 that takes
// the queries and never replies. It needs root (CAP_SYS_ADMIN); elsewhere it fails and the caller
// skips. Enter makes system calls only, so a child may call it between fork and exec; the
// resolv.conf it mounts is written beforehand by WriteResolvConf.
//
// Example (in a child process):
//   const std::string conf = TestSupport::SilentDnsNetwork::WriteResolvConf();
//   const char* step = nullptr;
//   int dns = TestSupport::SilentDnsNetwork::Enter(conf.c_str(), &step);  // -1: errno and step tell why
//   // ... look a name up; recv(dns, ...) sees the query.
#pragma once

#include <string>

namespace TestSupport::SilentDnsNetwork {

// The longest the system resolver waits for an answer in that network.
inline constexpr int ResolverTimeoutSeconds = 30;

// Writes the resolv.conf text into a new temporary file (Platform::TemporaryFile) and returns its
// path; the caller deletes it (a mounted copy stays in place until the namespace ends).
std::string WriteResolvConf();

// Enter: the socket on 127.0.0.1:53, or -1 with errno set and *failedStep naming the step that
// failed ("unshare", "mount /etc/resolv.conf", ...). The socket stays open across exec, so a
// program started from the process sends its queries into it rather than to a closed port.
int Enter(const char* resolvConf, const char** failedStep);

}  // namespace TestSupport::SilentDnsNetwork
