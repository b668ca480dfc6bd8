/*
 * Wraps a backend's decoding core and a fallback into a decoder that accepts bytes in pieces.
 * GetChars drives the core with a sink that writes into the caller's string. GetCharCount runs a
 * throwaway clone, so counting never moves the stream's state, and Reset drops whatever the core
 * holds.
 */
#include "platform/Decoder.h"

#include "platform/encoding/EncodingBackend.h"

namespace Platform {

Decoder::Decoder(std::shared_ptr<const EncodingInternal::Backend> backend,
                 std::unique_ptr<EncodingInternal::DecoderCore> core, std::shared_ptr<const DecoderFallback> fallback)
    : backend_(std::move(backend)), core_(std::move(core)), fallback_(std::move(fallback)) {}

Decoder::~Decoder() = default;

void Decoder::GetChars(ByteSpan bytes, bool flush, std::string& output) {
  // Remembered so that a throw from the fallback can cut output back to its length on entry; the
  // core is reset too, which drops bytes held from the failed call.
  const size_t mark = output.size();
  EncodingInternal::DecodeSink sink(*fallback_, &output);
  try {
    core_->Decode(bytes, flush, sink);
  } catch (...) {
    output.resize(mark);
    core_->Reset();
    throw;
  }
}

std::string Decoder::GetChars(ByteSpan bytes, bool flush) {
  std::string text;
  GetChars(bytes, flush, text);
  return text;
}

size_t Decoder::GetCharCount(ByteSpan bytes, bool flush) const {
  // The clone carries the held bytes, so the count includes them while core_ stays untouched; the
  // null output makes the sink count only.
  auto copy = core_->Clone();
  EncodingInternal::DecodeSink sink(*fallback_, nullptr);
  copy->Decode(bytes, flush, sink);
  return sink.Utf16Count();
}

void Decoder::Reset() { core_->Reset(); }

}  // namespace Platform
