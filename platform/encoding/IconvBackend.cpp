/*
 * Lets code pages that iconv knows decode to UTF-8 and encode from UTF-8 behind the Backend
 * interface. MakeIconvBackend opens both directions once as a probe and returns null if either
 * fails. The backend then keeps only the name and opens new descriptors for every decoder or
 * encoder core it hands out. Each core calls iconv in a loop over a 4096-byte stack buffer and
 * passes the output to the sink after every call. It turns each place where iconv stopped into an
 * invalid-byte report or a fallback call, and on flush it writes any closing shift bytes and
 * resets the descriptor.
 */
#include "platform/encoding/IconvBackend.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/Exception.h"

namespace Platform::EncodingInternal {

namespace {

// Owns one iconv descriptor. Copying is deleted so the descriptor is closed exactly once.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle() {
    if (Valid()) iconv_close(handle_);
  }
  // iconv_open reports failure as (iconv_t)-1, so that value marks a handle that must be neither
  // used nor closed.
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }
  // iconv with null input and output returns the descriptor to its initial shift state without
  // writing anything.
  void ResetState() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t handle_;
};

// The name has already passed the probe in MakeIconvBackend, so a failure here is reported as
// OutOfMemoryException rather than as an unknown page.
std::unique_ptr<IconvHandle> Open(const char* to, const char* from) {
  auto handle = std::make_unique<IconvHandle>(to, from);
  if (!handle->Valid()) throw OutOfMemoryException();
  return handle;
}

class IconvDecoderCore final : public DecoderCore {
 public:
  explicit IconvDecoderCore(std::string name) : name_(std::move(name)), handle_(Open("UTF-8", name_.c_str())) {}

  void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) override {
    std::vector<uint8_t> joined;
    // The number of carried-over bytes at the front of the joined input. Offsets are reported
    // relative to this call's bytes, so an invalid byte among the held ones gets a negative
    // offset. For example, with 1 held byte, joined index 0 is reported as -1.
    const auto held = static_cast<std::ptrdiff_t>(pending_.size());
    // Bytes of an incomplete sequence kept from the last call go in front of the new input, so
    // iconv sees the whole sequence.
    if (!pending_.empty()) {
      joined = std::move(pending_);
      pending_.clear();
      joined.insert(joined.end(), bytes.begin(), bytes.end());
      bytes = ByteSpan(joined);
    }
    // iconv's interface takes a non-const char**, so the const is cast away.
    auto* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    char* in = begin;
    size_t inLeft = bytes.size();
    char out[4096];
    while (inLeft > 0) {
      char* outPtr = out;
      size_t outLeft = sizeof out;
      size_t result = iconv(handle_->Get(), &in, &inLeft, &outPtr, &outLeft);
      // errno is saved at once because sink.Append may change it before it is tested.
      int error = errno;
      // Output is handed on after every call, failing or not, because iconv converts as far as it
      // can before it stops.
      sink.Append(out, static_cast<size_t>(outPtr - out));
      // Any result other than -1 means all the input was consumed.
      if (result != static_cast<size_t>(-1)) break;
      // E2BIG only means the buffer filled up. It has just been emptied, so the loop calls again.
      if (error == E2BIG) continue;
      if (error == EINVAL) {  // incomplete sequence at the end
        if (flush) {
          // At flush, the unfinished tail reaches the sink once, as one invalid sequence.
          sink.Invalid(ByteSpan(reinterpret_cast<uint8_t*>(in), inLeft), (in - begin) - held);
        } else {
          // Without flush, the tail waits and is retried together with the next call's bytes.
          pending_.assign(in, in + inLeft);
        }
        break;
      }
      // EILSEQ (or anything else): one invalid byte.
      sink.Invalid(ByteSpan(reinterpret_cast<uint8_t*>(in), 1), (in - begin) - held);
      // Skipping exactly one byte lets iconv try again at the following byte.
      ++in;
      --inLeft;
    }
    // A null-input call writes any bytes needed to end a shift state. The reset then prepares the
    // descriptor for the next text.
    if (flush) {
      char* outPtr = out;
      size_t outLeft = sizeof out;
      iconv(handle_->Get(), nullptr, nullptr, &outPtr, &outLeft);
      sink.Append(out, static_cast<size_t>(outPtr - out));
      handle_->ResetState();
    }
  }
  // Drops the held bytes as well as the shift state, so the next Decode starts clean.
  void Reset() override {
    pending_.clear();
    handle_->ResetState();
  }
  // The glibc pages served here keep no shift state, so a fresh handle plus the held bytes is
  // an exact copy.
  std::unique_ptr<DecoderCore> Clone() const override {
    auto copy = std::make_unique<IconvDecoderCore>(name_);
    copy->pending_ = pending_;
    return copy;
  }

 private:
  std::string name_;
  std::unique_ptr<IconvHandle> handle_;
  std::vector<uint8_t> pending_;
};

