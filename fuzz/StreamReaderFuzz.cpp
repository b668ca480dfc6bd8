// StreamReader over arbitrary bytes: the first byte picks the buffer size (1 to 64 bytes) and
// whether byte-order marks are detected. Lines, code points and the whole text agree, hold valid
// UTF-8 and lines hold no line ends; nothing raises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Bytes.h"
#include "platform/MemoryStream.h"
#include "platform/StreamReader.h"
#include "platform/Text.h"

namespace {

std::unique_ptr<Platform::StreamReader> Open(const Platform::Bytes& bytes, int32_t bufferSize, bool detect) {
  auto stream = std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes));
  return std::make_unique<Platform::StreamReader>(stream, nullptr, detect, bufferSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t bufferSize = 1 + (data[0] & 0x3F);
  const bool detect = (data[0] & 0x40) == 0;
  const Platform::Bytes bytes(data + 1, data + size);

  const std::string whole = Open(bytes, bufferSize, detect)->ReadToEnd();
  if (!Platform::IsValidUtf8(whole)) std::abort();

  std::string fromCodePoints;
  auto reader = Open(bytes, bufferSize, detect);
  for (int32_t c = reader->Read(); c >= 0; c = reader->Read()) Platform::AppendUtf8(fromCodePoints, static_cast<char32_t>(c));
  if (fromCodePoints != whole) std::abort();

  std::string joined;
  auto lines = Open(bytes, bufferSize, detect);
  while (auto line = lines->ReadLine()) {
    if (!Platform::IsValidUtf8(*line) || line->find_first_of("\r\n") != std::string::npos) std::abort();
    joined += *line;
  }
  std::string withoutEnds;
  for (char c : whole) {
    if (c != '\r' && c != '\n') withoutEnds += c;
  }
  if (joined != withoutEnds) std::abort();
  return 0;
}
