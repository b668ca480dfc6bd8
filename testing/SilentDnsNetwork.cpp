#include "testing/SilentDnsNetwork.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/TemporaryFile.h"

namespace TestSupport::SilentDnsNetwork {

std::string WriteResolvConf() {
  const std::string path = Platform::TemporaryFile::Create();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // path is returned and mounted.
  std::ofstream(path) << "nameserver 127.0.0.1\noptions timeout:" << ResolverTimeoutSeconds << " attempts:1\n";
  return path;
}

int Enter(const char* resolvConf, const char** failedStep) {
  // The errno is saved before close and put back afterwards, so the caller sees the error of the
  // step that failed.
  auto fail = [failedStep](const char* step, int socket = -1) {
    const int error = errno;
    if (socket >= 0) ::close(socket);
    *failedStep = step;
    errno = error;
    return -1;
  };
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return fail("unshare");
  // Mounts made from here on stay in this namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("mount --make-rprivate /");
  if (::mount(resolvConf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return fail("mount /etc/resolv.conf");
  const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (dns < 0) return fail("socket");
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  // The flags are read first and IFF_UP is added to them, so the interface's other flags stay as
  // they were.
  if (::ioctl(dns, SIOCGIFFLAGS, &loopback) != 0) return fail("read the flags of lo", dns);
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
  if (::ioctl(dns, SIOCSIFFLAGS, &loopback) != 0) return fail("bring lo up", dns);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(dns, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail("bind 127.0.0.1:53", dns);
  }
  // On success the socket stays open and belongs to the caller; queries wait in it until they are
  // read.
  return dns;
}

}  // namespace TestSupport::SilentDnsNetwork
