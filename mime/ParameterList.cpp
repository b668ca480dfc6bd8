/*
 * Keeps an ordered list of Parameter objects with a name index, and parses and writes header
 * parameter lists. items_, connections_ and byName_ change together. connections_ holds, at the
 * same index, the subscription to that parameter's Changed, so edits made inside a parameter reach
 * the list's Changed; the boundary event also fires when a "boundary" parameter is involved.
 * version_ grows on every structural change and invalidates outstanding iterators. TryParse first
 * collects name=value pairs, grouping RFC 2231 numbered sections by name. It then decodes each
 * entry into a Parameter, keeping the charset and method it arrived in for a later Encode.
 */
#include "mime/ParameterList.h"

#include <algorithm>
#include <utility>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "mime/encodings/HexDecoder.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Decoder.h"
#include "platform/DecoderFallback.h"
#include "platform/EncoderFallback.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Missive {

namespace {

// The comparison ignores case, so "Boundary" also triggers the boundary event.
bool IsBoundary(std::string_view name) { return Platform::EqualsOrdinalIgnoreCase(name, "boundary"); }

constexpr const char* DuplicateName = "A parameter of that name already exists.";

}  // namespace

// ---- Enumeration ----------------------------------------------------------------------------

void ParameterList::const_iterator::Check() const {
  // An iterator is valid only while its version equals the list's version_. Add, Insert, Set by
  // index, Remove and Clear invalidate it; a value change inside a Parameter does not.
  if (list_ == nullptr || version_ != list_->version_) {
    throw Platform::InvalidOperationException(Platform::Wordings::CollectionModified);
  }
}

const std::shared_ptr<Parameter>& ParameterList::const_iterator::operator*() const {
  Check();
  // Dereferencing past the end throws instead of reading outside items_.
  if (index_ >= list_->items_.size()) throw Platform::InvalidOperationException();
  return list_->items_[index_];
}

ParameterList::const_iterator& ParameterList::const_iterator::operator++() {
  Check();
  ++index_;
  return *this;
}

// ---- The list -------------------------------------------------------------------------------

ParameterList::ParameterList() : self_(std::make_shared<ParameterList*>(this)) {}

// The subscriptions are dropped first, then the shared cell, so no parameter callback can reach
// this list once destruction has begun.
ParameterList::~ParameterList() {
  connections_.clear();
  self_.reset();
}

Platform::ScopedEventConnection ParameterList::Subscribe(Parameter& param) {
  std::weak_ptr<ParameterList*> self = self_;
  const Parameter* source = &param;
  // The list is reached only through the weak cell, locked on each call, so a callback fired after
  // the list is gone does nothing. The parameter's address is captured just to pass it back.
  return param.Changed().Add([self, source] {
    if (auto list = self.lock()) (*list)->OnParamChanged(*source);
  });
}

// Parameter offers no name setter, so the name alone decides whether the boundary event fires too.
void ParameterList::OnParamChanged(const Parameter& param) { Raise(IsBoundary(param.ParamName())); }

void ParameterList::Raise(bool boundary) {
  // The boundary event fires before the general one.
  if (boundary) boundaryChanged_.Raise();
  changed_.Raise();
}

const std::shared_ptr<Parameter>& ParameterList::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  return items_[static_cast<size_t>(index)];
}

std::optional<std::string> ParameterList::operator[](std::string_view name) const {
  auto found = byName_.find(name);
  // A missing name gives nullopt, so an empty value is distinguishable from an absent parameter.
  if (found == byName_.end()) return std::nullopt;
  return found->second->Value();
}

void ParameterList::Set(std::string_view name, std::string value) {
  auto found = byName_.find(name);
  // An existing parameter is changed in place, keeping its position, and the list hears of it
  // through the subscription. A new parameter goes to the end, and its constructor rejects an
  // invalid name.
  if (found != byName_.end()) {
    found->second->SetValue(std::move(value));
    return;
  }
  Add(std::make_shared<Parameter>(std::string(name), std::move(value)));
}

