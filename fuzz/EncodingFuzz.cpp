// Decoder fuzz target: the first byte picks a provided code page, the second seeds the split
// points, the rest is decoded whole and in pieces. Nothing may crash, and the pieces must decode as
// the whole (split sequences join, an incomplete tail reaches the fallback once at flush).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Decoder.h"
#include "platform/Encoding.h"
#include "platform/encoding/CodePageTable.h"

namespace {

const std::vector<int>& ProvidedPages() {
  static const auto* pages = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    auto* list = new std::vector<int>();
    for (const auto& page : Platform::EncodingInternal::AllCodePages()) {
      if (page.kind != Platform::EncodingInternal::BackendKind::NotProvided) list->push_back(page.codePage);
    }
    return list;
  }();
  return *pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto& pages = ProvidedPages();
  auto encoding = Platform::Encoding::TryGetEncoding(pages[data[0] % pages.size()]);
  if (!encoding) return 0;
  uint32_t state = data[1] * 2654435761u + 1;
  Platform::ByteSpan input(data + 2, size - 2);

  const std::string whole = encoding->GetString(input);
  if (encoding->GetCharCount(input) > whole.size()) std::abort();  // UTF-16 units never exceed UTF-8 bytes

  auto decoder = encoding->GetDecoder();
  std::string pieces;
  size_t start = 0;
  while (start < input.size()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    size_t length = state % 8;
    if (length > input.size() - start) length = input.size() - start;
    decoder->GetChars(input.subspan(start, length), false, pieces);
    start += length;
  }
  decoder->GetChars({}, true, pieces);
  if (pieces != whole) std::abort();

  // The text encodes without failing and its count agrees.
  if (encoding->GetByteCount(whole) != encoding->GetBytes(whole).size()) std::abort();
  return 0;
}
