/*
 * Adapts ICU converters to the Backend interface. Decoding runs the bytes through ucnv_toUnicode
 * and turns the resulting UTF-16 into UTF-8. Encoding turns UTF-8 into UTF-16 chunks and runs them
 * through ucnv_fromUnicode. MakeIcuBackend opens both named converters once, to check that they
 * exist and to read the encoder's largest character size, and the backend then opens a new
 * converter for each core. Because the converters stop on bad input, each loop gets an error at
 * every invalid or unmappable sequence, hands it to the sink with its position, and resumes. Any
 * other ICU error resets the converter and throws InvalidOperationException.
 */
#include "platform/Format.h"
#include "platform/encoding/IcuBackend.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform::EncodingInternal {

namespace {

// Lets unique_ptr close the converter with ucnv_close.
struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// Returns null if the open or the setup fails. With fallback mappings off and stop callbacks, ICU
// returns an error at each bad sequence instead of substituting a character.
ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setFallback(converter.get(), false);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// A clone that fails is reported as OutOfMemoryException.
ConverterPtr CloneConverter(const UConverter* converter) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr copy(ucnv_clone(converter, &status));
  if (U_FAILURE(status)) throw OutOfMemoryException();
  return copy;
}

// The errors that mean bad or unmappable input, as opposed to ICU failures that end the
// conversion.
bool IsConversionError(UErrorCode error) {
  return error == U_ILLEGAL_CHAR_FOUND || error == U_INVALID_CHAR_FOUND || error == U_TRUNCATED_CHAR_FOUND ||
         error == U_ILLEGAL_ESCAPE_SEQUENCE || error == U_UNSUPPORTED_ESCAPE_SEQUENCE;
}

[[noreturn]] void ThrowIcuFailure(UErrorCode error) {
  throw InvalidOperationException(Format(Wordings::EncodingConverterFailed, u_errorName(error)));
}

class IcuDecoderCore final : public DecoderCore {
 public:
  explicit IcuDecoderCore(ConverterPtr converter) : converter_(std::move(converter)) {}

  void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) override {
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    const char* source = begin;
    const char* sourceEnd = begin + bytes.size();
    UChar units[2048];
    // Counts error rounds that made no progress, for the guard below.
    int stalled = 0;
    for (;;) {
      UChar* target = units;
      const char* before = source;
      UErrorCode error = U_ZERO_ERROR;
      // Passing flush makes ICU report a truncated final sequence as an error instead of keeping
      // it for a later call.
      ucnv_toUnicode(converter_.get(), &target, units + std::size(units), &source, sourceEnd, nullptr, flush, &error);
      Emit(units, static_cast<size_t>(target - units), sink);
      // Only the 2048-unit output buffer was full. It has just been emitted, so the loop converts
      // again.
      if (error == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_SUCCESS(error)) break;
      if (!IsConversionError(error)) {
        // The reset clears any partial sequence before the exception leaves, so the core can be
        // used again.
        ucnv_resetToUnicode(converter_.get());
        ThrowIcuFailure(error);
      }
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode status = U_ZERO_ERROR;
      // Fetches the bytes ICU just rejected. If that fails they are reported as empty.
      ucnv_getInvalidChars(converter_.get(), invalid, &length, &status);
      if (U_FAILURE(status)) length = 0;
      // A high surrogate still waiting for its partner is closed first, so output stays in input
      // order.
      EndPendingSurrogate(sink);
      // source already points past the rejected bytes, so subtracting their length gives their
      // start. For example, source at 5 with 2 bytes gives offset 3; a negative offset means bytes
      // held from an earlier call.
      sink.Invalid(ByteSpan(reinterpret_cast<const uint8_t*>(invalid), static_cast<size_t>(length)),
                   (source - begin) - length);
      // Guard against a converter that reports an error without consuming anything.
      if (source == before && target == units && length == 0 && ++stalled > 2) {
        // On the third round without progress, the converter is reset and decoding stops.
        ucnv_resetToUnicode(converter_.get());
        break;
      }
    }
    // A high surrogate left at the end of the text becomes U+FFFD.
    if (flush) EndPendingSurrogate(sink);
  }
  void Reset() override {
    ucnv_resetToUnicode(converter_.get());
    pendingHigh_ = 0;
  }
  std::unique_ptr<DecoderCore> Clone() const override {
    auto copy = std::make_unique<IcuDecoderCore>(CloneConverter(converter_.get()));
    copy->pendingHigh_ = pendingHigh_;
    return copy;
  }

 private:
  // Converts ICU's UTF-16 output to UTF-8, keeping a high surrogate whose partner comes later.
  void Emit(const UChar* units, size_t n, DecodeSink& sink) {
    // Counting needs only the number of UTF-16 units, so surrogate pairing is skipped.
    if (sink.Counting()) {
      sink.AddUtf16Count(n);
      return;
    }
    std::string& out = *sink.Output();
    for (size_t i = 0; i < n; ++i) {
      char32_t u = units[i];
      if (pendingHigh_ != 0) {
        if (U16_IS_TRAIL(u)) {
          AppendUtf8(out, U16_GET_SUPPLEMENTARY(pendingHigh_, u));
          pendingHigh_ = 0;
          continue;
        }
        // A high surrogate not followed by a low one becomes U+FFFD, and the current unit is then
        // handled normally.
        AppendUtf8(out, kReplacementCharacter);
        pendingHigh_ = 0;
      }
      if (U16_IS_LEAD(u)) {
        pendingHigh_ = static_cast<char16_t>(u);
      } else {
        // A low surrogate without a high one before it becomes U+FFFD.
        AppendUtf8(out, U16_IS_TRAIL(u) ? kReplacementCharacter : u);
      }
    }
  }
  void EndPendingSurrogate(DecodeSink& sink) {
    if (pendingHigh_ != 0 && !sink.Counting()) AppendUtf8(*sink.Output(), kReplacementCharacter);
    pendingHigh_ = 0;
  }

  ConverterPtr converter_;
  // Kept across Emit and Decode calls because a pair can straddle ICU's output buffer or two
  // inputs.
  char16_t pendingHigh_ = 0;
};

