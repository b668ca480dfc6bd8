/*
 * Splits text lazily: SplitQuoted checks the three characters and returns a QuotedSplitItems view,
 * whose iterator calls Advance once on construction and once per increment. Advance scans code
 * points from offset_, building the item in building_ with the inQuotes_, escapePending_ and
 * afterQuote_ flags, and returns as soon as an item is in item_. When the text runs out it emits
 * the last item once (finished_), and the next call sets done_.
 */
#include "logging/internal/StringSplitter.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

QuotedSplitItems StringSplitter::SplitQuoted(std::string_view text, char32_t splitChar, char32_t quoteChar,
                                             char32_t escapeChar) {
  if (splitChar == quoteChar) throw Platform::NotSupportedException("Quote character should different from split character");
  if (splitChar == escapeChar) {
    throw Platform::NotSupportedException("Escape character should different from split character");
  }
  return QuotedSplitItems(text, splitChar, quoteChar, escapeChar);
}

void QuotedSplitItems::Iterator::Advance() {
  const std::string_view text = items_->text_;
  std::string escape;
  Platform::AppendUtf8(escape, items_->escape_);
  auto produce = [this](std::string item) { item_ = std::move(item); };
  while (offset_ < text.size()) {
    const Platform::Utf8CodePoint point = Platform::DecodeUtf8At(text, offset_);
    const std::string_view bytes = text.substr(offset_, point.length);
    offset_ += point.length;
    // 0xFFFFFFFF lies outside Unicode's range, so ill-formed bytes match none of the three
    // characters and are copied as they are.
    const char32_t c = point.valid ? point.value : 0xFFFFFFFF;
    bool produced = false;
    if (c == items_->quote_) {
      // An escaped quote inside quotes is kept as a literal quote: "'it\\'s'" gives "it's".
      if (inQuotes_ && escapePending_) {
        building_.append(bytes);
        escapePending_ = afterQuote_ = false;
      } else if (inQuotes_) {
        inQuotes_ = false;
        if (!building_.empty()) {
          produce(std::move(building_));
          building_.clear();
          produced = true;
          // afterQuote_ stops a split right after "'a,b'" from adding an empty item, while an
          // empty "''" leaves it false so the split emits "".
          afterQuote_ = true;
        } else {
          afterQuote_ = false;
        }
      } else if (building_.empty() && !escapePending_) {
        inQuotes_ = true;
        afterQuote_ = true;
      } else {
        building_.append(bytes);
        escapePending_ = afterQuote_ = false;
      }
    } else if (c == items_->escape_) {
      // A second escape keeps the first as text, so "a\\\\b" keeps both backslashes.
      if (escapePending_) building_.append(escape);
      escapePending_ = true;
      afterQuote_ = false;
    } else if (inQuotes_) {
      building_.append(bytes);
      escapePending_ = afterQuote_ = false;
    } else if (c == items_->split_) {
      if (escapePending_) building_.append(escape);
      if (!building_.empty()) {
        produce(std::move(building_));
        produced = true;
      } else if (!afterQuote_) {
        produce(std::string());
        produced = true;
      }
      building_.clear();
      escapePending_ = afterQuote_ = false;
    } else {
      if (escapePending_) building_.append(escape);
      building_.append(bytes);
      escapePending_ = afterQuote_ = false;
    }
    if (produced) return;
  }
  // The end of the text was handled by an earlier call, so there is no more item.
  if (finished_) {
    done_ = true;
    return;
  }
  finished_ = true;
  if (escapePending_) building_.append(escape);
  if (inQuotes_) {
    std::string quote;
    Platform::AppendUtf8(quote, items_->quote_);
    // An unclosed quote is put back, so "'abc" gives "'abc" and a lone "'" gives "'".
    building_.insert(0, quote);
  }
  // Text ending in a closing quote has already emitted its last item, so no trailing empty item
  // follows.
  if (building_.empty() && afterQuote_) {
    done_ = true;
    return;
  }
  produce(std::move(building_));
  building_.clear();
}

}  // namespace Inkwell::Internal