void ParameterList::Set(int32_t index, std::shared_ptr<Parameter> value) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!value) throw Platform::ArgumentNullException("value");
  const auto at = static_cast<size_t>(index);
  const std::shared_ptr<Parameter> old = items_[at];
  if (old == value) return;

  // A replacement whose name differs only in case from the old one skips the duplicate check. Any
  // other name already present throws before anything changes.
  const bool sameName = Platform::EqualsOrdinalIgnoreCase(old->ParamName(), value->ParamName());
  if (!sameName && byName_.count(value->ParamName()) != 0) throw Platform::ArgumentException(DuplicateName, "value");
  // The index, the subscription and the slot are all replaced before the events fire. The boundary
  // event fires if either the old or the new name is "boundary".
  byName_.erase(old->ParamName());
  byName_.emplace(value->ParamName(), value);
  connections_[at] = Subscribe(*value);
  items_[at] = value;
  ++version_;
  Raise(IsBoundary(old->ParamName()) || IsBoundary(value->ParamName()));
}

void ParameterList::Add(std::shared_ptr<Parameter> param) {
  if (!param) throw Platform::ArgumentNullException("param");
  // Appending takes the same private path as Insert, so the duplicate check and the events are
  // identical.
  Insert(items_.size(), std::move(param), "param");
}

void ParameterList::Insert(int32_t index, std::shared_ptr<Parameter> param) {
  // index may equal Count, which appends.
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!param) throw Platform::ArgumentNullException("param");
  Insert(static_cast<size_t>(index), std::move(param), "param");
}

void ParameterList::Insert(size_t index, std::shared_ptr<Parameter> param, const char* paramName) {
  // The caller's argument name goes into the exception. connections_ is inserted at the same index
  // as items_ so the two stay parallel.
  if (byName_.count(param->ParamName()) != 0) throw Platform::ArgumentException(DuplicateName, paramName);
  const bool boundary = IsBoundary(param->ParamName());
  connections_.insert(connections_.begin() + static_cast<std::ptrdiff_t>(index), Subscribe(*param));
  byName_.emplace(param->ParamName(), param);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(param));
  ++version_;
  Raise(boundary);
}

void ParameterList::RemoveAtCore(size_t index) {
  // The shared_ptr is copied first so that the parameter and its name outlive the erase from
  // items_ and byName_, and the event can still test for "boundary".
  const std::shared_ptr<Parameter> param = items_[index];
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
  byName_.erase(param->ParamName());
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  ++version_;
  Raise(IsBoundary(param->ParamName()));
}

bool ParameterList::Remove(const std::shared_ptr<Parameter>& param) {
  const int32_t index = IndexOf(param);
  if (index < 0) return false;
  RemoveAtCore(static_cast<size_t>(index));
  return true;
}

bool ParameterList::Remove(std::string_view name) {
  auto found = byName_.find(name);
  if (found == byName_.end()) return false;
  // The name lookup only finds the object; removal then goes by identity through IndexOf.
  return Remove(std::shared_ptr<Parameter>(found->second));
}

void ParameterList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  RemoveAtCore(static_cast<size_t>(index));
}

void ParameterList::Clear() {
  bool boundary = false;
  // Clear bumps the version and raises Changed even on an empty list. The boundary event fires if
  // any removed parameter was named boundary.
  for (const auto& param : items_) boundary = boundary || IsBoundary(param->ParamName());
  connections_.clear();
  byName_.clear();
  items_.clear();
  ++version_;
  Raise(boundary);
}

bool ParameterList::Contains(std::string_view name) const { return byName_.count(name) != 0; }

int32_t ParameterList::IndexOf(const std::shared_ptr<Parameter>& param) const {
  if (!param) throw Platform::ArgumentNullException("param");
  for (size_t i = 0; i < items_.size(); ++i) {
    // Matching is by object identity, not by name, so an equal but distinct Parameter is not
    // found.
    if (items_[i] == param) return static_cast<int32_t>(i);
  }
  return -1;
}

void ParameterList::Encode(const FormatOptions& options, std::string& builder, int32_t& column,
                           const std::shared_ptr<const Platform::Encoding>& charset) const {
  // All parameters share the one column, so each folds relative to where the previous one ended.
  for (const auto& param : items_) param->Encode(options, builder, column, charset);
}

