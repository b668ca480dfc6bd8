/*
 * Decoders and encoders for UTF-8, UTF-16 and UTF-32, handed out as Backend objects by the three
 * factories at the end. Each decoder reads one byte span per call. It reports valid text to the
 * DecodeSink as UTF-8 and each bad sequence as Invalid, with an offset into that call's input that
 * is negative for bytes held over from the call before. A sequence cut off by the end of the input
 * is held in the decoder until the next call, or reported as invalid when flush is set. Encoders
 * send each invalid UTF-8 sequence to the sink's Fallback along with its UTF-16 index, and write
 * the replacement in its place.
 */
#include "platform/encoding/UnicodeBackend.h"

#include <cstring>
#include <vector>

namespace Platform::EncodingInternal {

namespace {

// ---- UTF-8 ---------------------------------------------------------------------------------

class Utf8DecoderCore final : public DecoderCore {
 public:
  // The held sequence is finished first; after that, long valid runs are appended in one call each
  // and bad sequences are reported one at a time. By maximal subparts, E2 82 followed by 41 is one
  // invalid sequence of two bytes, and the 41 then decodes as 'A'.
  void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) override {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    if (pendingLength_ > 0) {
      // Complete the sequence held from the previous call, one byte at a time.
      uint8_t buffer[4];
      std::memcpy(buffer, pending_, pendingLength_);
      size_t length = pendingLength_;
      size_t taken = 0;
      Utf8Step step = NextUtf8(buffer, buffer + length);
      // New bytes are added only until the step stops being incomplete, so no byte past the
      // completed sequence is taken and buffer holds at most four bytes.
      while (step.incomplete && taken < n) {
        buffer[length++] = p[taken++];
        step = NextUtf8(buffer, buffer + length);
      }
      const auto held = static_cast<std::ptrdiff_t>(pendingLength_);
      // Still incomplete means this call's input ran out as well, so the held bytes plus all of
      // this input form one longer prefix.
      if (step.incomplete) {
        if (flush) {
          pendingLength_ = 0;
          sink.Invalid(ByteSpan(buffer, length), -held);
        } else {
          std::memcpy(pending_, buffer, length);
          pendingLength_ = length;
        }
        return;
      }
      pendingLength_ = 0;
      if (step.valid) {
        sink.Append(reinterpret_cast<const char*>(buffer), step.length);
      } else {
        sink.Invalid(ByteSpan(buffer, step.length), -held);
      }
      // step.length includes the held bytes, so subtracting them gives the number of this call's
      // bytes used. An invalid step can end inside the held bytes: held F0 90 followed by 41 gives
      // an invalid step of length 2, so i is 0 and the 41 is read again below.
      i = step.length - static_cast<size_t>(held);
    }
    size_t runStart = i;
    while (i < n) {
      i += ValidUtf8Prefix(p + i, n - i);
      if (i >= n) break;
      Utf8Step step = NextUtf8(p + i, p + n);
      // The valid run before the bad sequence is sent first, so the sink sees text and invalid
      // sequences in input order.
      sink.Append(reinterpret_cast<const char*>(p + runStart), i - runStart);
      // Only a sequence cut off by the end of the input is held, at most three bytes; with flush
      // it is reported as invalid like any other.
      if (step.incomplete && !flush) {
        std::memcpy(pending_, p + i, step.length);
        pendingLength_ = step.length;
        return;
      }
      sink.Invalid(ByteSpan(p + i, step.length), static_cast<std::ptrdiff_t>(i));
      i += step.length;
      runStart = i;
    }
    sink.Append(reinterpret_cast<const char*>(p + runStart), n - runStart);
  }
  void Reset() override { pendingLength_ = 0; }
  std::unique_ptr<DecoderCore> Clone() const override { return std::make_unique<Utf8DecoderCore>(*this); }