class IcuEncoderCore final : public EncoderCore {
 public:
  explicit IcuEncoderCore(ConverterPtr converter) : converter_(std::move(converter)) {}

  // Converts in chunks of up to 2048 UTF-16 units. base carries each chunk's starting index, so
  // the fallback indexes refer to the whole text.
  void Encode(std::string_view text, bool flush, EncodeSink& sink) override {
    auto* p = reinterpret_cast<const uint8_t*>(text.data());
    auto* end = p + text.size();
    size_t base = 0;  // UTF-16 index of the chunk's start
    UChar chunk[2048];
    while (p < end) {
      size_t used = 0;
      // A chunk stops with fewer than two free slots, so a surrogate pair always fits.
      while (p < end && used + 2 <= std::size(chunk)) {
        if (*p < 0x80) {
          chunk[used++] = *p++;
          continue;
        }
        Utf8Step step = NextUtf8(p, end);
        if (step.valid) {
          U16_APPEND_UNSAFE(chunk, used, step.codePoint);
        } else {
          chunk[used++] = 0xDC00;  // a lone surrogate: ICU reports it, we report U+FFFD
        }
        p += step.length;
      }
      // Chunks are converted without flush, so state and pending input carry over between chunks.
      Convert(chunk, used, base, false, sink);
      base += used;
    }
    // An empty flushing call lets ICU write its closing bytes, such as an escape back to the
    // initial state, and report any unfinished input.
    if (flush) Convert(nullptr, 0, base, true, sink);
  }
  void Reset() override { ucnv_resetFromUnicode(converter_.get()); }
  std::unique_ptr<EncoderCore> Clone() const override {
    return std::make_unique<IcuEncoderCore>(CloneConverter(converter_.get()));
  }

