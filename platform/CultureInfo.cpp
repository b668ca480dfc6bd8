/*
 * Maps culture names to ICU locales and keeps one CultureInfo per ICU id for the life of the
 * process, each linked to the parent found by walking ICU's parent chain up to the invariant
 * culture. A culture takes its number symbols from ICU when it is built; its collators and date
 * formats are built lazily, once per culture, under call_once. Casing uses ICU's simple
 * per-code-point mappings plus the Turkish and Azerbaijani dotted and dotless i. Comparison,
 * prefix tests and substring search go through ICU collators at a case-sensitive or a
 * case-ignoring strength, each culture's collators sharing one mutex. A table lookup gives the
 * Windows ANSI code page of a Windows locale id.
 */
#include "platform/CultureInfo.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

constexpr size_t kMaxNameLength = 85;
constexpr int32_t kIdCapacity = 160;

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// ICU locale ids that have locale data, including the legacy aliases ("zh_CN", "sr_RS").
const std::set<std::string, std::less<>>& AvailableLocales() {
  // Built once on first use and leaked, so the set outlives static destruction. If ICU cannot list
  // its locales, the set stays empty and every non-empty name is refused as unknown.
  static const auto* locales = [] {
    auto* set = new std::set<std::string, std::less<>>();
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = uloc_openAvailableByType(ULOC_AVAILABLE_WITH_LEGACY_ALIASES, &status);
    if (U_SUCCESS(status)) {
      int32_t length = 0;
      while (const char* id = uenum_next(all, &length, &status)) {
        if (U_FAILURE(status)) break;
        set->emplace(id, static_cast<size_t>(length));
      }
    }
    uenum_close(all);
    return set;
  }();
  return *locales;
}

std::string AddLikelySubtags(const std::string& id) {
  char out[kIdCapacity] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_addLikelySubtags(id.c_str(), out, kIdCapacity, &status);
  // Gives "" when ICU fails or fills the whole buffer without a terminator, so a truncated id is
  // never looked up.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  return std::string(out, static_cast<size_t>(length));
}

bool IsKnownLocale(const std::string& id) {
  const auto& available = AvailableLocales();
  // An id counts as known when ICU lists it as it stands or after likely script and region are
  // filled in. A bare language id whose data is listed only in its maximized form therefore still
  // counts.
  if (available.contains(id)) return true;
  std::string maximized = AddLikelySubtags(id);
  return !maximized.empty() && available.contains(maximized);
}

// The ICU locale id of a culture name; "" when the name is not a well-formed language tag made of
// a language, script, region and variants.
std::string IcuIdFromName(std::string_view name) {
  // Names longer than kMaxNameLength are refused before any copy is made or ICU is called.
  if (name.size() > kMaxNameLength) return {};
  std::string tag(name);
  // Underscores are accepted as separators, so "en_US" and "en-US" both become the tag "en-US".
  // Any byte outside ASCII letters, digits and '-' refuses the name.
  for (char& c : tag) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '_') c = '-';
    else if (!(u < 0x80 && (std::isalnum(u) || c == '-'))) return {};
  }
  char id[kIdCapacity] = {};
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_forLanguageTag(tag.c_str(), id, kIdCapacity, &parsed, &status);
  // parsed must cover the whole tag, so a name with trailing text ICU could not parse is refused
  // rather than cut down to its valid start.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed != static_cast<int32_t>(tag.size()) ||
      length <= 0) {
    return {};
  }
  std::string result(id, static_cast<size_t>(length));
  // Extensions ("@collation=...") and private-use parts are not cultures of their own.
  if (result.find('@') != std::string::npos) return {};
  return result;
}

