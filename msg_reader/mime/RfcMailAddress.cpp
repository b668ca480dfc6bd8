/*
 * Turns a header address text, or a comma-separated list of them, into RfcMailAddress values.
 * ParseMailAddress decodes encoded words and collapses doubled angle brackets. It then either
 * splits "name <addr>" at the last brackets or treats the whole text as the address, and hands the
 * candidate to MailAddress::TryCreate. A rejected candidate becomes a raw address that keeps the
 * untrimmed input.
 */
#include "msg_reader/mime/RfcMailAddress.h"

#include "msg_reader/mime/EncodedWord.h"
#include "msg_reader/mime/Utility.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Header {

RfcMailAddress::RfcMailAddress(MailAddress address, std::string rawText)
    : email_(address.Address()),
      shownName_(address.DisplayName()),
      rawText_(std::move(rawText)),
      parsedAddress_(std::move(address)) {}

RfcMailAddress::RfcMailAddress(std::string rawText) : shownName_(rawText), rawText_(std::move(rawText)) {}

std::string RfcMailAddress::ToString() const { return parsedAddress_ ? parsedAddress_->ToString() : rawText_; }

namespace {

// "<<a@b>>" -> "<a@b>": while the characters before the last "<" and before the last ">" are "<" and
// ">", both step back (never before the start); the run is then cut to one pair of brackets.
std::string CollapseDoubledBrackets(const std::string& text) {
  const size_t open = text.rfind('<');
  const size_t close = text.rfind('>');
  if (open == std::string::npos || close == std::string::npos) return text;
  size_t firstOpen = open;
  size_t stepClose = close;
  while (firstOpen > 0 && stepClose > 0 && text[firstOpen - 1] == '<' && text[stepClose - 1] == '>') {
    --firstOpen;
    --stepClose;
  }
  // Without a doubled pair, or when the stepped-back ">" lands before the last "<", the text is
  // unchanged. For "<<a@b>>", open is 1 and close is 6; both step back once, to 0 and 5, giving ""
  // + text.substr(1, 5) = "<a@b>". Anything after the run of ">" is dropped.
  if (firstOpen == open || stepClose < open) return text;
  return text.substr(0, firstOpen) + text.substr(open, stepClose - open + 1);
}

}  // namespace

RfcMailAddress RfcMailAddress::ParseMailAddress(std::string_view input) {
  const std::string original(input);
  std::string text = Decode::EncodedWord::Decode(Platform::Trim(input));
  text = CollapseDoubledBrackets(text);

  const size_t open = text.rfind('<');
  const size_t close = text.rfind('>');
  if (open != std::string::npos && close != std::string::npos) {
    // A last ">" before the last "<", as in "a > b < c@d", is malformed. The raw address keeps the
    // input as given, before trimming and decoding.
    if (close < open) return RfcMailAddress(original);
    const std::string displayName(Platform::Trim(std::string_view(text).substr(0, open)));
    const std::string address(Platform::Trim(std::string_view(text).substr(open + 1, close - open - 1)));
    // Empty brackets, as in "<>", fall through to the whole-text checks below; with no "@" they
    // become a raw address.
    if (!address.empty()) {
      std::optional<MailAddress> parsed = MailAddress::TryCreate(address, displayName);
      if (!parsed) return RfcMailAddress(original);
      // The stored raw text is the decoded and collapsed text, not the original input.
      return RfcMailAddress(std::move(*parsed), text);
    }
  }
  // A text without "@", such as "Undisclosed recipients", becomes a raw address of the decoded
  // text, which then serves as its ShownName.
  if (text.find('@') == std::string::npos) return RfcMailAddress(text);
  std::optional<MailAddress> parsed = MailAddress::TryCreate(text);
  if (!parsed) return RfcMailAddress(original);
  return RfcMailAddress(std::move(*parsed), text);
}

std::vector<RfcMailAddress> RfcMailAddress::ParseMailAddresses(std::string_view input) {
  std::vector<RfcMailAddress> addresses;
  for (const std::string& piece : Decode::Utility::SplitStringWithCharNotInsideQuotes(input, ',')) {
    addresses.push_back(ParseMailAddress(piece));
  }
  return addresses;
}

}  // namespace RivUroraz::Mime::Header
