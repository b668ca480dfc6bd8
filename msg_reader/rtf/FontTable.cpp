/*
 * Keeps the fonts in the order added and maps each font number to the index of its first font. Add
 * and Clear keep that map in step and drop the cached set of numbered code pages. MixedEncodings
 * is cached on its first call, and neither Add nor Clear resets it.
 */
#include "msg_reader/rtf/FontTable.h"

namespace RivUroraz::Rtf {

void FontTable::Add(Font font) {
  // try_emplace leaves an existing entry alone, so a repeated number keeps the index of its first
  // font. The index is read before push_back, so it equals the new font's position.
  firstByNumber_.try_emplace(font.Number(), fonts_.size());
  fonts_.push_back(std::move(font));
  numberedCodePages_.reset();
}

void FontTable::Clear() {
  fonts_.clear();
  firstByNumber_.clear();
  numberedCodePages_.reset();
}

const Font* FontTable::Item(int32_t number) const {
  const auto it = firstByNumber_.find(number);
  return it == firstByNumber_.end() ? nullptr : &fonts_[it->second];
}

bool FontTable::MixedEncodings() const {
  if (!mixedEncodings_) {
    bool mixed = false;
    std::optional<int> reference;
    for (const Font& font : fonts_) {
      if (!font.FontEncoding()) continue;
      const int codePage = font.FontEncoding()->CodePage();
      // The reference is the code page of the first font that has an encoding. Fonts without an
      // encoding never count either way.
      if (!reference) {
        reference = codePage;
      } else if (codePage != *reference) {
        mixed = true;
        break;
      }
    }
    mixedEncodings_ = mixed;
  }
  return *mixedEncodings_;
}

bool FontTable::NumberedFontUsesCodePage(int codePage) const {
  if (!numberedCodePages_) {
    std::unordered_set<int> codePages;
    // The numbers 0 .. Count() - 1, each resolved to its first font.
    for (const auto& [number, index] : firstByNumber_) {
      // Only numbers from 0 to Count() - 1 count. With fonts numbered 3, 1, 1 (count 3), number 3
      // is skipped and number 1 resolves to its first font.
      if (number < 0 || static_cast<size_t>(number) >= fonts_.size()) continue;
      if (const auto& encoding = fonts_[index].FontEncoding()) codePages.insert(encoding->CodePage());
    }
    numberedCodePages_ = std::move(codePages);
  }
  return numberedCodePages_->contains(codePage);
}

}  // namespace RivUroraz::Rtf
