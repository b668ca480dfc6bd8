// StringSplitter::SplitQuoted: splits a text at a split character, with quoted items (which may
// hold the split character) and an escape character for quotes, producing the items lazily.
//
// With split ',', quote '\'' and escape '\\': "a,b" gives "a" and "b"; "'a,b',c" gives "a,b" and
// "c"; "a,,b" gives "a", "" and "b"; "a," gives "a" and ""; "'it\\'s'" gives "it's"; an unclosed
// "'abc" gives "'abc". Outside quotes an escape before anything but a quote stays; inside quotes it
// is dropped. The text is read by code points, so the three characters may be any code points.
//
// Example:
//   for (const std::string& item : StringSplitter::SplitQuoted(text, ',', '\'', '\\')) ...
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace Inkwell::Internal {

// The lazily split items of one text (which must stay alive while they are read).
class QuotedSplitItems {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;

    const std::string& operator*() const noexcept { return item_; }
    const std::string* operator->() const noexcept { return &item_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return done_ == other.done_; }

   private:
    friend class QuotedSplitItems;
    Iterator() : done_(true) {}
    explicit Iterator(const QuotedSplitItems& items) : items_(&items) { Advance(); }
    void Advance();

    const QuotedSplitItems* items_ = nullptr;
    std::size_t offset_ = 0;  // where the scan goes on
    std::string item_;        // the current item
    std::string building_;
    bool inQuotes_ = false;
    bool escapePending_ = false;
    bool afterQuote_ = false;
    bool finished_ = false;  // the end of the text was handled
    bool done_ = false;      // no current item
  };

  Iterator begin() const { return text_.empty() ? Iterator() : Iterator(*this); }
  Iterator end() const { return Iterator(); }

 private:
  friend class StringSplitter;
  QuotedSplitItems(std::string_view text, char32_t split, char32_t quote, char32_t escape) noexcept
      : text_(text), split_(split), quote_(quote), escape_(escape) {}

  std::string_view text_;
  char32_t split_;
  char32_t quote_;
  char32_t escape_;
};

class StringSplitter {
 public:
  StringSplitter() = delete;

  // SplitQuoted: the items of text (none for ""). NotSupportedException "Quote character should
  // different from split character" when quote == split, and "Escape character should different
  // from split character" when escape == split (checked in that order, before any item).
  static QuotedSplitItems SplitQuoted(std::string_view text, char32_t splitChar, char32_t quoteChar,
                                      char32_t escapeChar);
};

}  // namespace Inkwell::Internal