// Turns an ICU id back into a hyphenated tag, for example "en_US" into "en-US"; on failure the id
// is returned as it is.
std::string NameFromIcuId(const std::string& id) {
  char tag[kIdCapacity] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_toLanguageTag(id.c_str(), tag, kIdCapacity, false, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return id;
  return std::string(tag, static_cast<size_t>(length));
}

// Calls one of ICU's uloc_get* functions with a fixed buffer. A failed call gives "", and the
// length is clamped so the copy never reads past out.
std::string Part(int32_t (*get)(const char*, char*, int32_t, UErrorCode*), const std::string& id) {
  char out[kIdCapacity] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = get(id.c_str(), out, kIdCapacity, &status);
  if (U_FAILURE(status) || length < 0) return {};
  return std::string(out, static_cast<size_t>(std::min(length, kIdCapacity - 1)));
}

// The ICU id of the parent culture; "" for the invariant culture. Chinese with a region but no
// script goes to its script's neutral culture (zh_TW -> zh_Hant), as the traditional and simplified
// resource chains expect.
std::string ParentIcuId(const std::string& id) {
  // Each pass takes one step up. A parent without locale data is skipped by stepping on from it,
  // and "root", an empty parent or no progress end the walk at the invariant culture. Example:
  // zh_TW has language zh, region TW and no script, so its parent is zh_Hant.
  std::string current = id;
  while (true) {
    std::string parent;
    const std::string language = Part(uloc_getLanguage, current);
    const std::string script = Part(uloc_getScript, current);
    const std::string region = Part(uloc_getCountry, current);
    const std::string variant = Part(uloc_getVariant, current);
    if (language == "zh" && script.empty() && !region.empty() && variant.empty()) {
      parent = (region == "TW" || region == "HK" || region == "MO") ? "zh_Hant" : "zh_Hans";
    } else {
      parent = Part(uloc_getParent, current);
    }
    if (parent.empty() || parent == "root" || parent == current) return {};
    if (IsKnownLocale(parent)) return parent;
    current = parent;
  }
}

// The cultures made so far, by ICU id. Never destroyed: references handed out stay valid while
// the process exits.
struct Registry {
  // byIcuId owns every culture made. byName points into it and is keyed by each culture's
  // canonical name, so other spellings of a name miss there and are matched again by ICU id.
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<CultureInfo>, std::less<>> byIcuId;
  std::map<std::string, const CultureInfo*, std::less<>> byName;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

}  // namespace

// The culture's collators (none and ignore-case strengths). ICU collators are shared under a
// mutex; comparisons are short.
struct CultureInfo::Collation {
  // Compare, IsPrefix and IndexOf use the ICU collators only while holding this mutex.
  std::mutex mutex;
  // tertiary tells case apart. secondary is a clone of it with case differences ignored, used for
  // CompareOptions::IgnoreCase.
  std::unique_ptr<icu::Collator> tertiary;
  std::unique_ptr<icu::Collator> secondary;
};

CultureInfo::CultureInfo(std::string name, std::string icuLocale, const CultureInfo* parent)
    : name_(std::move(name)), icuLocale_(std::move(icuLocale)), parent_(parent ? parent : this) {
  // The invariant culture keeps the default number symbols and takes no ICU data.
  if (name_.empty()) {
    language_ = "iv";
    return;
  }
  language_ = Part(uloc_getLanguage, icuLocale_);
  turkic_ = language_ == "tr" || language_ == "az";
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale(icuLocale_.c_str()), status);
  if (U_SUCCESS(status)) {
    auto take = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which, std::string& into) {
      std::string value = Utf8(symbols.getSymbol(which));
      // Only a non-empty ICU symbol replaces the default already held in numberFormat_.
      if (!value.empty()) into = std::move(value);
    };
    take(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, numberFormat_.decimalSeparator_);
    take(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, numberFormat_.groupSeparator_);
    take(icu::DecimalFormatSymbols::kMinusSignSymbol, numberFormat_.negativeSign_);
    take(icu::DecimalFormatSymbols::kPlusSignSymbol, numberFormat_.positiveSign_);
    // Built from whatever the minus sign has become, so it follows a locale's own minus sign.
    numberFormat_.negativeInfinity_ = numberFormat_.negativeSign_ + numberFormat_.positiveInfinity_;
  }
}

CultureInfo::~CultureInfo() = default;

std::unique_ptr<CultureInfo> CultureInfo::MakeInvariant() {
  return std::unique_ptr<CultureInfo>(new CultureInfo("", "", nullptr));
}

const CultureInfo& CultureInfo::InvariantCulture() {
  // Created once and never destroyed, like the registry, so references to it stay valid during
  // exit.
  static const CultureInfo* invariant = MakeInvariant().release();
  return *invariant;
}

