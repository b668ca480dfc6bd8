/*
 * Reads RFC 5322 addresses from a byte span by advancing one shared index passed by reference.
 * TryParseAddressList calls TryParseAddress once per item and consumes the commas between items.
 * TryParseAddress reads a leading phrase, then picks a form from the byte after it: ':' starts a
 * group (TryParseGroup recurses back into the list parser), ',' ';' '>' or end gives a local-only
 * mailbox, '@' a bare addr-spec, and '<' an angle-addr handled by TryParseMailbox.
 * TryParseAddrspec joins a local part from TryParseLocalPart with a domain. On error each function
 * either throws ParseException, when errors are reported, or returns false; Rigorous conformance
 * turns many tolerances into errors.
 */
#include "mime/AddressParser.h"

#include <algorithm>

#include "mime/GroupAddress.h"
#include "mime/MailboxAddress.h"
#include "mime/ParseException.h"
#include "mime/encodings/Punycode.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Missive {

namespace {

using Utils::ByteExtensions::Is;
using Utils::CharType;
using Utils::ParseUtils;
using Text = AddressParser::Text;

// Bytes that end an addr-spec without a domain inside an address: ',' between addresses, '>' after
// an angle-addr, ';' at a group's end.
constexpr std::string_view kAddrspecSentinels = ",>;";

// No bounds check; each caller tests index < endIndex first.
uint8_t At(Text text, int32_t index) { return text[static_cast<size_t>(index)]; }

// Views bytes [start, end) as chars and needs end >= start.
std::string_view Slice(Text text, int32_t start, int32_t end) {
  return std::string_view(reinterpret_cast<const char*>(text.data()) + start, static_cast<size_t>(end - start));
}

// Formats the one integer into the message. tokenIndex marks where the failing token began and
// errorIndex where parsing stopped.
[[noreturn]] void Throw(std::string_view format, int32_t value, int32_t tokenIndex, int32_t errorIndex) {
  throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), format, value), tokenIndex,
                       errorIndex);
}

// Reports the byte at index and its offset, with both exception offsets set to index.
[[noreturn]] void ThrowUnexpected(Text text, int32_t index) {
  throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), "Unexpected '{0}' token at offset {1}",
                                        static_cast<char32_t>(At(text, index)), index),
                       index, index);
}

bool SkipCfws(Text text, int32_t& index, int32_t endIndex, bool throwOnError) {
  return ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError);
}

// Succeeds only when at least one phrase-atom byte was consumed, leaving index on the first byte
// that is not one.
bool SkipPhraseAtom(Text text, int32_t& index, int32_t endIndex) {
  const int32_t start = index;
  while (index < endIndex && Is(At(text, index), CharType::IsPhraseAtom)) ++index;
  return index > start;
}

// A code page the charset utilities cannot resolve falls back to UTF-8.
std::shared_ptr<const Platform::Encoding> EncodingOf(int32_t codePage) {
  return Utils::CharsetUtils::GetEncodingOrDefault(codePage, Platform::Encoding::UTF8());
}

// The display name in a comment after an addr-spec: the decoded inside, trimmed.
std::string CommentName(const ParserOptions& options, Text text, int32_t commentStart, int32_t commentEnd) {
  // commentStart is on '(' and commentEnd just past ')', so the inside is [start, commentEnd - 1);
  // for "()" at 10, start is 11 and count is 0, and max keeps count from going negative.
  const int32_t start = commentStart + 1;
  const int32_t count = std::max(0, commentEnd - 1 - start);
  return std::string(Platform::Trim(Utils::Rfc2047::DecodePhrase(options, text, start, count)));
}

