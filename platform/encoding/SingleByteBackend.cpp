/*
 * Builds 256-entry single-byte tables from ICU, iconv, Mac run tables, or the fixed ASCII and
 * Latin-1 ranges, and serves them through the Backend interface. A table keeps each byte's decode
 * entry as an offset and length into one shared UTF-8 text. Its encode side is a 256-slot array
 * plus a hash map for higher code points, with -1 for unmapped. The backend precomputes a packed
 * copy of the decode entries and whether bytes below 0x80 are ASCII both ways, which gives the
 * cores their fast paths. Cores hold references into the backend and keep no state between calls,
 * so the backend must outlive every core it creates.
 */
#include "platform/encoding/SingleByteBackend.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <cerrno>
#include <cstring>

#include "platform/encoding/MacCodePageTables.h"

namespace Platform::EncodingInternal {

// Appends the code points' UTF-8 to the shared text and records its offset, byte length and UTF-16
// length. For example, U+00E9 gives 2 bytes and 1 unit, and U+1F600 gives 4 bytes and 2 units. The
// offset is narrowed to 16 bits and the lengths to 8 bits.
void SingleByteTable::SetDecode(uint8_t b, const std::u32string& codePoints) {
  Entry& entry = decode[b];
  entry.offset = static_cast<uint16_t>(text.size());
  size_t units = 0;
  for (char32_t c : codePoints) {
    AppendUtf8(text, c);
    units += Utf16Length(c);
  }
  entry.length = static_cast<uint8_t>(text.size() - entry.offset);
  entry.utf16Length = static_cast<uint8_t>(units);
}

// Below 256 a later call overwrites the slot. From 256 up, emplace keeps the first byte set for a
// character.
void SingleByteTable::SetEncode(char32_t c, uint8_t b) {
  if (c < 256) {
    encodeLow[c] = b;
  } else {
    encodeHigh.emplace(c, b);
  }
}

// Returns the byte as a non-negative int, or -1 when the character is unmapped.
int SingleByteTable::Encode(char32_t c) const {
  if (c < 256) return encodeLow[c];
  auto found = encodeHigh.find(c);
  return found == encodeHigh.end() ? -1 : found->second;
}

namespace {

// Every code point starts unmapped (-1). Every byte starts with a zero-length decode entry, which
// marks it invalid.
SingleByteTable EmptyTable() {
  SingleByteTable table;
  table.encodeLow.fill(-1);
  return table;
}

// Holds only if every byte below 0x80 decodes to itself and encodes back to itself. This is what
// lets both cores copy ASCII through unchanged.
bool DecodesAsciiToItself(const SingleByteTable& table) {
  for (int b = 0; b < 0x80; ++b) {
    const auto& entry = table.decode[b];
    if (entry.length != 1 || table.text[entry.offset] != static_cast<char>(b) || table.encodeLow[b] != b) {
      return false;
    }
  }
  return true;
}

// The decoding table in the form the hot loop wants: each byte's UTF-8 (at most four bytes, one
// code point) packed into a word; length 0 sends the byte to the general path (invalid bytes and
// decode-only entries of several code points).
struct PackedDecodeTable {
  explicit PackedDecodeTable(const SingleByteTable& table) {
    for (int b = 0; b < 256; ++b) {
      const auto& entry = table.decode[b];
      // Entries longer than four bytes keep length 0 and go through the general path.
      if (entry.length == 0 || entry.length > 4) continue;
      // Fills only the entry's bytes at the start of the zeroed word. The length array says how
      // many of them count.
      std::memcpy(&utf8[b], table.text.data() + entry.offset, entry.length);
      length[b] = entry.length;
    }
  }
  std::array<uint32_t, 256> utf8{};
  std::array<uint8_t, 256> length{};
};

class SingleByteDecoderCore final : public DecoderCore {
 public:
  SingleByteDecoderCore(const SingleByteTable& table, const PackedDecodeTable& packed, bool asciiIdentity)
      : table_(table), packed_(packed), asciiIdentity_(asciiIdentity) {}

