// File: msg_reader/rtf/FontTable.h
//
// FontTable: the fonts of an RTF document in the order read. Item finds the first font with a
// number; MixedEncodings tells, once and for good, whether fonts with encodings disagree on the
// code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "msg_reader/rtf/Font.h"

namespace RivUroraz::Rtf {

class FontTable {
 public:
  void Add(Font font);
  void Clear();
  size_t Count() const noexcept { return fonts_.size(); }
  const std::vector<Font>& Fonts() const noexcept { return fonts_; }
  std::vector<Font>::const_iterator begin() const noexcept { return fonts_.begin(); }
  std::vector<Font>::const_iterator end() const noexcept { return fonts_.end(); }

  // Item: the first font numbered `number`; null when there is none.
  const Font* Item(int32_t number) const;

  // MixedEncodings: computed on first use and then kept. True when, walking the fonts in order, a
  // font with an encoding has another code page than the first font with an encoding.
  bool MixedEncodings() const;

  // NumberedFontUsesCodePage: whether one of the fonts found by Item(0) .. Item(Count() - 1) has an
  // encoding of that code page (the fonts a detected code page is looked for in).
  bool NumberedFontUsesCodePage(int codePage) const;

 private:
  std::vector<Font> fonts_;
  std::unordered_map<int32_t, size_t> firstByNumber_;
  mutable std::optional<bool> mixedEncodings_;
  mutable std::optional<std::unordered_set<int>> numberedCodePages_;  // made on demand, dropped on change
};

}  // namespace RivUroraz::Rtf
