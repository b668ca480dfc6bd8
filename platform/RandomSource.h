// Cryptographically strong random bytes: getrandom(2) unless a source is installed for the whole
// process (tests install TestSupport::DeterministicRandom). GUIDs, MIME boundaries and generated
// message ids draw from here.
#pragma once

#include <memory>

#include "platform/Bytes.h"

namespace Platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills bytes entirely. Called from any thread.
  virtual void Fill(MutableByteSpan bytes) = 0;

  // The system's source (getrandom(2)); raises SystemException when the kernel refuses.
  static RandomSource& System();
  // Installs source for the whole process (null restores the system source) and returns the one it
  // replaces (null for the system source). Safe from any thread.
  static std::shared_ptr<RandomSource> Install(std::shared_ptr<RandomSource> source);
};

// Fills bytes from the installed source.
void FillRandomBytes(MutableByteSpan bytes);

}  // namespace Platform