  // Keeps no state between calls, so flush is ignored and nothing is ever held back.
  void Decode(ByteSpan bytes, bool, DecodeSink& sink) override {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const auto& decode = table_.decode;
    // Counting only sums UTF-16 units and reports invalid bytes. No text is produced.
    if (sink.Counting()) {
      size_t units = 0;
      for (size_t i = 0; i < n; ++i) {
        const auto& entry = decode[p[i]];
        if (entry.length == 0) {
          sink.Invalid(ByteSpan(p + i, 1), static_cast<std::ptrdiff_t>(i));
        } else {
          units += entry.utf16Length;
        }
      }
      sink.AddUtf16Count(units);
      return;
    }
    constexpr size_t kChunk = 4096;
    // The 64 spare bytes take writes that begin just below kChunk, such as an 8-byte ASCII run or
    // a full 4-byte word.
    char buffer[kChunk + 64];
    size_t used = 0;
    size_t i = 0;
    while (i < n) {
      if (used >= kChunk) {
        sink.Append(buffer, used);
        used = 0;
      }
      // Copies eight bytes at once when none has its high bit set. This is only valid when ASCII
      // decodes to itself.
      if (asciiIdentity_ && i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ull) == 0) {
          std::memcpy(buffer + used, &word, 8);
          used += 8;
          i += 8;
          continue;
        }
      }
      const uint8_t b = p[i];
      if (const uint8_t length = packed_.length[b]; length != 0) {
        // Stores all four bytes of the word but advances by the true length. For example, é writes
        // 4 bytes and used grows by 2, so the extra bytes get overwritten or are never appended.
        std::memcpy(buffer + used, &packed_.utf8[b], 4);
        used += length;
        ++i;
        continue;
      }
      const auto& entry = decode[b];
      if (entry.length == 0) {
        // Buffered text goes out before the invalid report, so the sink sees output and errors in
        // input order.
        sink.Append(buffer, used);
        used = 0;
        sink.Invalid(ByteSpan(p + i, 1), static_cast<std::ptrdiff_t>(i));
      } else {
        // The general path covers entries too long to pack, such as several code points for one
        // byte.
        std::memcpy(buffer + used, table_.text.data() + entry.offset, entry.length);
        used += entry.length;
      }
      ++i;
    }
    sink.Append(buffer, used);
  }
  void Reset() override {}
  // The copy shares the same table references, since the core has no state of its own.
  std::unique_ptr<DecoderCore> Clone() const override {
    return std::make_unique<SingleByteDecoderCore>(table_, packed_, asciiIdentity_);
  }

 private:
  const SingleByteTable& table_;
  const PackedDecodeTable& packed_;
  bool asciiIdentity_;
};

class SingleByteEncoderCore final : public EncoderCore {
 public:
  SingleByteEncoderCore(const SingleByteTable& table, bool asciiIdentity)
      : table_(table), asciiIdentity_(asciiIdentity) {}

  void Encode(std::string_view text, bool, EncodeSink& sink) override {
    auto* p = reinterpret_cast<const uint8_t*>(text.data());
    auto* end = p + text.size();
    // UTF-16 index of the current character, which the fallback receives.
    size_t index = 0;
    while (p < end) {
      if (asciiIdentity_ && *p < 0x80) {
        const uint8_t* run = p;
        while (p < end && *p < 0x80) ++p;
        // ASCII runs pass through unchanged, and the index advances by the run length because each
        // ASCII byte is one UTF-16 unit.
        sink.Append(run, static_cast<size_t>(p - run));
        index += static_cast<size_t>(p - run);
        continue;
      }
      Utf8Step step = NextUtf8(p, end);
      // Invalid UTF-8 is treated as unmapped and reaches the fallback as U+FFFD.
      int b = step.valid ? table_.Encode(step.codePoint) : -1;
      if (b >= 0) {
        sink.Append(static_cast<uint8_t>(b));
      } else {
        EncodeReplacement(sink.Fallback(step.valid ? step.codePoint : kReplacementCharacter, index), sink);
      }
      index += step.valid ? Utf16Length(step.codePoint) : 1;
      p += step.length;
    }
  }
  void Reset() override {}
  std::unique_ptr<EncoderCore> Clone() const override {
    return std::make_unique<SingleByteEncoderCore>(table_, asciiIdentity_);
  }

 private:
  // Every character of the replacement must be in the table. Otherwise a recursive-fallback error
  // is thrown instead of calling the fallback again.
  void EncodeReplacement(const std::string& replacement, EncodeSink& sink) const {
    auto* r = reinterpret_cast<const uint8_t*>(replacement.data());
    auto* end = r + replacement.size();
    while (r < end) {
      Utf8Step step = NextUtf8(r, end);
      int b = table_.Encode(step.codePoint);
      if (b < 0) ThrowRecursiveFallback(step.codePoint);
      sink.Append(static_cast<uint8_t>(b));
      r += step.length;
    }
  }

  const SingleByteTable& table_;
  bool asciiIdentity_;
};