 private:
  uint8_t pending_[4] = {};
  size_t pendingLength_ = 0;
};

// Walks UTF-8 text, calling emit(codePoint) for every character and handing invalid sequences to
// the fallback, whose replacement (valid UTF-8 by construction) goes through emit as well.
template <typename Emit>
void ForEachCharacter(std::string_view text, EncodeSink& sink, Emit emit) {
  auto* p = reinterpret_cast<const uint8_t*>(text.data());
  auto* end = p + text.size();
  size_t index = 0;
  while (p < end) {
    Utf8Step step = NextUtf8(p, end);
    if (step.valid) {
      emit(step.codePoint);
      // index counts UTF-16 units. After "é" (one unit) and U+1F600 (two units), a following
      // invalid byte is reported at index 3.
      index += Utf16Length(step.codePoint);
    } else {
      const std::string& replacement = sink.Fallback(kReplacementCharacter, index);
      auto* r = reinterpret_cast<const uint8_t*>(replacement.data());
      auto* rEnd = r + replacement.size();
      while (r < rEnd) {
        Utf8Step inner = NextUtf8(r, rEnd);
        emit(inner.codePoint);
        r += inner.length;
      }
      // Each invalid sequence counts as one unit, whatever its byte length or the length of its
      // replacement.
      ++index;
    }
    p += step.length;
  }
}

class Utf8EncoderCore final : public EncoderCore {
 public:
  // Valid runs are copied straight to the sink, since the output is UTF-8 too. Each invalid
  // sequence is replaced by the fallback's text as returned. flush is unused and nothing is held
  // between calls, so a sequence cut off at the end of text is replaced like any invalid one.
  void Encode(std::string_view text, bool, EncodeSink& sink) override {
    auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    size_t index = 0;  // UTF-16 index of p[i]
    while (i < n) {
      size_t valid = ValidUtf8Prefix(p + i, n - i);
      sink.Append(p + i, valid);
      if (i + valid >= n) break;
      // The index is needed only when a bad sequence follows, so it is advanced after the
      // end-of-text check.
      index += Utf16LengthOfValidUtf8(text.data() + i, valid);
      i += valid;
      Utf8Step step = NextUtf8(p + i, p + n);
      const std::string& replacement = sink.Fallback(kReplacementCharacter, index);
      sink.Append(reinterpret_cast<const uint8_t*>(replacement.data()), replacement.size());
      i += step.length;
      ++index;
    }
  }
  void Reset() override {}
  std::unique_ptr<EncoderCore> Clone() const override { return std::make_unique<Utf8EncoderCore>(); }
};

class Utf8Backend final : public Backend {
 public:
  std::unique_ptr<DecoderCore> NewDecoder() const override { return std::make_unique<Utf8DecoderCore>(); }
  std::unique_ptr<EncoderCore> NewEncoder() const override { return std::make_unique<Utf8EncoderCore>(); }
  bool IsSingleByte() const noexcept override { return false; }
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return (charCount + 1) * 3; }
  int64_t MaxCharCount(int64_t byteCount) const noexcept override { return byteCount + 1; }
};

// ---- UTF-16 and UTF-32 ---------------------------------------------------------------------

// Shared by the UTF-16 and UTF-32 decoders: bytes are read in units of UnitSize; an incomplete unit
// (and, for UTF-16, a high surrogate waiting for its partner) is held for the next call.
template <int UnitSize>
class UnitDecoderCore final : public DecoderCore {
 public:
  explicit UnitDecoderCore(bool bigEndian) : bigEndian_(bigEndian) {}

  // Held bytes are joined in front of the new input so that a unit spanning two calls is read
  // whole. Offsets into the joined bytes are shifted back by held, so held bytes get negative
  // offsets.
  void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) override {
    std::vector<uint8_t> joined;
    const auto held = static_cast<std::ptrdiff_t>(pendingLength_);
    if (pendingLength_ > 0) {
      joined.reserve(pendingLength_ + bytes.size());
      joined.insert(joined.end(), pending_, pending_ + pendingLength_);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
      bytes = ByteSpan(joined);
      pendingLength_ = 0;
    }
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    // emit flushes once used reaches 1024 and writes at most four bytes at a time, so the eight
    // spare bytes always cover the last character.
    char buffer[1024 + 8];
    size_t used = 0;
    auto flushBuffer = [&] {
      sink.Append(buffer, used);
      used = 0;
    };
    auto emit = [&](char32_t c) {
      // When the sink only counts, nothing is encoded; each code point adds one or two UTF-16
      // units.
      if (sink.Counting()) {
        sink.AddUtf16Count(Utf16Length(c));
        return;
      }
      used += EncodeUtf8(c, buffer + used);
      if (used >= 1024) flushBuffer();
    };
    auto invalid = [&](size_t at, size_t length) {
      // Buffered text goes out before the invalid report, which keeps input order.
      flushBuffer();
      sink.Invalid(ByteSpan(p + at, length), static_cast<std::ptrdiff_t>(at) - held);
    };
    size_t i = 0;
    while (i + UnitSize <= n) {
      uint32_t unit = Read(p + i);
      if constexpr (UnitSize == 2) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // Leaving the loop here keeps the high surrogate, and any odd byte after it, for the
          // end-of-call handling below.
          if (i + 4 > n) break;  // the partner may come with the next call
          uint32_t next = Read(p + i + 2);
          if (next >= 0xDC00 && next <= 0xDFFF) {
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            emit(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            i += 4;
          } else {
            // Only the high surrogate is invalid; the unit after it is read again as the start of
            // the next character.
            invalid(i, 2);
            i += 2;
          }
          continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          invalid(i, 2);
          i += 2;
          continue;
        }
      } else {
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) {
          invalid(i, 4);
          i += 4;
          continue;
        }
      }
      emit(unit);
      i += UnitSize;
    }
    flushBuffer();
    // What is left here is either fewer than UnitSize bytes or, for UTF-16, a high surrogate
    // followed by zero or one byte, so at most three bytes, which fit in pending_.
    if (i < n) {
      if (flush) {
        // A lone high surrogate and an odd byte after it are two invalid sequences.
        if (UnitSize == 2 && n - i >= 2) {
          invalid(i, 2);
          i += 2;
        }
        if (i < n) invalid(i, n - i);
      } else {
        std::memcpy(pending_, p + i, n - i);
        pendingLength_ = n - i;
      }
    }
  }
  void Reset() override { pendingLength_ = 0; }
  std::unique_ptr<DecoderCore> Clone() const override { return std::make_unique<UnitDecoderCore>(*this); }

 private:
  // Builds one unit from UnitSize bytes in the configured byte order; for little-endian UTF-16,
  // the bytes 3D D8 read as 0xD83D.
  uint32_t Read(const uint8_t* p) const {
    if constexpr (UnitSize == 2) {
      return bigEndian_ ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
    } else {
      return bigEndian_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                        : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  }

  bool bigEndian_;
  uint8_t pending_[4] = {};
  size_t pendingLength_ = 0;
};

