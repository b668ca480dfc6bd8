// The update check's version comparison on arbitrary site answers: an answer (true or false) or one
// of the not-a-version failures (ArgumentException and its out-of-range kind, FormatException,
// OverflowException), nothing else. An answer that compares must compare the same way against
// itself (never newer) and agree with the reverse comparison.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/MyUpdate.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string site(reinterpret_cast<const char*>(data), size);
  bool newer = false;
  try {
    newer = Quillon::MyUpdate::FoundNewVersion(site, "1.0.0.0");
  } catch (const Platform::ArgumentException&) {
    return 0;
  } catch (const Platform::FormatException&) {
    return 0;
  } catch (const Platform::OverflowException&) {
    return 0;
  } catch (...) {
    std::abort();
  }
  try {
    if (Quillon::MyUpdate::FoundNewVersion(site, site)) std::abort();
    if (newer && Quillon::MyUpdate::FoundNewVersion("1.0.0.0", site)) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
