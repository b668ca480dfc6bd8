// File: msg_reader/rtf/Token.h
//
// Token: one RTF token: Word (the keyword without backslash, the symbol character or the text of a
// run; absent for braces and the end), Kind, Argument (0 when there is none) and HasArgument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msg_reader/rtf/TokenType.h"

namespace RivUroraz::Rtf {

class Token {
 public:
  Token() = default;
  explicit Token(TokenType kind) noexcept : kind_(kind) {}
  Token(TokenType kind, std::string word) : word_(std::move(word)), kind_(kind) {}

  const std::optional<std::string>& Word() const noexcept { return word_; }
  void SetWord(std::optional<std::string> word) { word_ = std::move(word); }
  TokenType Kind() const noexcept { return kind_; }
  void SetKind(TokenType kind) noexcept { kind_ = kind; }
  int32_t Argument() const noexcept { return argument_; }
  void SetArgument(int32_t argument) noexcept { argument_ = argument; }
  bool HasArgument() const noexcept { return hasArgument_; }
  void SetHasArgument(bool hasArgument) noexcept { hasArgument_ = hasArgument; }

  // WordIs: whether the token has exactly this word.
  bool WordIs(std::string_view word) const noexcept { return word_ && *word_ == word; }

  friend bool operator==(const Token&, const Token&) = default;

 private:
  std::optional<std::string> word_;
  TokenType kind_ = TokenType::Empty;
  int32_t argument_ = 0;
  bool hasArgument_ = false;
};

}  // namespace RivUroraz::Rtf