class IconvEncoderCore final : public EncoderCore {
 public:
  // Opens the reverse direction: UTF-8 in, the page's bytes out.
  explicit IconvEncoderCore(std::string name) : name_(std::move(name)), handle_(Open(name_.c_str(), "UTF-8")) {}

  void Encode(std::string_view text, bool flush, EncodeSink& sink) override {
    auto* begin = const_cast<char*>(text.data());
    char* in = begin;
    char* counted = begin;  // UTF-16 index known up to here
    size_t index = 0;
    size_t inLeft = text.size();
    char out[4096];
    while (inLeft > 0) {
      char* outPtr = out;
      size_t outLeft = sizeof out;
      size_t result = iconv(handle_->Get(), &in, &inLeft, &outPtr, &outLeft);
      int error = errno;
      sink.Append(reinterpret_cast<uint8_t*>(out), static_cast<size_t>(outPtr - out));
      if (result != static_cast<size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ: a character the page lacks or invalid UTF-8; EINVAL: an incomplete final sequence.
      index += Utf16LengthOfValidUtf8(counted, static_cast<size_t>(in - counted));
      auto* p = reinterpret_cast<const uint8_t*>(in);
      Utf8Step step = NextUtf8(p, p + inLeft);
      // An invalid UTF-8 sequence reaches the fallback as U+FFFD.
      char32_t character = step.valid ? step.codePoint : kReplacementCharacter;
      EncodeReplacement(sink.Fallback(character, index), sink);
      in += step.length;
      inLeft -= step.length;
      // A valid character advances the index by its UTF-16 length (2 for a supplementary
      // character). An invalid sequence counts as one unit.
      index += step.valid ? Utf16Length(character) : 1;
      // Moves the counting start past the replaced character, so it is not counted twice.
      counted = in;
    }
    if (flush) {
      char* outPtr = out;
      size_t outLeft = sizeof out;
      iconv(handle_->Get(), nullptr, nullptr, &outPtr, &outLeft);
      sink.Append(reinterpret_cast<uint8_t*>(out), static_cast<size_t>(outPtr - out));
      handle_->ResetState();
    }
  }
  void Reset() override { handle_->ResetState(); }
  // The encoder holds no bytes between calls, so a new core with a fresh handle is all a copy
  // needs.
  std::unique_ptr<EncoderCore> Clone() const override { return std::make_unique<IconvEncoderCore>(name_); }

 private:
  // Converts the fallback's UTF-8 replacement one character at a time. A character the page cannot
  // take throws a recursive-fallback error instead of calling the fallback again.
  void EncodeReplacement(const std::string& replacement, EncodeSink& sink) {
    auto* p = reinterpret_cast<const uint8_t*>(replacement.data());
    auto* end = p + replacement.size();
    while (p < end) {
      Utf8Step step = NextUtf8(p, end);
      char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
      size_t inLeft = step.length;
      char out[32];
      char* outPtr = out;
      size_t outLeft = sizeof out;
      if (iconv(handle_->Get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        ThrowRecursiveFallback(step.codePoint);
      }
      sink.Append(reinterpret_cast<uint8_t*>(out), static_cast<size_t>(outPtr - out));
      p += step.length;
    }
  }

  std::string name_;
  std::unique_ptr<IconvHandle> handle_;
};

// Holds only the iconv name and the per-character byte maximum. Each NewDecoder or NewEncoder
// opens its own descriptor.
class IconvBackend final : public Backend {
 public:
  IconvBackend(std::string name, int maxBytesPerChar) : name_(std::move(name)), maxBytesPerChar_(maxBytesPerChar) {}
  std::unique_ptr<DecoderCore> NewDecoder() const override { return std::make_unique<IconvDecoderCore>(name_); }
  std::unique_ptr<EncoderCore> NewEncoder() const override { return std::make_unique<IconvEncoderCore>(name_); }
  bool IsSingleByte() const noexcept override { return false; }
  // One extra character's worth is added. For example, 10 characters on a page of up to 2 bytes
  // per character give 22.
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return (charCount + 1) * maxBytesPerChar_; }
  int64_t MaxCharCount(int64_t byteCount) const noexcept override { return byteCount + 1; }

 private:
  std::string name_;
  int maxBytesPerChar_;
};

}  // namespace

// Both directions must open, or no backend is made. The probe handles close when this function
// returns.
std::shared_ptr<const Backend> MakeIconvBackend(const std::string& iconvName, int maxBytesPerChar) {
  IconvHandle probeTo("UTF-8", iconvName.c_str());
  IconvHandle probeFrom(iconvName.c_str(), "UTF-8");
  if (!probeTo.Valid() || !probeFrom.Valid()) return nullptr;
  return std::make_shared<IconvBackend>(iconvName, maxBytesPerChar);
}

}  // namespace Platform::EncodingInternal