const CultureInfo& CultureInfo::GetCultureInfo(std::string_view name) {
  // An empty name is the invariant culture, which is never entered in the registry.
  if (name.empty()) return InvariantCulture();
  Registry& registry = GetRegistry();
  {
    std::lock_guard lock(registry.mutex);
    // Fast path for a name already seen in its canonical spelling.
    if (auto found = registry.byName.find(name); found != registry.byName.end()) return *found->second;
  }
  const std::string id = IcuIdFromName(name);
  if (id.empty() || !IsKnownLocale(id)) {
    // Malformed names and names ICU has no data for both raise CultureNotFoundException with
    // parameter "name".
    throw CultureNotFoundException("name", Format(InvariantCulture(), Wordings::CultureNotSupported, name));
  }
  {
    std::lock_guard lock(registry.mutex);
    // Catches another spelling of a culture already made, such as "en_US" after "en-US".
    if (auto found = registry.byIcuId.find(id); found != registry.byIcuId.end()) return *found->second;
  }
  // Made outside the lock: the parent is looked up (and made) first, and ICU's data loading is slow.
  const std::string parentId = ParentIcuId(id);
  // The recursion builds the whole parent chain before this culture. The registry mutex is not
  // held here, because the recursive call locks it again and a std::mutex cannot be locked twice
  // by one thread.
  const CultureInfo& parent = parentId.empty() ? InvariantCulture() : GetCultureInfo(NameFromIcuId(parentId));
  std::unique_ptr<CultureInfo> made(new CultureInfo(NameFromIcuId(id), id, &parent));
  std::lock_guard lock(registry.mutex);
  // If another thread made the same culture in the meantime, try_emplace keeps that first object
  // and destroys this one, so both callers get the same object.
  auto [entry, inserted] = registry.byIcuId.try_emplace(id, std::move(made));
  if (inserted) registry.byName.emplace(entry->second->Name(), entry->second.get());
  return *entry->second;
}

const CultureInfo& CultureInfo::CurrentCulture() {
  struct Current {
    std::mutex mutex;
    std::shared_ptr<const EnvironmentSource> source;
    const CultureInfo* culture = nullptr;
  };
  static Current* current = new Current();
  // The cached culture is tied to the environment source it was read from. A different source
  // object makes the next call resolve the name again.
  std::shared_ptr<const EnvironmentSource> source = Environment::Source();
  {
    std::lock_guard lock(current->mutex);
    if (current->culture && current->source == source) return *current->culture;
  }
  const CultureInfo* culture = &InvariantCulture();
  try {
    culture = &GetCultureInfo(Environment::UICultureName());
  } catch (const CultureNotFoundException&) {
    // A locale ICU has no data for: formatting and casing fall back to the invariant rules.
  }
  std::lock_guard lock(current->mutex);
  current->source = std::move(source);
  current->culture = culture;
  return *culture;
}

// The UI culture is always the same object as CurrentCulture.
const CultureInfo& CultureInfo::CurrentUICulture() { return CurrentCulture(); }

// ---- Casing ---------------------------------------------------------------------------------