template <int UnitSize>
class UnitEncoderCore final : public EncoderCore {
 public:
  explicit UnitEncoderCore(bool bigEndian) : bigEndian_(bigEndian) {}

  void Encode(std::string_view text, bool, EncodeSink& sink) override {
    ForEachCharacter(text, sink, [&](char32_t c) {
      if constexpr (UnitSize == 2) {
        // U+1F600 minus 0x10000 is 0xF600, which gives 0xD800 + 0x3D and 0xDC00 + 0x200, written
        // as D83D then DE00.
        if (c >= 0x10000) {
          Write(0xD800 + ((c - 0x10000) >> 10), sink);
          Write(0xDC00 + ((c - 0x10000) & 0x3FF), sink);
        } else {
          Write(c, sink);
        }
      } else {
        Write(c, sink);
      }
    });
  }
  void Reset() override {}
  std::unique_ptr<EncoderCore> Clone() const override { return std::make_unique<UnitEncoderCore>(bigEndian_); }

 private:
  // Writes the low UnitSize bytes of unit, most significant byte first when bigEndian_ is set.
  void Write(uint32_t unit, EncodeSink& sink) const {
    uint8_t bytes[4];
    for (int k = 0; k < UnitSize; ++k) {
      int shift = bigEndian_ ? 8 * (UnitSize - 1 - k) : 8 * k;
      bytes[k] = static_cast<uint8_t>(unit >> shift);
    }
    sink.Append(bytes, UnitSize);
  }

  bool bigEndian_;
};

template <int UnitSize>
class UnitBackend final : public Backend {
 public:
  explicit UnitBackend(bool bigEndian) : bigEndian_(bigEndian) {}
  std::unique_ptr<DecoderCore> NewDecoder() const override {
    return std::make_unique<UnitDecoderCore<UnitSize>>(bigEndian_);
  }
  std::unique_ptr<EncoderCore> NewEncoder() const override {
    return std::make_unique<UnitEncoderCore<UnitSize>>(bigEndian_);
  }
  bool IsSingleByte() const noexcept override { return false; }
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return (charCount + 1) * UnitSize; }
  int64_t MaxCharCount(int64_t byteCount) const noexcept override {
    return UnitSize == 2 ? byteCount / 2 + (byteCount & 1) + 1 : byteCount / 2 + 2;
  }

 private:
  bool bigEndian_;
};

}  // namespace

std::shared_ptr<const Backend> MakeUtf8Backend() { return std::make_shared<Utf8Backend>(); }
std::shared_ptr<const Backend> MakeUtf16Backend(bool bigEndian) { return std::make_shared<UnitBackend<2>>(bigEndian); }
std::shared_ptr<const Backend> MakeUtf32Backend(bool bigEndian) { return std::make_shared<UnitBackend<4>>(bigEndian); }

}  // namespace Platform::EncodingInternal