 private:
  void Convert(const UChar* units, size_t n, size_t base, bool flush, EncodeSink& sink) {
    const UChar* source = units;
    const UChar* sourceEnd = units + n;
    char bytes[4096];
    for (;;) {
      char* target = bytes;
      UErrorCode error = U_ZERO_ERROR;
      ucnv_fromUnicode(converter_.get(), &target, bytes + sizeof bytes, &source, sourceEnd, nullptr, flush, &error);
      sink.Append(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(target - bytes));
      if (error == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_SUCCESS(error)) return;
      // Only unmappable or illegal characters go to the fallback. Any other error resets the
      // converter and throws.
      if (error != U_INVALID_CHAR_FOUND && error != U_ILLEGAL_CHAR_FOUND) {
        ucnv_resetFromUnicode(converter_.get());
        ThrowIcuFailure(error);
      }
      UChar invalid[8];
      int8_t length = 8;
      UErrorCode status = U_ZERO_ERROR;
      ucnv_getInvalidUChars(converter_.get(), invalid, &length, &status);
      char32_t character = kReplacementCharacter;
      // A surrogate pair gives its supplementary code point, and a single non-surrogate unit gives
      // itself. Anything else, including a lone surrogate, reaches the fallback as U+FFFD.
      if (U_SUCCESS(status) && length == 2 && U16_IS_LEAD(invalid[0]) && U16_IS_TRAIL(invalid[1])) {
        character = U16_GET_SUPPLEMENTARY(invalid[0], invalid[1]);
      } else if (U_SUCCESS(status) && length == 1 && !U16_IS_SURROGATE(invalid[0])) {
        character = invalid[0];
      }
      // source is past the rejected units, so their length is subtracted. For example, base 2048,
      // 10 units consumed and a rejected pair give index 2056.
      size_t index = base + static_cast<size_t>(source - units) - static_cast<size_t>(length > 0 ? length : 0);
      EncodeReplacement(sink.Fallback(character, index), sink);
    }
  }

  // Each replacement character is converted on its own without flush. Any failure resets the
  // encoder and throws a recursive-fallback error rather than calling the fallback again.
  void EncodeReplacement(const std::string& replacement, EncodeSink& sink) {
    auto* p = reinterpret_cast<const uint8_t*>(replacement.data());
    auto* end = p + replacement.size();
    while (p < end) {
      Utf8Step step = NextUtf8(p, end);
      UChar units[2];
      size_t n = 0;
      U16_APPEND_UNSAFE(units, n, step.codePoint);
      const UChar* source = units;
      char bytes[64];
      char* target = bytes;
      UErrorCode error = U_ZERO_ERROR;
      ucnv_fromUnicode(converter_.get(), &target, bytes + sizeof bytes, &source, units + n, nullptr, false, &error);
      if (U_FAILURE(error)) {
        ucnv_resetFromUnicode(converter_.get());
        ThrowRecursiveFallback(step.codePoint);
      }
      sink.Append(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(target - bytes));
      p += step.length;
    }
  }

  ConverterPtr converter_;
};

// Keeps the converter names and the encoder's largest character size. Each core gets its own newly
// opened converter.
class IcuBackend final : public Backend {
 public:
  IcuBackend(std::string decoderName, std::string encoderName, int maxCharSize)
      : decoderName_(std::move(decoderName)), encoderName_(std::move(encoderName)), maxCharSize_(maxCharSize) {}

  std::unique_ptr<DecoderCore> NewDecoder() const override {
    ConverterPtr converter = OpenConverter(decoderName_);
    // The names opened once in MakeIcuBackend, so a failure here is reported as
    // OutOfMemoryException.
    if (!converter) throw OutOfMemoryException();
    return std::make_unique<IcuDecoderCore>(std::move(converter));
  }
  std::unique_ptr<EncoderCore> NewEncoder() const override {
    ConverterPtr converter = OpenConverter(encoderName_);
    if (!converter) throw OutOfMemoryException();
    return std::make_unique<IcuEncoderCore>(std::move(converter));
  }
  bool IsSingleByte() const noexcept override { return false; }
  // Room for the escape sequences of stateful converters, as ICU's UCNV_GET_MAX_BYTES_FOR_STRING.
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return (charCount + 10) * maxCharSize_; }
  // For example, 5 bytes give (5 + 1) * 2 = 12 UTF-16 units.
  int64_t MaxCharCount(int64_t byteCount) const noexcept override { return (byteCount + 1) * 2; }

 private:
  std::string decoderName_;
  std::string encoderName_;
  int maxCharSize_;
};

}  // namespace

// Null unless both converters open. The probe converters are closed when this function returns.
std::shared_ptr<const Backend> MakeIcuBackend(const std::string& decoderName, const std::string& encoderName) {
  ConverterPtr decoder = OpenConverter(decoderName);
  ConverterPtr encoder = OpenConverter(encoderName);
  if (!decoder || !encoder) return nullptr;
  // The encoder's largest character size, in bytes, feeds MaxByteCount.
  return std::make_shared<IcuBackend>(decoderName, encoderName, ucnv_getMaxCharSize(encoder.get()));
}

}  // namespace Platform::EncodingInternal