namespace {

enum class CaseDirection { Upper, Lower };

// Apart from the Turkic i pair, each code point goes through ICU's simple case mapping, which
// gives exactly one code point for one, so casing never changes the count of code points.
char32_t MapCase(char32_t c, CaseDirection direction, bool turkic) {
  constexpr char32_t kDottedCapitalI = 0x130;
  constexpr char32_t kDotlessSmallI = 0x131;
  if (direction == CaseDirection::Upper) {
    if (turkic && c == 'i') return kDottedCapitalI;
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  }
  if (turkic && c == 'I') return kDotlessSmallI;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::string ChangeCase(std::string_view text, CaseDirection direction, bool turkic) {
  std::string out;
  out.reserve(text.size());
  for (const Utf8CodePoint c : CodePoints(text)) {
    if (c.value < 0x80 && !(turkic && (c.value == 'i' || c.value == 'I'))) {
      char ascii = static_cast<char>(c.value);
      if (direction == CaseDirection::Upper && ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 0x20);
      if (direction == CaseDirection::Lower && ascii >= 'A' && ascii <= 'Z') ascii = static_cast<char>(ascii + 0x20);
      out += ascii;
      continue;
    }
    AppendUtf8(out, MapCase(c.value, direction, turkic));
  }
  return out;
}

bool IsPrefixOrdinal(std::string_view source, std::string_view prefix) {
  CodePointIterator s = CodePoints(source).begin();
  const CodePointIterator sourceEnd = CodePoints(source).end();
  // Compares decoded code points one by one. An empty prefix matches, and a prefix longer than
  // source fails once source runs out.
  for (const Utf8CodePoint c : CodePoints(prefix)) {
    if (s == sourceEnd || s->value != c.value) return false;
    ++s;
  }
  return true;
}

}  // namespace

std::string CultureInfo::ToUpper(std::string_view text) const {
  // The invariant culture uses invariant casing and never the Turkic rules.
  if (IsInvariant()) return ToUpperInvariant(text);
  return ChangeCase(text, CaseDirection::Upper, turkic_);
}

std::string CultureInfo::ToLower(std::string_view text) const {
  if (IsInvariant()) return ToLowerInvariant(text);
  return ChangeCase(text, CaseDirection::Lower, turkic_);
}

// ---- Collation ------------------------------------------------------------------------------

CultureInfo::Collation& CultureInfo::GetCollation() const {
  // Runs once per culture. If building the collators throws, call_once counts the call as not
  // done, and the next comparison tries again.
  std::call_once(collationOnce_, [this] {
    auto made = std::make_unique<Collation>();
    UErrorCode status = U_ZERO_ERROR;
    // The invariant culture's empty id selects ICU's root collation.
    const icu::Locale locale(icuLocale_.empty() ? "root" : icuLocale_.c_str());
    made->tertiary.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !made->tertiary) {
      throw InvalidOperationException(std::string("Collation unavailable: ") + u_errorName(status));
    }
    made->tertiary->setStrength(icu::Collator::TERTIARY);
    made->secondary.reset(made->tertiary->clone());
    if (!made->secondary) throw InvalidOperationException("Collation unavailable.");
    made->secondary->setStrength(icu::Collator::SECONDARY);
    collation_ = std::move(made);
  });
  return *collation_;
}

int CultureInfo::Compare(std::string_view left, std::string_view right, CompareOptions options) const {
  if (options == CompareOptions::Ordinal) {
    const int order = CompareOrdinal(left, right);
    // Reduces CompareOrdinal's result to -1, 0 or 1, the same range the collator path returns.
    return (order > 0) - (order < 0);
  }
  Collation& collation = GetCollation();
  icu::Collator& collator = options == CompareOptions::IgnoreCase ? *collation.secondary : *collation.tertiary;
  UErrorCode status = U_ZERO_ERROR;
  std::lock_guard lock(collation.mutex);
  const UCollationResult result = collator.compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                                       icu::StringPiece(right.data(), static_cast<int32_t>(right.size())),
                                                       status);
  // Any ICU failure during the comparison falls back to ordinal order.
  if (U_FAILURE(status)) {
    const int order = CompareOrdinal(left, right);
    return (order > 0) - (order < 0);
  }
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool CultureInfo::IsPrefix(std::string_view source, std::string_view prefix, CompareOptions options) const {
  if (options == CompareOptions::Ordinal) return IsPrefixOrdinal(source, prefix);
  // A prefix the collation ignores entirely (empty, or only ignorable characters) always matches.
  if (Compare(prefix, {}, options) == 0) return true;
  // Compare above takes the collation mutex itself, so it must run before the lock below; taking
  // the mutex again while it is held would deadlock.
  Collation& collation = GetCollation();
  icu::Collator& collator = options == CompareOptions::IgnoreCase ? *collation.secondary : *collation.tertiary;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<int32_t>(source.size())));
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(prefix.data(), static_cast<int32_t>(prefix.size())));
  // Once the prefix is known not to be ignorable, an empty source cannot start with it.
  if (text.isEmpty()) return false;

  std::lock_guard lock(collation.mutex);
  UErrorCode status = U_ZERO_ERROR;
  UStringSearch* search = usearch_openFromCollator(pattern.getBuffer(), pattern.length(), text.getBuffer(), text.length(),
                                                   collator.toUCollator(), nullptr, &status);
  if (U_FAILURE(status)) {
    usearch_close(search);
    return false;
  }
  const int32_t index = usearch_first(search, &status);
  usearch_close(search);
  if (U_FAILURE(status) || index == USEARCH_DONE) return false;
  // A match at UTF-16 index 0 starts the source.
  if (index == 0) return true;
  // A match further in counts when everything before it is ignorable.
  const icu::UnicodeString before(text, 0, index);
  // Example: if source begins with a character the collator ignores, the match is at index 1. The
  // one unit before it compares equal to empty, so the prefix still counts.
  return collator.compare(before, icu::UnicodeString(), status) == UCOL_EQUAL && U_SUCCESS(status);
}

