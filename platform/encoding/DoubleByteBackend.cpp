/*
 * Builds lead/trail lookup tables from a generated Mac code page table and decodes and encodes
 * through them. The backend's constructor fills one DoubleByteTable; every decoder and encoder
 * core keeps a reference to it, so the backend must outlive the cores it makes. The decoder
 * carries at most one pending lead byte across calls and gathers UTF-8 in a fixed buffer, which it
 * hands to the sink before each invalid sequence and at the end of each call. The encoder keeps no
 * state and looks code points up in a reverse map.
 */
#include "platform/encoding/DoubleByteBackend.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "platform/encoding/MacCodePageTables.h"

namespace Platform::EncodingInternal {

namespace {

// kInvalid marks an unmapped slot and kLead marks a single-byte slot whose byte starts a pair.
constexpr uint32_t kInvalid = 0xFFFFFFFF;
constexpr uint32_t kLead = 0xFFFFFFFE;
// Example: three code points stored at offset 10 become 0x80000000 | 10 << 3 | 3 = 0x80000053;
// Emit gets back offset 0x53 >> 3 = 10 and length 0x53 & 7 = 3. Three bits cap a sequence at seven
// code points.
constexpr uint32_t kSequence = 0x80000000;  // | offset << 3 | length

// single is indexed by the first byte, leadRow maps a lead byte to its row in rows (-1 for none),
// trail marks bytes that are the second byte of some code, and encode maps code points back to
// codes.
struct DoubleByteTable {
  std::array<uint32_t, 256> single{};
  std::array<int16_t, 256> leadRow{};
  std::vector<std::array<uint32_t, 256>> rows;
  std::array<bool, 256> trail{};
  std::u32string sequences;
  std::unordered_map<char32_t, uint16_t> encode;

  // Returns the slot of a one- or two-byte code and creates a row of kInvalid the first time a
  // lead byte is used. Creating the row overwrites that byte's single-byte entry with kLead, so
  // the byte then always starts a pair. Example: code 0x8140 makes 0x81 a lead byte and marks 0x40
  // as a trail byte.
  uint32_t& Slot(uint16_t code) {
    if (code < 0x100) return single[code];
    auto lead = static_cast<uint8_t>(code >> 8);
    if (leadRow[lead] < 0) {
      leadRow[lead] = static_cast<int16_t>(rows.size());
      rows.emplace_back();
      rows.back().fill(kInvalid);
      single[lead] = kLead;
    }
    trail[code & 0xFF] = true;
    return rows[static_cast<size_t>(leadRow[lead])][code & 0xFF];
  }
};

class DoubleByteDecoderCore final : public DecoderCore {
 public:
  explicit DoubleByteDecoderCore(const DoubleByteTable& table) : table_(table) {}

  void Decode(ByteSpan bytes, bool flush, DecodeSink& sink) override {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    // A lead byte left over from the previous call pairs with this call's first byte and is
    // reported at index -1, because it began before these bytes.
    if (pendingLead_ >= 0) {
      // With no new bytes, a pending lead reaches the fallback only at flush; without flush it
      // keeps waiting.
      if (n == 0) {
        if (flush) Invalid(pendingBytes_, 1, -1, sink);
        if (flush) pendingLead_ = -1;
        Flush(sink);
        return;
      }
      auto lead = static_cast<uint8_t>(pendingLead_);
      pendingLead_ = -1;
      pendingBytes_[0] = lead;
      pendingBytes_[1] = p[0];
      // Pair returns 2 when this call's first byte was used, leaving i at 1, or 1 when only the
      // old lead was used, leaving i at 0 so that byte is read afresh.
      i = Pair(lead, p[0], pendingBytes_, -1, sink) - 1;
    }
    while (i < n) {
      uint8_t b = p[i];
      uint32_t value = table_.single[b];
      if (value == kLead) {
        // A lead byte as the last byte is invalid on its own at flush; otherwise it is saved for
        // the next call.
        if (i + 1 >= n) {
          if (flush) {
            Invalid(p + i, 1, static_cast<std::ptrdiff_t>(i), sink);
          } else {
            pendingLead_ = b;
            pendingBytes_[0] = b;
          }
          ++i;
          continue;
        }
        i += Pair(b, p[i + 1], p + i, static_cast<std::ptrdiff_t>(i), sink);
        continue;
      }
      if (value == kInvalid) {
        Invalid(p + i, 1, static_cast<std::ptrdiff_t>(i), sink);
      } else {
        Emit(value, sink);
      }
      ++i;
    }
    // The buffer is emptied at the end of every call, so no decoded text waits in buffer_ between
    // calls.
    Flush(sink);
  }
  void Reset() override { pendingLead_ = -1; }
  std::unique_ptr<DecoderCore> Clone() const override {
    auto copy = std::make_unique<DoubleByteDecoderCore>(table_);
    copy->pendingLead_ = pendingLead_;
    copy->pendingBytes_[0] = pendingBytes_[0];
    return copy;
  }