class SingleByteBackend final : public Backend {
 public:
  explicit SingleByteBackend(SingleByteTable table)
      : table_(std::move(table)), packed_(table_), asciiIdentity_(DecodesAsciiToItself(table_)) {
    // The most UTF-16 units any single byte decodes to, at least 1. It bounds MaxCharCount.
    for (const auto& entry : table_.decode) maxUnits_ = std::max<int64_t>(maxUnits_, entry.utf16Length);
  }
  std::unique_ptr<DecoderCore> NewDecoder() const override {
    return std::make_unique<SingleByteDecoderCore>(table_, packed_, asciiIdentity_);
  }
  std::unique_ptr<EncoderCore> NewEncoder() const override {
    return std::make_unique<SingleByteEncoderCore>(table_, asciiIdentity_);
  }
  // One-shot decoding sizes the text exactly first, then writes it in place.
  void DecodeAll(ByteSpan bytes, DecodeSink& sink) const override {
    // A counting sink goes through the normal decoder, because only lengths are needed.
    if (sink.Counting()) {
      NewDecoder()->Decode(bytes, true, sink);
      return;
    }
    size_t total = 0;
    for (uint8_t b : bytes) {
      const uint8_t length = packed_.length[b];
      if (length == 0) {  // invalid or several code points: the general path
        // Any byte that is not packed sends the whole input to the general decoder, so invalid
        // bytes still reach the sink.
        NewDecoder()->Decode(bytes, true, sink);
        return;
      }
      total += length;
    }
    std::string& out = *sink.Output();
    const size_t start = out.size();
    // The extra 4 bytes keep the last byte's full word store inside the string. For example, "Aé"
    // has a total of 3 but is grown to 7 first, then shrunk back to 3.
    out.resize(start + total + 4);  // room for the last four-byte store
    char* target = out.data() + start;
    for (uint8_t b : bytes) {
      std::memcpy(target, &packed_.utf8[b], 4);
      target += packed_.length[b];
    }
    out.resize(start + total);
  }
  bool IsSingleByte() const noexcept override { return true; }
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return charCount + 1; }
  // For example, if one byte decodes to a supplementary character, maxUnits_ is 2, and 10 bytes
  // allow 20 units.
  int64_t MaxCharCount(int64_t byteCount) const noexcept override { return byteCount * maxUnits_; }

 private:
  SingleByteTable table_;
  PackedDecodeTable packed_;
  bool asciiIdentity_;
  int64_t maxUnits_ = 1;
};

}  // namespace

std::shared_ptr<const Backend> MakeSingleByteBackend(SingleByteTable table) {
  return std::make_shared<SingleByteBackend>(std::move(table));
}

// Bytes from 0x80 up stay invalid and unmapped.
SingleByteTable AsciiTable() {
  SingleByteTable table = EmptyTable();
  for (char32_t c = 0; c < 0x80; ++c) {
    table.SetDecode(static_cast<uint8_t>(c), std::u32string(1, c));
    table.SetEncode(c, static_cast<uint8_t>(c));
  }
  return table;
}

// Each byte maps to the code point with the same value, both ways.
SingleByteTable Latin1Table() {
  SingleByteTable table = EmptyTable();
  for (char32_t c = 0; c < 0x100; ++c) {
    table.SetDecode(static_cast<uint8_t>(c), std::u32string(1, c));
    table.SetEncode(c, static_cast<uint8_t>(c));
  }
  return table;
}

// Returns nothing when ICU cannot open the converter or it is not a single-byte converter.
std::optional<SingleByteTable> SingleByteTableFromIcu(const char* converterName) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(converterName, &status);
  if (U_FAILURE(status)) return std::nullopt;
  struct Closer {
    UConverter* c;
    ~Closer() { ucnv_close(c); }
  } closer{converter};
  if (ucnv_getType(converter) != UCNV_SBCS) return std::nullopt;
  ucnv_setFallback(converter, false);
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  SingleByteTable table = EmptyTable();
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    UChar units[8];
    // Reset before each byte, so no state from the previous byte affects it.
    ucnv_reset(converter);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter, units, 8, &byte, 1, &error);
    // Bytes that fail or give no output keep their invalid entry.
    if (U_FAILURE(error) || length <= 0) continue;
    std::u32string codePoints;
    for (int32_t k = 0; k < length; ++k) {
      char32_t c = units[k];
      // Joins a surrogate pair. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // U+1F600.
      if (c >= 0xD800 && c <= 0xDBFF && k + 1 < length) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
      }
      codePoints.push_back(c);
    }
    table.SetDecode(static_cast<uint8_t>(b), codePoints);
  }
  // Encoding: the round-trip mappings only (no fallback mappings, no best fit).
  USet* set = uset_openEmpty();
  // Only the round-trip set is used, so one-way decodings never become encodings.
  ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_SET, &status);
  if (U_SUCCESS(status)) {
    int32_t ranges = uset_getItemCount(set);
    for (int32_t r = 0; r < ranges; ++r) {
      UChar32 first, last;
      UErrorCode itemStatus = U_ZERO_ERROR;
      // A nonzero return means the item is a string rather than a range, and it is skipped.
      if (uset_getItem(set, r, &first, &last, nullptr, 0, &itemStatus) != 0) continue;  // strings
      for (UChar32 c = first; c <= last; ++c) {
        UChar units[2];
        int32_t unitCount = 0;
        U16_APPEND_UNSAFE(units, unitCount, c);
        char out[4];
        ucnv_resetFromUnicode(converter);
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = ucnv_fromUChars(converter, out, 4, units, unitCount, &error);
        // Only characters that encode to exactly one byte enter the table.
        if (U_SUCCESS(error) && length == 1) table.SetEncode(static_cast<char32_t>(c), static_cast<uint8_t>(out[0]));
      }
    }
  }
  uset_close(set);
  return table;
}