// ---- Search ---------------------------------------------------------------------------------

namespace {

// The byte offset of every UTF-16 unit of text as Text.h reads it, plus the end.
std::vector<size_t> UnitOffsets(std::string_view text, icu::UnicodeString& units) {
  // Example: "a", then é, then a character beyond U+FFFF gives offsets 0, 1, 3, 3 and the end 7. é
  // takes two bytes, and the last character takes two UTF-16 units that share one byte offset.
  std::vector<size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (const Utf8CodePoint c : CodePoints(text)) {
    // Invalid bytes become U+FFFD, one unit at their offset, which keeps the indices aligned with
    // the text.
    const UChar32 value = c.valid ? static_cast<UChar32>(c.value) : 0xFFFD;
    units.append(value);
    offsets.push_back(c.offset);
    if (value > 0xFFFF) offsets.push_back(c.offset);
  }
  offsets.push_back(text.size());
  return offsets;
}

// Nonspacing, enclosing and spacing combining marks attach to the character before them.
bool IsCombining(UChar32 c) {
  const int8_t category = static_cast<int8_t>(u_charType(c));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK;
}

}  // namespace

std::optional<TextMatch> CultureInfo::IndexOf(std::string_view source, std::string_view value, size_t startOffset,
                                              CompareOptions options) const {
  // startOffset may equal source.size(); only an offset past the end throws.
  if (startOffset > source.size()) throw ArgumentOutOfRangeException("startIndex", Wordings::StartIndexRange);
  // An empty value matches at startOffset with length 0, whatever the options.
  if (value.empty()) return TextMatch{startOffset, 0};
  if (options == CompareOptions::Ordinal) {
    // Ordinal search is a plain byte search from startOffset.
    const size_t at = source.find(value, startOffset);
    if (at == std::string_view::npos) return std::nullopt;
    return TextMatch{at, value.size()};
  }
  const std::string_view rest = source.substr(startOffset);
  if (rest.empty()) return std::nullopt;
  icu::UnicodeString text;
  const std::vector<size_t> offsets = UnitOffsets(rest, text);
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
  Collation& collation = GetCollation();
  icu::Collator& collator = options == CompareOptions::IgnoreCase ? *collation.secondary : *collation.tertiary;
  std::lock_guard lock(collation.mutex);
  UErrorCode status = U_ZERO_ERROR;
  UStringSearch* search = usearch_openFromCollator(pattern.getBuffer(), pattern.length(), text.getBuffer(), text.length(),
                                                   collator.toUCollator(), nullptr, &status);
  if (U_FAILURE(status)) {
    usearch_close(search);
    return std::nullopt;
  }
  std::optional<TextMatch> found;
  for (int32_t index = usearch_first(search, &status); U_SUCCESS(status) && index != USEARCH_DONE;
       index = usearch_next(search, &status)) {
    const int32_t length = usearch_getMatchedLength(search);
    const int32_t end = index + length;
    // A match must not begin with a mark that belongs to the character before it, nor stop before
    // marks that belong to its last character.
    if (index > 0 && IsCombining(text.char32At(index))) continue;
    // Example: searching "e" in "e" followed by a combining acute finds index 0 ending at 1. The
    // unit at 1 is a mark, so that match is skipped and the search goes on.
    if (end < text.length() && IsCombining(text.char32At(end))) continue;
    // UTF-16 indices are turned back into byte offsets through the table and shifted by
    // startOffset, since the search ran only on the rest of the source.
    found = TextMatch{startOffset + offsets[static_cast<size_t>(index)],
                      offsets[static_cast<size_t>(end)] - offsets[static_cast<size_t>(index)]};
    break;
  }
  usearch_close(search);
  return found;
}

// ---- Date names and patterns -----------------------------------------------------------------