 private:
  // Decodes the pair at bytes (lead, trail); returns the bytes consumed (1 or 2).
  size_t Pair(uint8_t lead, uint8_t trail, const uint8_t* bytes, std::ptrdiff_t index, DecodeSink& sink) {
    // Only reached for bytes whose single entry is kLead, so leadRow[lead] always names a row.
    uint32_t value = table_.rows[static_cast<size_t>(table_.leadRow[lead])][trail];
    if (value != kInvalid) {
      Emit(value, sink);
      return 2;
    }
    // An unmapped pair whose second byte is a trail byte of some code is invalid as a unit;
    // otherwise only the lead byte is, and the caller reads the second byte again.
    if (table_.trail[trail]) {
      Invalid(bytes, 2, index, sink);
      return 2;
    }
    Invalid(bytes, 1, index, sink);
    return 1;
  }
  void Emit(uint32_t value, DecodeSink& sink) {
    // A sequence entry expands into plain code points, so the recursion goes only one level deep.
    if (value & kSequence) {
      size_t offset = (value & ~kSequence) >> 3;
      size_t length = value & 7;
      for (size_t k = 0; k < length; ++k) Emit(table_.sequences[offset + k], sink);
      return;
    }
    if (sink.Counting()) {
      sink.AddUtf16Count(Utf16Length(value));
      return;
    }
    used_ += EncodeUtf8(value, buffer_ + used_);
    // Flushing at 1024 keeps writes in bounds: 1023 bytes in use plus a four-byte UTF-8 character
    // reach 1027 of 1032.
    if (used_ >= 1024) Flush(sink);
  }
  void Invalid(const uint8_t* bytes, size_t length, std::ptrdiff_t index, DecodeSink& sink) {
    // Flushing first keeps the text decoded so far ahead of the fallback's output.
    Flush(sink);
    sink.Invalid(ByteSpan(bytes, length), index);
  }
  void Flush(DecodeSink& sink) {
    sink.Append(buffer_, used_);
    used_ = 0;
  }

  const DoubleByteTable& table_;
  int pendingLead_ = -1;
  uint8_t pendingBytes_[2] = {};
  char buffer_[1024 + 8];
  size_t used_ = 0;
};

class DoubleByteEncoderCore final : public EncoderCore {
 public:
  explicit DoubleByteEncoderCore(const DoubleByteTable& table) : table_(table) {}

  void Encode(std::string_view text, bool, EncodeSink& sink) override {
    auto* p = reinterpret_cast<const uint8_t*>(text.data());
    auto* end = p + text.size();
    size_t index = 0;
    while (p < end) {
      Utf8Step step = NextUtf8(p, end);
      // Invalid UTF-8 goes to the fallback as U+FFFD; a replacement that cannot be encoded in turn
      // throws.
      if (!step.valid || !Put(step.codePoint, sink)) {
        const std::string& replacement = sink.Fallback(step.valid ? step.codePoint : kReplacementCharacter, index);
        auto* r = reinterpret_cast<const uint8_t*>(replacement.data());
        auto* rEnd = r + replacement.size();
        while (r < rEnd) {
          Utf8Step inner = NextUtf8(r, rEnd);
          if (!Put(inner.codePoint, sink)) ThrowRecursiveFallback(inner.codePoint);
          r += inner.length;
        }
      }
      // index counts UTF-16 units: U+1F600 moves it by 2, an invalid sequence by 1.
      index += step.valid ? Utf16Length(step.codePoint) : 1;
      p += step.length;
    }
  }
  void Reset() override {}
  std::unique_ptr<EncoderCore> Clone() const override { return std::make_unique<DoubleByteEncoderCore>(table_); }

 private:
  bool Put(char32_t c, EncodeSink& sink) const {
    auto found = table_.encode.find(c);
    if (found == table_.encode.end()) return false;
    uint16_t code = found->second;
    if (code >= 0x100) sink.Append(static_cast<uint8_t>(code >> 8));
    sink.Append(static_cast<uint8_t>(code));
    return true;
  }

  const DoubleByteTable& table_;
};

class DoubleByteBackend final : public Backend {
 public:
  // emplace keeps the first code found for a code point, so a later duplicate still decodes but
  // encodes to the earlier code. Sequences fill only slots and never encode, so they are
  // decode-only.
  explicit DoubleByteBackend(const MacCodePageTable& source) {
    table_.single.fill(kInvalid);
    table_.leadRow.fill(-1);
    for (size_t r = 0; r < source.runCount; ++r) {
      const MacCodePageRun& run = source.runs[r];
      for (uint32_t k = 0; k < run.count; ++k) {
        auto code = static_cast<uint16_t>(run.first + k);
        table_.Slot(code) = run.value + k;
        table_.encode.emplace(run.value + k, code);
      }
    }
    for (size_t s = 0; s < source.sequenceCount; ++s) {
      const MacCodePageSequence& sequence = source.sequences[s];
      uint32_t offset = static_cast<uint32_t>(table_.sequences.size());
      table_.sequences.append(sequence.codePoints, sequence.codePoints + sequence.length);
      table_.Slot(sequence.code) = kSequence | offset << 3 | sequence.length;
    }
  }
  std::unique_ptr<DecoderCore> NewDecoder() const override { return std::make_unique<DoubleByteDecoderCore>(table_); }
  std::unique_ptr<EncoderCore> NewEncoder() const override { return std::make_unique<DoubleByteEncoderCore>(table_); }
  bool IsSingleByte() const noexcept override { return false; }
  // Two bytes per character, plus room for one more character: 10 characters give 22.
  int64_t MaxByteCount(int64_t charCount) const noexcept override { return (charCount + 1) * 2; }
  // A byte code decodes to at most five code points.
  int64_t MaxCharCount(int64_t byteCount) const noexcept override { return (byteCount + 1) * 5; }

 private:
  DoubleByteTable table_;
};

}  // namespace

std::shared_ptr<const Backend> MakeDoubleByteBackend(const MacCodePageTable& table) {
  return std::make_shared<DoubleByteBackend>(table);
}

}  // namespace Platform::EncodingInternal
