// Readers of text: the abstract TextReader, StringReader over a string and StreamReader over a
// stream or file (StreamReader.h).
//
// A reader hands out code points (Peek, Read: -1 at the end), lines (ReadLine: a line ends at
// "\n", "\r\n" or "\r", which are not part of it; nullopt at the end) or everything left
// (ReadToEnd), always as UTF-8. After Dispose (or Close) every read raises
// ObjectDisposedException "Cannot read from a closed TextReader.". Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class TextReader {
 public:
  virtual ~TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Peek: the next code point without taking it; -1 at the end.
  virtual int32_t Peek() = 0;
  // Read: the next code point; -1 at the end.
  virtual int32_t Read() = 0;
  // ReadLine: the next line without its end; nullopt at the end of the text.
  virtual std::optional<std::string> ReadLine();
  // ReadToEnd: the rest of the text ("" at the end).
  virtual std::string ReadToEnd();

  // Dispose: releases what the reader holds; idempotent. Close is the same.
  virtual void Dispose() {}
  void Close() { Dispose(); }

 protected:
  TextReader() = default;
  [[noreturn]] static void ThrowClosed();
};

// A reader over a string it keeps. Ill-formed UTF-8 reads as U+FFFD per maximal subpart.
class StringReader final : public TextReader {
 public:
  explicit StringReader(std::string text);
  ~StringReader() override = default;

  int32_t Peek() override;
  int32_t Read() override;
  std::optional<std::string> ReadLine() override;
  std::string ReadToEnd() override;
  void Dispose() override;

 private:
  void CheckOpen() const;

  std::string text_;
  size_t position_ = 0;
  bool disposed_ = false;
};

}  // namespace Platform