void ParameterList::WriteTo(std::string& builder) const {
  // Every parameter gets a "; " prefix and a quoted value, with no folding, so the text starts
  // with "; " unless the list is empty.
  for (const auto& param : items_) {
    builder.append("; ");
    param->WriteTo(builder);
  }
}

std::string ParameterList::ToString() const {
  std::string text;
  WriteTo(text);
  return text;
}

// ---- Parsing --------------------------------------------------------------------------------

namespace {

using Text = std::span<const uint8_t>;
using Utils::ParseUtils;

// One parsed name=value pair. The value lies in the input, or in joined when a loose value was
// continued across lines.
struct NameValuePair {
  std::string name;
  Text source;
  Platform::Bytes joined;
  // usesJoined picks joined over source, and valueStart and valueLength index into whichever is
  // chosen. encoded means a '*' stood directly before '='. sectionId is set only for numbered
  // pairs.
  bool usesJoined = false;
  int32_t valueStart = 0;
  int32_t valueLength = 0;
  bool encoded = false;
  std::optional<int32_t> sectionId;

  Text Source() const noexcept { return usesJoined ? Text(joined) : source; }
  Text Value() const noexcept {
    return Source().subspan(static_cast<size_t>(valueStart), static_cast<size_t>(valueLength));
  }
};

std::string FormatOffset(const char* format, int32_t offset) {
  // The offset is formatted with the invariant culture, so messages do not vary with locale.
  return Platform::Format(Platform::CultureInfo::InvariantCulture(), format, offset);
}

std::string Ascii(Text bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Non-ASCII bytes become '?'.
  for (const uint8_t b : bytes) text.push_back(b < 128 ? static_cast<char>(b) : '?');
  return text;
}

bool Skip(Text text, int32_t& index, int32_t endIndex, bool throwOnError) {
  return ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError);
}

// Either throws with the span from the name's start to the failure point, or returns false for the
// caller to pass on.
bool Incomplete(int32_t nameStart, int32_t index, bool throwOnError) {
  if (throwOnError) {
    throw ParseException(FormatOffset("Incomplete parameter at offset {0}", nameStart), nameStart, index);
  }
  return false;
}

