#include "platform/RandomSource.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Exception.h"

namespace Platform {

namespace {

class SystemRandom final : public RandomSource {
 public:
  void Fill(MutableByteSpan bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // Without flags getrandom blocks only until the kernel's pool is first seeded, and requests
      // of up to 256 bytes are never cut short; larger ones may be, so loop.
      ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw SystemException(std::string("Cannot obtain random bytes from the system: ") + std::strerror(errno));
      }
      done += static_cast<size_t>(got);
    }
  }
};

struct Installed {
  std::mutex mutex;
  std::shared_ptr<RandomSource> source;
  std::atomic<bool> any{false};
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed: ids may be made during exit
  return *installed;
}

}  // namespace

RandomSource& RandomSource::System() {
  static SystemRandom* system = new SystemRandom();
  return *system;
}

std::shared_ptr<RandomSource> RandomSource::Install(std::shared_ptr<RandomSource> source) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  installed.any.store(source != nullptr, std::memory_order_release);
  return std::exchange(installed.source, std::move(source));
}

void FillRandomBytes(MutableByteSpan bytes) {
  Installed& installed = GetInstalled();
  if (!installed.any.load(std::memory_order_acquire)) {
    RandomSource::System().Fill(bytes);
    return;
  }
  std::shared_ptr<RandomSource> source;
  {
    std::lock_guard lock(installed.mutex);
    source = installed.source;
  }
  (source ? *source : RandomSource::System()).Fill(bytes);
}

}  // namespace Platform