// Parses an angle-addr with index on '<'. The caller passes the already decoded display name and
// the code page found while decoding it. An optional obsolete route ("@a,@b:") comes before the
// addr-spec.
bool TryParseMailbox(const ParserOptions& options, Text text, int32_t tokenIndex, int32_t& index, int32_t endIndex,
                     std::string name, int32_t codePage, bool throwOnError,
                     std::shared_ptr<InternetAddress>& address) {
  const bool rigorous = options.AddressConformance() == RfcComplianceMode::Rigorous;
  auto encoding = EncodingOf(codePage);

  ++index;  // '<'
  // Repeated '<' are skipped unless Rigorous, so "<<j@x>" reads like "<j@x>".
  if (index < endIndex && At(text, index) == '<') {
    if (rigorous) {
      if (throwOnError) Throw("Excessive angle brackets at offset {0}", index, tokenIndex, index);
      return false;
    }
    while (index < endIndex && At(text, index) == '<') ++index;
  }

  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex) {
    if (throwOnError) Throw("Incomplete mailbox at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }

  std::vector<std::string> route;
  if (At(text, index) == '@') {
    // Called with throwOnError false so that this function raises its own route message instead.
    if (!DomainList::TryParse(text, index, endIndex, false, route)) {
      if (throwOnError) Throw("Invalid route in mailbox at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    // A route must end with ':' before the addr-spec starts.
    if (index >= endIndex || At(text, index) != ':') {
      if (throwOnError) Throw("Incomplete route in mailbox at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    ++index;
    if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) {
      if (throwOnError) Throw("Incomplete mailbox at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
  }

  std::string addrspec;
  int32_t atSignIndex = -1;
  // Sentinels ',', '>' and ';' let an addr-spec without a domain end at the closing bracket.
  if (!AddressParser::TryParseAddrspec(text, index, endIndex, kAddrspecSentinels, options.AddressConformance(),
                                       throwOnError, addrspec, atSignIndex)) {
    return false;
  }
  // Comments and white space may sit between the addr-spec and '>'.
  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;

  if (index < endIndex && At(text, index) == '>') {
    ++index;
    if (index < endIndex && At(text, index) == '>') {
      if (rigorous) {
        if (throwOnError) Throw("Excessive angle brackets at offset {0}", index, tokenIndex, index);
        return false;
      }
      while (index < endIndex && At(text, index) == '>') ++index;
    }
  } else if (rigorous) {
    if (throwOnError) Throw("Unexpected end of mailbox at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }

  // atSignIndex is -1 when the addr-spec had no domain.
  address = std::make_shared<MailboxAddress>(std::move(encoding), std::move(name), std::move(route),
                                             std::move(addrspec), atSignIndex);
  return true;
}

// Parses a group's members, with index on the ':' after the group name and groupDepth already
// incremented by the caller. It returns true unless it throws: members that fail to parse leave an
// empty group.
bool TryParseGroup(AddressParserFlags flags, const ParserOptions& options, Text text, int32_t tokenIndex,
                   int32_t& index, int32_t endIndex, int32_t groupDepth, std::string name, int32_t codePage,
                   std::shared_ptr<InternetAddress>& address) {
  auto encoding = EncodingOf(codePage);

  ++index;  // ':'
  while (index < endIndex && (At(text, index) == ':' || Is(At(text, index), CharType::IsBlank))) ++index;

  std::vector<std::shared_ptr<InternetAddress>> members;
  // isGroup true makes the list stop before ';' and leave it for the check below. Mailboxes are
  // forced on, so a group is allowed to hold them.
  if (!AddressParser::TryParseAddressList(flags | AddressParserFlags::MailboxesAllowed, options, text, index,
                                          endIndex, true, groupDepth, members)) {
    // On failure index may already sit past part of the members; the search for ';' below resumes
    // from there.
    members.clear();
  }
  auto group = std::make_shared<GroupAddress>(std::move(encoding), std::move(name), std::move(members));

  if (index < endIndex && At(text, index) == ';') {
    ++index;
  } else if (HasFlag(flags, AddressParserFlags::ReportErrors) &&
             options.AddressConformance() == RfcComplianceMode::Rigorous) {
    // Only Rigorous mode with error reporting rejects a group missing its ';'.
    Throw("Expected to find ';' at offset {0}", index, tokenIndex, index);
  } else {
    while (index < endIndex && At(text, index) != ';') ++index;
  }
  address = std::move(group);
  return true;
}

}  // namespace

// Builds a local part from words, each a quoted string (kept with its quotes) or a run of atom
// bytes, joined by dots. Permissive mode also allows "\@" inside an atom, rewritten to "%40", and
// allows runs of dots and a dot just before '@'. Bytes that are not valid UTF-8 fail in Rigorous
// mode and are otherwise decoded as Latin-1.
bool AddressParser::TryParseLocalPart(Text text, int32_t& index, int32_t endIndex, RfcComplianceMode compliance,
                                      bool skipTrailingCfws, bool throwOnError, std::string& localPart) {
  const int32_t tokenIndex = index;
  std::string value;
  while (true) {
    const int32_t wordStart = index;
    bool escapedAt = false;
    if (index < endIndex && At(text, index) == '"') {
      if (!ParseUtils::SkipQuoted(text, index, endIndex, throwOnError)) return false;
    } else {
      if (index >= endIndex || !Is(At(text, index), CharType::IsAtom)) {
        if (throwOnError) Throw("Invalid local-part at offset {0}", tokenIndex, tokenIndex, index);
        return false;
      }
      while (index < endIndex) {
        if (Is(At(text, index), CharType::IsAtom)) {
          ++index;
        } else if (compliance == RfcComplianceMode::Permissive && At(text, index) == '\\' && index + 1 < endIndex &&
                   At(text, index + 1) == '@') {
          index += 2;
          escapedAt = true;
        } else {
          break;
        }
      }
    }

    const std::string_view bytes = Slice(text, wordStart, index);
    std::string word;
    // Example: a lone 0xE9 byte is not valid UTF-8; outside Rigorous it is read through strict
    // Latin-1 as "é".
    if (Platform::IsValidUtf8(bytes)) {
      word = std::string(bytes);
    } else {
      if (compliance == RfcComplianceMode::Rigorous) {
        if (throwOnError) {
          throw ParseException("Internationalized local-part tokens may only contain UTF-8 characters.", wordStart,
                               wordStart);
        }
        return false;
      }
      word = Utils::CharsetUtils::StrictLatin1()->GetString(Text(text.data() + wordStart, bytes.size()));
    }
    // Example: the word a\@b becomes a%40b, so the result holds only the one real '@' added by
    // TryParseAddrspec.
    if (escapedAt) {
      std::string replaced;
      for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == '@') {
          replaced.append("%40");
          ++i;
        } else {
          replaced.push_back(word[i]);
        }
      }
      word = std::move(replaced);
    }
    value.append(word);

    // Saved so that, when skipTrailingCfws is false, index returns to the end of the word and a
    // trailing comment is left for the caller to read as a display name.
    const int32_t afterWord = index;
    if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex || At(text, index) != '.') {
      if (!skipTrailingCfws) index = afterWord;
      break;
    }

    // Outside Permissive mode the loop appends one dot and goes back for a word, which must then
    // follow. In Permissive mode "a..b" keeps both dots, and "a.@x" stops here with local part
    // "a.".
    bool endsBeforeAt = false;
    do {
      value.push_back('.');
      ++index;
      if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
      if (index >= endIndex) {
        if (throwOnError) Throw("Incomplete local-part at offset {0}", tokenIndex, tokenIndex, index);
        return false;
      }
      if (compliance != RfcComplianceMode::Permissive) break;
      if (At(text, index) == '@') {
        endsBeforeAt = true;
        break;
      }
    } while (At(text, index) == '.');
    if (endsBeforeAt) break;
  }
  localPart = std::move(value);
  return true;
}

// Parses a local part and then an optional domain. If the local part is followed by end of input
// or a sentinel, the result is the local part alone with atSignIndex -1. Otherwise '@' must
// follow, then a bracketed domain literal or a dot-atom domain.
bool AddressParser::TryParseAddrspec(Text text, int32_t& index, int32_t endIndex, std::string_view sentinels,
                                     RfcComplianceMode compliance, bool throwOnError, std::string& addrspec,
                                     int32_t& atSignIndex) {
  const int32_t tokenIndex = index;
  std::string localPart;
  if (!TryParseLocalPart(text, index, endIndex, compliance, true, throwOnError, localPart)) return false;

  if (index >= endIndex || ParseUtils::IsSentinel(At(text, index), sentinels)) {
    addrspec = std::move(localPart);
    atSignIndex = -1;
    return true;
  }
  // Any byte other than '@' after the local part is an error, even one that the caller might treat
  // as a separator but did not pass as a sentinel.
  if (At(text, index) != '@') {
    if (throwOnError) Throw("Invalid addr-spec token at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }
  ++index;
  if (index >= endIndex) {
    if (throwOnError) Throw("Incomplete addr-spec token at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }
  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex) {
    if (throwOnError) Throw("Incomplete addr-spec token at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }

  std::string domain;
  if (At(text, index) == '[') {
    if (!ParseUtils::TryParseDomainLiteral(text, index, endIndex, throwOnError, domain)) return false;
  } else {
    if (!ParseUtils::TryParseDotAtom(text, index, endIndex, sentinels, throwOnError, "domain", domain)) return false;
    // IDN-encoded domains are stored decoded from Punycode.
    if (ParseUtils::IsIdnEncoded(domain)) domain = Encodings::Punycode::Shared().Decode(domain);
  }

  // Counted in UTF-16 units, not bytes: for "jörg" the value is 4, though the UTF-8 local part is
  // 5 bytes.
  atSignIndex = static_cast<int32_t>(Platform::Utf16Length(localPart));
  addrspec = std::move(localPart);
  addrspec.push_back('@');
  addrspec.append(domain);
  return true;
}

// Parses one address starting at index and resets address first, so a failure never leaves a stale
// result behind. It reads the leading phrase, then dispatches on the byte after it. Each form
// reparses from tokenIndex or continues from the phrase's end as it needs.
bool AddressParser::TryParseAddress(AddressParserFlags flags, const ParserOptions& options, Text text,
                                    int32_t& index, int32_t endIndex, int32_t groupDepth,
                                    std::shared_ptr<InternetAddress>& address) {
  address.reset();
  const bool throwOnError = HasFlag(flags, AddressParserFlags::ReportErrors);
  const bool rigorous = options.AddressConformance() == RfcComplianceMode::Rigorous;

  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex) {
    if (throwOnError) throw ParseException("No address found.", index, index);
    return false;
  }

  // The phrase: a display name, or the local part of an addr-spec without angle brackets.
  const int32_t tokenIndex = index;
  // length covers the phrase up to the end of its last word, so trailing comments, white space and
  // dots are never part of the name.
  int32_t length = 0;
  bool trimLeadingQuote = false;
  // Rigorous mode accepts only atoms and quoted strings as phrase words; other modes accept phrase
  // atoms and take an unclosed quote as plain text.
  while (index < endIndex) {
    const bool quotedWord = At(text, index) == '"';
    if (rigorous) {
      if (quotedWord) {
        const int32_t quoteStart = index;
        if (!ParseUtils::SkipQuoted(text, index, endIndex, false)) {
          if (throwOnError) Throw("Incomplete quoted-string token at offset {0}", quoteStart, quoteStart, index);
          break;
        }
      } else if (!ParseUtils::SkipAtom(text, index, endIndex)) {
        break;
      }
    } else if (quotedWord) {
      const int32_t quoteStart = index;
      if (!ParseUtils::SkipQuoted(text, index, endIndex, false)) {
        // An unclosed quote is taken as text.
        index = quoteStart + 1;
        ParseUtils::SkipWhiteSpace(text, index, endIndex);
        if (!SkipPhraseAtom(text, index, endIndex)) {
          if (throwOnError) Throw("Incomplete quoted-string token at offset {0}", quoteStart, quoteStart, endIndex);
          break;
        }
        if (quoteStart == tokenIndex) trimLeadingQuote = true;
      }
    } else if (!SkipPhraseAtom(text, index, endIndex)) {
      break;
    }

    length = index - tokenIndex;
    if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    while (index < endIndex && At(text, index) == '.') {
      ++index;
      if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    }
    // With AcceptUnquotedCommas a comma after an unquoted word joins the phrase, so "Doe, John
    // <j@x>" keeps "Doe, John" as one display name.
    if (options.AcceptUnquotedCommas() && !quotedWord && index < endIndex && At(text, index) == ',') {
      ++index;
      length = index - tokenIndex;
      if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    }
  }

  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
  // At end of input the phrase is treated as if a ',' followed, so a lone word becomes a
  // local-only address.
  const uint8_t sentinel = index < endIndex ? At(text, index) : ',';
  const int32_t nameStart = tokenIndex + (trimLeadingQuote ? 1 : 0);
  const int32_t nameLength = length - (trimLeadingQuote ? 1 : 0);

  // Unquotes and RFC 2047-decodes the phrase as the display name. DecodePhrase may replace the
  // default codePage with the charset it found. The mailbox is then parsed with index on '<', and
  // tokenIndex is used for error offsets.
  auto parseAngleAddr = [&](int32_t phraseStart, int32_t phraseLength) {
    const Platform::Bytes unquoted = Utils::MimeUtils::Unquote(text, phraseStart, phraseLength, true);
    int32_t codePage = 65001;
    std::string name =
        Utils::Rfc2047::DecodePhrase(options, unquoted, 0, static_cast<int32_t>(unquoted.size()), codePage);
    return TryParseMailbox(options, text, tokenIndex, index, endIndex, std::move(name), codePage, throwOnError,
                           address);
  };

  if (sentinel == ':') {
    if (!HasFlag(flags, AddressParserFlags::GroupsAllowed)) {
      if (throwOnError) Throw("Group address token at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    // The depth limit is the smaller of the option and MaxGroupNesting, which bounds the
    // TryParseAddress → TryParseGroup → TryParseAddressList recursion.
    if (groupDepth >= std::min(options.GroupNestingLimit(), MaxGroupNesting)) {
      if (throwOnError) Throw("Exceeded maximum rfc822 group depth at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    int32_t codePage = 65001;
    std::string name = Utils::Rfc2047::DecodePhrase(options, text, nameStart, nameLength, codePage);
    // The name is decoded first, and only then unquoted.
    name = Utils::MimeUtils::Unquote(name, true);
    return TryParseGroup(flags, options, text, tokenIndex, index, endIndex, groupDepth + 1, std::move(name), codePage,
                         address);
  }

  // Here the phrase was a bare local part such as "postmaster". It is reparsed from tokenIndex
  // without skipping trailing CFWS, so in "postmaster (Admin)" the comment becomes the name
  // "Admin".
  if (sentinel == ',' || sentinel == ';' || sentinel == '>') {
    // A local part without a domain.
    if (!HasFlag(flags, AddressParserFlags::MailboxesAllowed)) {
      if (throwOnError) Throw("Addr-spec token at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    if (!options.AcceptLocalOnlyAddresses()) {
      if (throwOnError) Throw("Incomplete addr-spec token at offset {0}", tokenIndex, tokenIndex, index);
      return false;
    }
    index = tokenIndex;
    std::string localPart;
    if (!TryParseLocalPart(text, index, endIndex, options.AddressConformance(), false, throwOnError, localPart)) {
      return false;
    }
    ParseUtils::SkipWhiteSpace(text, index, endIndex);
    std::string name;
    if (index < endIndex && At(text, index) == '(') {
      const int32_t commentStart = index;
      if (ParseUtils::SkipComment(text, index, endIndex)) name = CommentName(options, text, commentStart, index);
    }
    if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
    // A stray '>' is consumed unless Rigorous mode rejects it.
    if (index < endIndex && At(text, index) == '>') {
      if (rigorous) {
        if (throwOnError) Throw("Unexpected '>' token at offset {0}", index, tokenIndex, index);
        return false;
      }
      ++index;
    }
    // Only end of input or the same sentinel byte may follow. The sentinel is left for the list
    // loop or the group to consume.
    if (index < endIndex && At(text, index) != sentinel) {
      if (throwOnError) ThrowUnexpected(text, index);
      return false;
    }
    address = std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), std::move(name), std::move(localPart), -1);
    return true;
  }

  // The remaining forms ('@' and '<') are mailboxes.
  if (!HasFlag(flags, AddressParserFlags::MailboxesAllowed)) {
    if (throwOnError) Throw("Mailbox address token at offset {0}", tokenIndex, tokenIndex, index);
    return false;
  }

  // Example: "j@x (John)" gives addr-spec "j@x" with display name "John".
  if (sentinel == '@') {
    // An addr-spec without angle brackets, perhaps followed by a name in a comment.
    index = tokenIndex;
    std::string addrspec;
    int32_t atSignIndex = -1;
    if (!TryParseAddrspec(text, index, endIndex, kAddrspecSentinels, options.AddressConformance(), throwOnError,
                          addrspec, atSignIndex)) {
      return false;
    }
    ParseUtils::SkipWhiteSpace(text, index, endIndex);
    std::string name;
    if (index < endIndex && At(text, index) == '(') {
      const int32_t commentStart = index;
      if (!ParseUtils::SkipComment(text, index, endIndex)) {
        if (throwOnError) Throw("Incomplete comment token at offset {0}", commentStart, commentStart, index);
        return false;
      }
      name = CommentName(options, text, commentStart, index);
    }
    if (!SkipCfws(text, index, endIndex, throwOnError)) return false;

    if (index < endIndex && At(text, index) == '<') {
      if (rigorous) {
        if (throwOnError) Throw("Unexpected '<' token at offset {0}", index, tokenIndex, index);
        return false;
      }
      // What came before the '<' was a display name after all.
      int32_t phraseEnd = index;
      while (phraseEnd > tokenIndex && Is(At(text, phraseEnd - 1), CharType::IsWhitespace)) --phraseEnd;
      return parseAngleAddr(tokenIndex, phraseEnd - tokenIndex);
    }
    if (index < endIndex && At(text, index) == '>') {
      if (rigorous) {
        if (throwOnError) Throw("Unexpected '>' token at offset {0}", index, tokenIndex, index);
        return false;
      }
      ++index;
    }
    address = std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), std::move(name), std::move(addrspec),
                                               atSignIndex);
    return true;
  }

  // Uses nameStart and nameLength so that a leading unclosed quote is left out of the name.
  if (sentinel == '<') return parseAngleAddr(nameStart, nameLength);

  if (throwOnError) Throw("Invalid address token at offset {0}", tokenIndex, tokenIndex, index);
  return false;
}

// Collects addresses into a local list and assigns the output only on success, so a failed parse
// leaves addresses untouched. After each item it consumes any run of commas and CFWS. A missing
// comma between two addresses is accepted except in Rigorous mode.
bool AddressParser::TryParseAddressList(AddressParserFlags flags, const ParserOptions& options, Text text,
                                        int32_t& index, int32_t endIndex, bool isGroup, int32_t groupDepth,
                                        std::vector<std::shared_ptr<InternetAddress>>& addresses) {
  const bool throwOnError = HasFlag(flags, AddressParserFlags::ReportErrors);
  const bool rigorous = options.AddressConformance() == RfcComplianceMode::Rigorous;
  std::vector<std::shared_ptr<InternetAddress>> list;

  if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex) {
    if (throwOnError) throw ParseException("No addresses found.", index, index);
    return false;
  }

  while (index < endIndex) {
    // In a group the ';' ends the list unconsumed; TryParseGroup consumes it.
    if (isGroup && At(text, index) == ';') break;
    const int32_t before = index;

    std::shared_ptr<InternetAddress> address;
    if (TryParseAddress(flags, options, text, index, endIndex, groupDepth, address)) {
      list.push_back(std::move(address));
    } else if (!HasFlag(flags, AddressParserFlags::SkipInvalid)) {
      return false;
    } else {
      while (index < endIndex && At(text, index) != ',' && !(isGroup && At(text, index) == ';')) ++index;
    }

    bool comma = false;
    while (true) {
      if (!SkipCfws(text, index, endIndex, throwOnError)) return false;
      if (index >= endIndex || (isGroup && At(text, index) == ';')) break;
      if (At(text, index) == ',') {
        ++index;
        comma = true;
        continue;
      }
      // Once a comma has been seen, the next address may start. Without any comma, only Rigorous
      // mode treats the next byte as an error.
      if (comma || !rigorous) break;
      if (throwOnError) {
        throw ParseException(isGroup ? "Expected ',' between addresses or ';' to denote the end of a group of "
                                       "addresses."
                                     : "Expected ',' between addresses.",
                             index, index);
      }
      return false;
    }

    // Every round consumes input: an address, or the bytes skipped after a failed one, or a
    // separator. Anything else would loop for ever on hostile input.
    if (index <= before) {
      throw Platform::InvalidOperationException("The address list parser made no progress.");
    }
  }

  addresses = std::move(list);
  return true;
}

// Converts value to bytes with strict UTF-8 and parses exactly one addr-spec, passing throwOnError
// true so that its errors raise ParseException rather than returning false. After the addr-spec,
// only comments and white space may follow; any other byte raises an unexpected-token error.
void AddressParser::ParseAddressValue(std::string_view value, std::string& addrspec, int32_t& atSignIndex) {
  const Platform::Bytes bytes = Utils::CharsetUtils::StrictUtf8()->GetBytes(value);
  const Text text(bytes);
  const auto endIndex = static_cast<int32_t>(bytes.size());
  int32_t index = 0;
  TryParseAddrspec(text, index, endIndex, "", ParserOptions::Default()->AddressConformance(), true, addrspec,
                   atSignIndex);
  ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, true);
  if (index < endIndex) ThrowUnexpected(text, index);
}

}  // namespace Missive