bool TryParseNameValuePair(const ParserOptions& options, Text text, int32_t& index, int32_t endIndex,
                           bool throwOnError, NameValuePair& pair) {
  pair = NameValuePair{};
  if (!Skip(text, index, endIndex, throwOnError)) return false;
  const int32_t nameStart = index;
  while (index < endIndex && Utils::ByteExtensions::IsAttrChar(text[static_cast<size_t>(index)])) ++index;
  if (index == nameStart) {
    if (throwOnError) {
      throw ParseException(FormatOffset("Invalid parameter name token at offset {0}", nameStart), nameStart, index);
    }
    return false;
  }
  pair.name = Ascii(text.subspan(static_cast<size_t>(nameStart), static_cast<size_t>(index - nameStart)));

  // Skip, then fail when the text ends.
  auto skipToMore = [&]() -> bool {
    if (!Skip(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) return Incomplete(nameStart, index, throwOnError);
    return true;
  };
  if (!skipToMore()) return false;

  if (text[static_cast<size_t>(index)] == '*') {
    ++index;
    if (!skipToMore()) return false;
    pair.encoded = true;
  }
  // A number after the optional '*' marks a section and cancels that '*'. So "title*0=" is section
  // 0 unescaped, "title*0*=" is section 0 escaped, and "title*=" is escaped with no section.
  // Comments and white space may sit between the pieces.
  int32_t section = 0;
  if (ParseUtils::TryParseInt32(text, index, endIndex, section)) {
    pair.sectionId = section;
    pair.encoded = false;
    if (!skipToMore()) return false;
    if (text[static_cast<size_t>(index)] == '*') {
      ++index;
      if (!skipToMore()) return false;
      pair.encoded = true;
    }
  }
  if (text[static_cast<size_t>(index)] != '=') return Incomplete(nameStart, index, throwOnError);
  ++index;
  if (!skipToMore()) return false;

  pair.source = text;
  const int32_t valueStart = index;
  const bool strict = options.ParameterConformance() == RfcComplianceMode::Rigorous;
  // A quoted value keeps its quotes in the span; they are removed in the second pass. Rigorous
  // mode accepts only a token. Otherwise a loose value runs to ';' or a line break.
  if (text[static_cast<size_t>(index)] == '"') {
    ParseUtils::SkipQuoted(text, index, endIndex, false);  // an unterminated string runs to the end
    pair.valueStart = valueStart;
    pair.valueLength = index - valueStart;
  } else if (strict) {
    ParseUtils::SkipToken(text, index, endIndex);
    pair.valueStart = valueStart;
    pair.valueLength = index - valueStart;
  } else {
    auto stop = [&](int32_t i) {
      const uint8_t c = text[static_cast<size_t>(i)];
      return c == ';' || c == '\r' || c == '\n';
    };
    while (index < endIndex && !stop(index)) ++index;
    // Example: "a b\r\n c;" first stops at '\r' with "a b". The loop then skips the CR and LF,
    // appends " c" and ends at ';', giving "a b c"; a continuation line keeps its leading space.
    if (index < endIndex && text[static_cast<size_t>(index)] != ';') {
      // The value continues on the following lines: join the pieces without their line breaks.
      pair.joined.assign(text.begin() + valueStart, text.begin() + index);
      while (index < endIndex && text[static_cast<size_t>(index)] != ';') {
        const uint8_t c = text[static_cast<size_t>(index)];
        if (c == '\r' || c == '\n') {
          ++index;
          continue;
        }
        const int32_t piece = index;
        while (index < endIndex && !stop(index)) ++index;
        pair.joined.insert(pair.joined.end(), text.begin() + piece, text.begin() + index);
      }
      pair.usesJoined = true;
      pair.valueStart = 0;
      pair.valueLength = static_cast<int32_t>(pair.joined.size());
    } else {
      pair.valueStart = valueStart;
      pair.valueLength = index - valueStart;
    }
    const Text source = pair.Source();
    // Trailing white space is trimmed from loose values only. Quoted and token values keep their
    // exact spans.
    while (pair.valueLength > 0 &&
           Utils::ByteExtensions::IsWhitespace(source[static_cast<size_t>(pair.valueStart + pair.valueLength - 1)])) {
      --pair.valueLength;
    }
  }
  return true;
}

// The charset name before "'language'" at the start of text[index, endIndex); index moves past the
// second apostrophe.
bool TryGetCharset(Text text, int32_t& index, int32_t endIndex, std::string& charset) {
  // Example: "utf-8'en'%C3%A9" yields "utf-8" and leaves index at '%'. Both apostrophes are
  // required and the charset must not be empty; the language between them is skipped.
  int32_t first = index;
  while (first < endIndex && text[static_cast<size_t>(first)] != '\'') ++first;
  if (first >= endIndex || first == index) return false;
  int32_t second = first + 1;
  while (second < endIndex && text[static_cast<size_t>(second)] != '\'') ++second;
  if (second >= endIndex) return false;
  charset = Ascii(text.subspan(static_cast<size_t>(index), static_cast<size_t>(first - index)));
  index = second + 1;
  return true;
}

// Percent-decodes value and turns the bytes into text with the decoder of the group's charset,
// which the first call establishes (Latin-1 when the charset is missing or unknown).
std::string DecodeRfc2231(std::shared_ptr<const Platform::Encoding>& encoding,
                          std::unique_ptr<Platform::Decoder>& decoder, Encodings::HexDecoder& hex, Text value,
                          bool flush) {
  int32_t index = 0;
  const auto end = static_cast<int32_t>(value.size());
  // A decoder is made only on the first call of a group. Later sections reuse it, so a multi-byte
  // character split across sections still decodes, and those sections are not searched for a
  // charset prefix.
  if (!decoder) {
    std::string charset;
    encoding = nullptr;
    if (TryGetCharset(value, index, end, charset)) {
      // Looked up by code page first, so an unknown name costs no exception.
      const int codePage = Utils::CharsetUtils::GetCodePage(charset);
      if (codePage != -1) {
        // With the '?' replacement fallbacks, bytes the charset cannot decode come out as '?'
        // instead of throwing.
        encoding = Platform::Encoding::TryGetEncoding(codePage,
                                                      std::make_shared<Platform::EncoderReplacementFallback>("?"),
                                                      std::make_shared<Platform::DecoderReplacementFallback>("?"));
      }
    }
    if (!encoding) encoding = Platform::Encoding::Latin1();
    decoder = encoding->GetDecoder();
  }
  const Text rest = value.subspan(static_cast<size_t>(index));
  // The buffer is sized by the hex decoder's estimate, and only the length Decode reports is
  // passed on. flush tells the text decoder whether to finish any pending sequence.
  Platform::Bytes bytes(static_cast<size_t>(hex.EstimateOutputLength(static_cast<int32_t>(rest.size()))));
  const int32_t length = hex.Decode(rest, bytes);
  return decoder->GetChars(Text(bytes).first(static_cast<size_t>(length)), flush);
}

// At least two bytes are required, so a lone '"' is not taken as quoted.
bool StartsWithQuote(Text value) { return value.size() >= 2 && value[0] == '"'; }

}  // namespace