namespace {

// ICU's pattern letters turned into the custom format letters of DateTime::ToString.
std::string TranslateIcuPattern(const icu::UnicodeString& icuPattern) {
  // Quoted ICU text becomes backslash-escaped literals, "''" becomes an escaped apostrophe, and
  // each run of a pattern letter is mapped by its letter and run length. Examples: "M/d/y" becomes
  // "M/d/yyyy", and "h:mm a" becomes "h:mm tt".
  const std::string pattern = Utf8(icuPattern);
  std::string out;
  auto appendLiteral = [&out](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    // Letters, digits and the listed special characters get a backslash, so DateTime::ToString
    // prints them instead of reading them as fields.
    if (u < 0x80 && (std::isalnum(u) || std::strchr("'\"\\%:/", ch) != nullptr)) out += '\\';
    out += ch;
  };
  size_t i = 0;
  while (i < pattern.size()) {
    const char ch = pattern[i];
    if (ch == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += "\\'";
        i += 2;
        continue;
      }
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += "\\'";
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        appendLiteral(pattern[i++]);
      }
      continue;
    }
    const auto u = static_cast<unsigned char>(ch);
    if (!(u < 0x80 && std::isalpha(u))) {
      // Outside quotes, ':' and '/' are copied bare; inside quotes, appendLiteral escapes them.
      if (ch == ':' || ch == '/') {
        out += ch;
      } else {
        appendLiteral(ch);
      }
      ++i;
      continue;
    }
    size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == ch) ++count;
    i += count;
    switch (ch) {
      case 'y':
      case 'u':
      case 'Y':
        // Any run of year letters except exactly two becomes "yyyy".
        out += count == 2 ? "yy" : "yyyy";
        break;
      case 'M':
      case 'L':
        out.append(std::min<size_t>(count, 4), 'M');
        break;
      case 'd':
        out.append(std::min<size_t>(count, 2), 'd');
        break;
      case 'E':
      case 'c':
      case 'e':
        out += count >= 4 ? "dddd" : "ddd";
        break;
      case 'a':
      case 'b':
      case 'B':
        out += "tt";
        break;
      case 'h':
      case 'K':
        out.append(std::min<size_t>(count, 2), 'h');
        break;
      case 'H':
      case 'k':
        out.append(std::min<size_t>(count, 2), 'H');
        break;
      case 'm':
        out.append(std::min<size_t>(count, 2), 'm');
        break;
      case 's':
        out.append(std::min<size_t>(count, 2), 's');
        break;
      case 'S':
        out.append(std::min<size_t>(count, 7), 'f');
        break;
      case 'G':
        out += 'g';
        break;
      case 'Z':
      case 'x':
      case 'X':
        out += "zzz";
        break;
      default:
        break;  // zone names, weeks, quarters...: not part of the original's patterns
    }
  }
  // Letters with no mapping add nothing, and Trim removes the spaces they leave at either end.
  return std::string(Trim(out));
}

// The characters between the first two fields of a translated pattern whose letters are in
// `fields` ("/" in "M/d/yyyy", ". " in "yyyy. MM. dd.").
std::string SeparatorBetweenFields(std::string_view pattern, std::string_view fields, std::string fallback) {
  // Skips to the first field letter and past its run, then collects up to the next field letter,
  // dropping the backslashes of escaped characters. Example: "M/d/yyyy" with fields "dMy" gives
  // "/".
  size_t i = 0;
  while (i < pattern.size() && fields.find(pattern[i]) == std::string_view::npos) ++i;
  while (i < pattern.size() && fields.find(pattern[i]) != std::string_view::npos) ++i;
  std::string separator;
  while (i < pattern.size() && fields.find(pattern[i]) == std::string_view::npos) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    separator += pattern[i++];
  }
  // Direction marks around the separator stay in the pattern as literals.
  for (std::string_view mark : {"\u200E", "\u200F", "\u061C"}) {
    for (size_t at = separator.find(mark); at != std::string::npos; at = separator.find(mark)) separator.erase(at, mark.size());
  }
  // A pattern with no second field, or an empty separator, gives the fallback.
  if (i >= pattern.size() || separator.empty()) return fallback;
  return separator;
}

std::string IcuPattern(icu::DateFormat* format) {
  // Takes ownership of the created format, which may be null. A null or non-simple format gives
  // "".
  std::unique_ptr<icu::DateFormat> owned(format);
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(owned.get());
  if (!simple) return {};
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return TranslateIcuPattern(pattern);
}

}  // namespace