// Returns nothing unless iconv opens both directions.
std::optional<SingleByteTable> SingleByteTableFromIconv(const char* iconvName) {
  iconv_t toUtf8 = iconv_open("UTF-8", iconvName);
  if (toUtf8 == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv_t fromUtf8 = iconv_open(iconvName, "UTF-8");
  if (fromUtf8 == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(toUtf8);
    return std::nullopt;
  }
  SingleByteTable table = EmptyTable();
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[16];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // Each byte is converted from the initial state.
    iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
    // Skips a byte that fails, or one iconv does not consume, such as the start of a longer
    // sequence.
    if (iconv(toUtf8, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) continue;
    // Adds any closing shift bytes to the output.
    iconv(toUtf8, nullptr, nullptr, &outPtr, &outLeft);
    auto* u = reinterpret_cast<const uint8_t*>(out);
    auto* uEnd = reinterpret_cast<const uint8_t*>(outPtr);
    std::u32string codePoints;
    while (u < uEnd) {
      Utf8Step step = NextUtf8(u, uEnd);
      // Decoding stops at the first invalid UTF-8, keeping the code points read so far.
      if (!step.valid) break;
      codePoints.push_back(step.codePoint);
      u += step.length;
    }
    if (codePoints.empty()) continue;
    table.SetDecode(static_cast<uint8_t>(b), codePoints);
    // Bytes that decode to several code points are decode-only.
    if (codePoints.size() != 1) continue;
    // The byte iconv writes for this character (for a one-way byte, the round-trip one).
    char encoded[8];
    char* encIn = out;
    size_t encInLeft = static_cast<size_t>(outPtr - out);
    char* encOut = encoded;
    size_t encOutLeft = sizeof encoded;
    iconv(fromUtf8, nullptr, nullptr, nullptr, nullptr);
    // Only a result of exactly one byte is recorded as the encoding.
    if (iconv(fromUtf8, &encIn, &encInLeft, &encOut, &encOutLeft) != static_cast<size_t>(-1) && encOut - encoded == 1) {
      table.SetEncode(codePoints[0], static_cast<uint8_t>(encoded[0]));
    }
  }
  iconv_close(toUtf8);
  iconv_close(fromUtf8);
  return table;
}

// Each run maps consecutive bytes to consecutive code points, both ways. For example, first 0x80,
// value 0xC4 and count 3 map 0x80 to U+00C4 through 0x82 to U+00C6.
SingleByteTable SingleByteTableFromMac(const MacCodePageTable& source) {
  SingleByteTable table = EmptyTable();
  for (size_t r = 0; r < source.runCount; ++r) {
    const MacCodePageRun& run = source.runs[r];
    for (uint32_t k = 0; k < run.count; ++k) {
      auto b = static_cast<uint8_t>(run.first + k);
      char32_t c = run.value + k;
      table.SetDecode(b, std::u32string(1, c));
      table.SetEncode(c, b);
    }
  }
  for (size_t s = 0; s < source.sequenceCount; ++s) {
    const MacCodePageSequence& sequence = source.sequences[s];
    // Sequences are applied after the runs, so they replace the decode entry for their byte. They
    // add no encodings.
    table.SetDecode(static_cast<uint8_t>(sequence.code),
                    std::u32string(sequence.codePoints, sequence.codePoints + sequence.length));
  }
  return table;
}

}  // namespace Platform::EncodingInternal