bool ParameterList::TryParse(const ParserOptions& options, std::span<const uint8_t> text, int32_t& index,
                             int32_t endIndex, bool throwOnError, std::shared_ptr<ParameterList>& list) {
  // list stays null whenever false is returned or an exception escapes.
  list = nullptr;
  // First pass: the pairs in input order; a numbered group is one entry of pairs, its sections are
  // collected by name.
  std::vector<NameValuePair> pairs;
  std::unordered_map<std::string, std::vector<NameValuePair>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      groups;
  const bool strict = options.ParameterConformance() == RfcComplianceMode::Rigorous;

  for (;;) {
    if (!Skip(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) break;
    // Extra ';' separators, including a leading one, are skipped.
    if (text[static_cast<size_t>(index)] == ';') {
      ++index;
      continue;
    }
    bool more = true;
    while (more) {
      NameValuePair pair;
      if (!TryParseNameValuePair(options, text, index, endIndex, throwOnError, pair)) return false;
      if (!Skip(text, index, endIndex, throwOnError)) return false;
      // The first section of a name is copied into pairs, so the group's value lands where that
      // section first appeared. Later sections of the name, in any order, go only into the group.
      // groups matches names without regard to case.
      if (pair.sectionId) {
        auto group = groups.find(pair.name);
        if (group != groups.end()) {
          group->second.push_back(std::move(pair));
        } else {
          groups[pair.name].push_back(pair);
          pairs.push_back(std::move(pair));
        }
      } else {
        pairs.push_back(std::move(pair));
      }

      more = false;
      if (index >= endIndex) break;
      if (text[static_cast<size_t>(index)] == ';') {
        ++index;
      } else if (strict) {
        if (throwOnError) {
          throw ParseException(FormatOffset("Invalid parameter list token at offset {0}", index), index, index);
        }
        return false;
      } else {
        more = true;  // a missing ';' is forgiven: the next pair follows at once
      }
    }
  }

  // Second pass: build the parameters.
  auto result = std::make_shared<ParameterList>();
  Encodings::HexDecoder hex;
  for (const NameValuePair& pair : pairs) {
    // Each entry starts with no encoding and no decoder, so a charset never carries over from one
    // parameter to the next.
    std::shared_ptr<const Platform::Encoding> encoding;
    std::unique_ptr<Platform::Decoder> decoder;
    ParameterEncodingMethod method = ParameterEncodingMethod::Default;
    std::string value;

    if (pair.sectionId) {
      method = ParameterEncodingMethod::Rfc2231;
      std::vector<NameValuePair>& sections = groups[pair.name];
      // The sort is stable, so repeated section numbers keep their input order. Example:
      // title*1*=...; title*0*=utf-8''... are decoded as 0 then 1, and the charset comes from
      // section 0.
      std::stable_sort(sections.begin(), sections.end(),
                       [](const NameValuePair& a, const NameValuePair& b) { return *a.sectionId < *b.sectionId; });
      std::shared_ptr<const Platform::Encoding> established;
      for (size_t i = 0; i < sections.size(); ++i) {
        const NameValuePair& section = sections[i];
        Text bytes = section.Value();
        if (section.encoded) {
          if (bytes.size() >= 2 && bytes.front() == '"' && bytes.back() == '"') bytes = bytes.subspan(1, bytes.size() - 2);
          // Flushing only at the end of a run of escaped sections keeps intact a byte sequence cut
          // between two of them.
          const bool flush = i + 1 == sections.size() || !sections[i + 1].encoded;
          value += DecodeRfc2231(encoding, decoder, hex, bytes, flush);
          // The first escaped section's charset becomes the parameter's ValueCharset.
          if (!established) established = encoding;
        } else if (!bytes.empty()) {
          // Plain sections go through the parser's charset conversion and are unquoted when
          // quoted. The hex decoder is reset before the next escaped section.
          std::string plain = Utils::CharsetUtils::ConvertToUnicode(options, bytes, 0, static_cast<int32_t>(bytes.size()));
          value += StartsWithQuote(bytes) ? Utils::MimeUtils::Unquote(plain) : plain;
          hex.Reset();
        }
      }
      hex.Reset();
      encoding = established;
    } else if (pair.encoded) {
      method = ParameterEncodingMethod::Rfc2231;
      Text bytes = pair.Value();
      // A leading quote is dropped even without a closing one, since an unterminated quoted string
      // runs to the end of the input.
      if (StartsWithQuote(bytes)) {
        bytes = bytes.subspan(1);
        if (!bytes.empty() && bytes.back() == '"') bytes = bytes.first(bytes.size() - 1);
      }
      value = DecodeRfc2231(encoding, decoder, hex, bytes, true);
      hex.Reset();
    } else {
      // Only plain values yield to an earlier parameter of the same name, and an RFC 2231 entry
      // later overwrites them below. For filename="a.txt"; filename*=utf-8''b.txt the result is
      // b.txt, and in the reverse order the plain one is skipped.
      if (result->Contains(pair.name)) continue;  // the first plain occurrence wins
      const Text bytes = pair.Value();
      int32_t codePage = -1;
      if (StartsWithQuote(bytes)) {
        const Platform::Bytes unquoted =
            Utils::MimeUtils::Unquote(bytes, 0, static_cast<int32_t>(bytes.size()), false);
        value = Utils::Rfc2047::DecodeText(options, unquoted, 0, static_cast<int32_t>(unquoted.size()), codePage);
      } else if (!bytes.empty()) {
        value = Utils::Rfc2047::DecodeText(options, bytes, 0, static_cast<int32_t>(bytes.size()), codePage);
      }
      // DecodeText may report a code page. When it is neither UTF-8 (65001) nor 0 and the platform
      // has it, the charset is kept with the Rfc2047 method so re-encoding uses it again.
      if (codePage != -1 && codePage != 65001 && codePage != 0) {
        encoding = Platform::Encoding::TryGetEncoding(codePage);
        if (encoding) method = ParameterEncodingMethod::Rfc2047;
      }
    }

    // A later RFC 2231 entry overwrites the charset, value and method of an existing parameter in
    // place. Each setter may raise Changed on the new list.
    auto found = result->byName_.find(pair.name);
    if (found != result->byName_.end()) {
      found->second->SetValueCharset(encoding);
      found->second->SetValue(std::move(value));
      found->second->SetEncodingMethod(method);
    } else {
      // The constructor that takes an encoding is used only when there is a charset, since it
      // rejects null.
      auto param = encoding ? std::make_shared<Parameter>(encoding, pair.name, std::move(value))
                            : std::make_shared<Parameter>(pair.name, std::move(value));
      param->SetEncodingMethod(method);
      result->Add(std::move(param));
    }
  }
  list = std::move(result);
  return true;
}

}  // namespace Missive