// The defaults are the English names the invariant culture keeps; the genitive month names start
// as copies of the nominative ones.
DateTimeFormatInfo::DateTimeFormatInfo()
    : monthNames_{"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                  "November", "December"},
      abbreviatedMonthNames_{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      monthGenitiveNames_(monthNames_),
      abbreviatedMonthGenitiveNames_(abbreviatedMonthNames_),
      dayNames_{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      abbreviatedDayNames_{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"} {}

const DateTimeFormatInfo& CultureInfo::DateTimeFormat() const {
  std::call_once(dateFormatOnce_, [this] {
    std::unique_ptr<DateTimeFormatInfo> info(new DateTimeFormatInfo());
    if (!IsInvariant()) {
      const icu::Locale locale(icuLocale_.c_str());
      UErrorCode status = U_ZERO_ERROR;
      icu::DateFormatSymbols symbols(locale, status);
      if (U_SUCCESS(status)) {
        auto names = [](const icu::UnicodeString* list, int32_t count, int32_t first, int32_t wanted,
                        DateTimeFormatInfo::Names& into) {
          // A list that is missing or too short leaves the defaults in place.
          if (!list || count < first + wanted) return;
          DateTimeFormatInfo::Names taken;
          for (int32_t k = first; k < first + wanted; ++k) taken.push_back(Utf8(list[k]));
          into = std::move(taken);
        };
        using Symbols = icu::DateFormatSymbols;
        int32_t count = 0;
        // Standalone names fill the month names, and format-context names fill the genitive ones.
        const icu::UnicodeString* list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::WIDE);
        names(list, count, 0, 12, info->monthNames_);
        list = symbols.getMonths(count, Symbols::FORMAT, Symbols::WIDE);
        names(list, count, 0, 12, info->monthGenitiveNames_);
        list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
        names(list, count, 0, 12, info->abbreviatedMonthNames_);
        list = symbols.getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED);
        names(list, count, 0, 12, info->abbreviatedMonthGenitiveNames_);
        // ICU's weekday lists start at index 1 (Sunday).
        list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::WIDE);
        names(list, count, 1, 7, info->dayNames_);
        list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::ABBREVIATED);
        names(list, count, 1, 7, info->abbreviatedDayNames_);
        const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
        if (amPm && count >= 2) {
          info->am_ = Utf8(amPm[0]);
          info->pm_ = Utf8(amPm[1]);
        }
        const icu::UnicodeString* eras = symbols.getEras(count);
        // eras[1] is the later of the Gregorian eras.
        if (eras && count >= 2) info->era_ = Utf8(eras[1]);
      }
      // An empty translated pattern keeps the default.
      auto take = [](std::string pattern, std::string& into) {
        if (!pattern.empty()) into = std::move(pattern);
      };
      take(IcuPattern(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)), info->shortDate_);
      take(IcuPattern(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale)), info->longDate_);
      take(IcuPattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)), info->shortTime_);
      take(IcuPattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale)), info->longTime_);
      status = U_ZERO_ERROR;
      std::unique_ptr<icu::DateTimePatternGenerator> generator(
          icu::DateTimePatternGenerator::createInstance(locale, status));
      if (U_SUCCESS(status) && generator) {
        status = U_ZERO_ERROR;
        icu::UnicodeString monthDay = generator->getBestPattern(icu::UnicodeString("MMMMd"), status);
        if (U_SUCCESS(status)) take(TranslateIcuPattern(monthDay), info->monthDay_);
        status = U_ZERO_ERROR;
        icu::UnicodeString yearMonth = generator->getBestPattern(icu::UnicodeString("yMMMM"), status);
        if (U_SUCCESS(status)) take(TranslateIcuPattern(yearMonth), info->yearMonth_);
      }
      // Joined only after both parts are settled, so it uses whichever long date and long time
      // patterns ended up set.
      info->fullDateTime_ = info->longDate_ + " " + info->longTime_;
      // Separators are read from the short patterns, falling back to "/" and ":".
      info->dateSeparator_ = SeparatorBetweenFields(info->shortDate_, "dMy", "/");
      info->timeSeparator_ = SeparatorBetweenFields(info->shortTime_, "Hhm", ":");
    }
    dateFormat_ = std::move(info);
  });
  return *dateFormat_;
}

// ---- ANSI code pages of Windows locale ids -------------------------------------------------

