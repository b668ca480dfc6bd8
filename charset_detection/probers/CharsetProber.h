// File: charset_detection/probers/CharsetProber.h
//
// The contract every charset test of the detector follows: a prober is fed bytes, says whether it
// is still searching, sure of its charset or has ruled it out, and gives a name and a confidence.
// Also the two byte filters the single-byte and Latin-1 probers apply first.
//
// A prober moves from `Searching` to `Matched` or `Rejected` once and keeps that state. Reading
// a prober (name, confidence, status) never changes it, so a finished prober may be read from
// several threads; feeding it belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace CharsetDetection::Core::Probers {

enum class ProbingState { Searching = 0, Matched = 1, Rejected = 2 };

class CharsetProber {
 public:
  virtual ~CharsetProber() = default;
  CharsetProber(const CharsetProber&) = delete;
  CharsetProber& operator=(const CharsetProber&) = delete;

  // HandleData consumes `buf` and returns the state after it.
  virtual ProbingState HandleData(std::span<const uint8_t> buf) = 0;
  // Reset goes back to the start state.
  virtual void Reset() = 0;
  // GetCharsetName names the charset the prober stands for (a static string).
  virtual std::string_view GetCharsetName() const = 0;
  // GetConfidence says how sure the prober is, 0 to 1. Probers that keep a status log append
  // "\r\n"-ended lines to `status` when it is not null.
  virtual float GetConfidence(std::string* status = nullptr) const = 0;
  virtual ProbingState GetState() const { return state_; }
  // DumpStatus gives a diagnostic text ("\r\n" line ends); empty by default.
  virtual std::string DumpStatus() const { return {}; }

  // FilterWithoutEnglishLetters keeps only the words that hold a byte of 0x80 or more, each one
  // followed by a space except the last (a word runs between bytes below 0x80 that are not ASCII
  // letters).
  static Platform::Bytes FilterWithoutEnglishLetters(std::span<const uint8_t> buf);
  // FilterWithEnglishLetters drops what looks like markup: segments end at each byte below 0x80
  // that is not an ASCII letter and are copied with a space after them unless inside "<...>". The
  // segment ending at "<" is dropped, the one ending at ">" is kept.
  static Platform::Bytes FilterWithEnglishLetters(std::span<const uint8_t> buf);

 protected:
  CharsetProber() = default;

  ProbingState state_ = ProbingState::Searching;
};

// IsAsciiLetter is true for A-Z and a-z.
constexpr bool IsAsciiLetter(uint8_t b) noexcept { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

}  // namespace CharsetDetection::Core::Probers
