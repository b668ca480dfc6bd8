/*
 * Wraps a backend's encoding core and a fallback into an encoder fed UTF-8 text in pieces. Prepare
 * joins bytes held from the previous call with the new text and, unless flushing, splits off an
 * incomplete UTF-8 tail. GetBytes commits that tail to held_ only after the core succeeds.
 * GetByteCount runs the same preparation on a clone and commits nothing.
 */
#include "platform/Encoder.h"

#include "platform/encoding/EncodingBackend.h"

namespace Platform {

Encoder::Encoder(std::shared_ptr<const EncodingInternal::Backend> backend,
                 std::unique_ptr<EncodingInternal::EncoderCore> core, std::shared_ptr<const EncoderFallback> fallback)
    : backend_(std::move(backend)), core_(std::move(core)), fallback_(std::move(fallback)) {}

Encoder::~Encoder() = default;

std::string_view Encoder::Prepare(std::string_view text, bool flush, std::string& joined, std::string& held) const {
  std::string_view input = text;
  // The returned view then points into joined, so the caller must keep joined alive while using
  // it. For example, held "\xE2\x82" plus text "\xAC" gives one complete three-byte sequence.
  if (!held_.empty()) {
    joined.reserve(held_.size() + text.size());
    joined.append(held_).append(text);
    input = joined;
  }
  if (!flush) {
    size_t tail = EncodingInternal::IncompleteUtf8Tail(input);
    // On flush nothing is held back: an incomplete tail goes to the core and held stays empty,
    // which clears held_ after success.
    held.assign(input.substr(input.size() - tail));
    input.remove_suffix(tail);
  }
  return input;
}

void Encoder::GetBytes(std::string_view text, bool flush, Bytes& output) {
  std::string joined, held;
  std::string_view input = Prepare(text, flush, joined, held);
  const size_t mark = output.size();
  EncodingInternal::EncodeSink sink(*fallback_, &output);
  try {
    core_->Encode(input, flush, sink);
    // Committed only after a successful encode; on failure the output is rolled back, the core is
    // reset and held text is dropped, so the next call starts clean.
    held_ = std::move(held);
  } catch (...) {
    output.resize(mark);
    core_->Reset();
    held_.clear();
    throw;
  }
}

Bytes Encoder::GetBytes(std::string_view text, bool flush) {
  Bytes bytes;
  GetBytes(text, flush, bytes);
  return bytes;
}

size_t Encoder::GetByteCount(std::string_view text, bool flush) const {
  std::string joined, held;
  std::string_view input = Prepare(text, flush, joined, held);
  // The clone keeps core_ untouched, and the null output makes the sink count bytes only.
  auto copy = core_->Clone();
  EncodingInternal::EncodeSink sink(*fallback_, nullptr);
  copy->Encode(input, flush, sink);
  return sink.Count();
}

void Encoder::Reset() {
  core_->Reset();
  held_.clear();
}

}  // namespace Platform