namespace {

struct LanguageCodePage {
  const char* language;
  int codePage;
};

// The ANSI code page of each language whose Windows locales share one (Windows locale table).
// Languages absent here are written only in Unicode there (Hindi, Bengali, Armenian, Georgian, ...).
constexpr LanguageCodePage kLanguageCodePages[] = {
    // 1250 Central European
    {"cs", 1250}, {"hr", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250}, {"sk", 1250}, {"sl", 1250},
    {"sq", 1250}, {"tk", 1250},
    // 1251 Cyrillic
    {"ba", 1251}, {"be", 1251}, {"bg", 1251}, {"kk", 1251}, {"ky", 1251}, {"mk", 1251}, {"ru", 1251},
    {"sah", 1251}, {"tg", 1251}, {"tt", 1251}, {"uk", 1251},
    // 1252 Western
    {"af", 1252}, {"arn", 1252}, {"br", 1252}, {"ca", 1252}, {"co", 1252}, {"cy", 1252}, {"da", 1252},
    {"de", 1252}, {"dsb", 1252}, {"en", 1252}, {"es", 1252}, {"eu", 1252}, {"fil", 1252}, {"fi", 1252},
    {"fo", 1252}, {"fr", 1252}, {"fy", 1252}, {"ga", 1252}, {"gd", 1252}, {"gl", 1252}, {"gsw", 1252},
    {"ha", 1252}, {"hsb", 1252}, {"id", 1252}, {"ig", 1252}, {"is", 1252}, {"it", 1252}, {"kl", 1252},
    {"lb", 1252}, {"moh", 1252}, {"ms", 1252}, {"nb", 1252}, {"nl", 1252}, {"nn", 1252}, {"no", 1252},
    {"nso", 1252}, {"oc", 1252}, {"pt", 1252}, {"quz", 1252}, {"rm", 1252}, {"rw", 1252}, {"se", 1252},
    {"sma", 1252}, {"smj", 1252}, {"smn", 1252}, {"sms", 1252}, {"sv", 1252}, {"sw", 1252}, {"tn", 1252},
    {"tzm", 1252}, {"wo", 1252}, {"xh", 1252}, {"yo", 1252}, {"zu", 1252},
    // 1253 Greek, 1254 Turkish, 1255 Hebrew
    {"el", 1253}, {"tr", 1254}, {"he", 1255},
    // 1256 Arabic script
    {"ar", 1256}, {"fa", 1256}, {"prs", 1256}, {"ps", 1256}, {"ug", 1256}, {"ur", 1256},
    // 1257 Baltic, 1258 Vietnamese
    {"et", 1257}, {"lt", 1257}, {"lv", 1257}, {"vi", 1258},
    // East Asian and Thai
    {"th", 874}, {"ja", 932}, {"ko", 949},
};

// Languages whose code page follows the script: {language, script, code page}.
struct ScriptCodePage {
  const char* language;
  const char* script;
  int codePage;
};

// A language listed here is decided by its script alone and never falls through to
// kLanguageCodePages.
constexpr ScriptCodePage kScriptCodePages[] = {
    {"zh", "Hans", 936}, {"zh", "Hant", 950},  //
    {"sr", "Latn", 1250}, {"sr", "Cyrl", 1251},  //
    {"bs", "Latn", 1250}, {"bs", "Cyrl", 1251},  //
    {"az", "Latn", 1254}, {"az", "Cyrl", 1251},  //
    {"uz", "Latn", 1254}, {"uz", "Cyrl", 1251},  //
    {"mn", "Cyrl", 1251}, {"iu", "Latn", 1252},
};

}  // namespace

std::optional<int> AnsiCodePageFromLcid(uint32_t lcid) {
  char id[kIdCapacity] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(lcid, id, kIdCapacity, &status);
  // An empty id would expand to en_Latn_US below; it means the id is unknown.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return std::nullopt;
  const std::string locale(id, static_cast<size_t>(length));
  const std::string language = Part(uloc_getLanguage, locale);
  for (const ScriptCodePage& entry : kScriptCodePages) {
    if (language != entry.language) continue;
    // The locale of an LCID may lack a script, so likely subtags fill one in before the script is
    // matched. Example: a locale that maximizes to zh_Hant_TW gives 950.
    const std::string script = Part(uloc_getScript, AddLikelySubtags(locale));
    for (const ScriptCodePage& candidate : kScriptCodePages) {
      if (language == candidate.language && script == candidate.script) return candidate.codePage;
    }
    // A listed language whose script is not in the table has no code page; iu, for example, has
    // one only in Latn.
    return std::nullopt;
  }
  for (const LanguageCodePage& entry : kLanguageCodePages) {
    if (language == entry.language) return entry.codePage;
  }
  // A language found in neither table gives nullopt.
  return std::nullopt;
}

}  // namespace Platform
