#include "platform/CultureInfo.h"

#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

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
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  return std::string(out, static_cast<size_t>(length));
}

bool IsKnownLocale(const std::string& id) {
  const auto& available = AvailableLocales();
  if (available.contains(id)) return true;
  std::string maximized = AddLikelySubtags(id);
  return !maximized.empty() && available.contains(maximized);
}

// The ICU locale id of a culture name; "" when the name is not a well-formed language tag made of
// a language, script, region and variants.
std::string IcuIdFromName(std::string_view name) {
  if (name.size() > kMaxNameLength) return {};
  std::string tag(name);
  for (char& c : tag) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '_') c = '-';
    else if (!(u < 0x80 && (std::isalnum(u) || c == '-'))) return {};
  }
  char id[kIdCapacity] = {};
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_forLanguageTag(tag.c_str(), id, kIdCapacity, &parsed, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed != static_cast<int32_t>(tag.size()) ||
      length <= 0) {
    return {};
  }
  std::string result(id, static_cast<size_t>(length));
  // Extensions ("@collation=...") and private-use parts are not cultures of their own.
  if (result.find('@') != std::string::npos) return {};
  return result;
}

std::string NameFromIcuId(const std::string& id) {
  char tag[kIdCapacity] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_toLanguageTag(id.c_str(), tag, kIdCapacity, false, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return id;
  return std::string(tag, static_cast<size_t>(length));
}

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
  std::mutex mutex;
  std::unique_ptr<icu::Collator> tertiary;
  std::unique_ptr<icu::Collator> secondary;
};

CultureInfo::CultureInfo(std::string name, std::string icuLocale, const CultureInfo* parent)
    : name_(std::move(name)), icuLocale_(std::move(icuLocale)), parent_(parent ? parent : this) {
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
      if (!value.empty()) into = std::move(value);
    };
    take(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, numberFormat_.decimalSeparator_);
    take(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, numberFormat_.groupSeparator_);
    take(icu::DecimalFormatSymbols::kMinusSignSymbol, numberFormat_.negativeSign_);
    take(icu::DecimalFormatSymbols::kPlusSignSymbol, numberFormat_.positiveSign_);
    numberFormat_.negativeInfinity_ = numberFormat_.negativeSign_ + numberFormat_.positiveInfinity_;
  }
}

CultureInfo::~CultureInfo() = default;

std::unique_ptr<CultureInfo> CultureInfo::MakeInvariant() {
  return std::unique_ptr<CultureInfo>(new CultureInfo("", "", nullptr));
}

const CultureInfo& CultureInfo::InvariantCulture() {
  static const CultureInfo* invariant = MakeInvariant().release();
  return *invariant;
}

const CultureInfo& CultureInfo::GetCultureInfo(std::string_view name) {
  if (name.empty()) return InvariantCulture();
  Registry& registry = GetRegistry();
  {
    std::lock_guard lock(registry.mutex);
    if (auto found = registry.byName.find(name); found != registry.byName.end()) return *found->second;
  }
  const std::string id = IcuIdFromName(name);
  if (id.empty() || !IsKnownLocale(id)) {
    throw CultureNotFoundException("name", Format(InvariantCulture(), Wordings::CultureNotSupported, name));
  }
  {
    std::lock_guard lock(registry.mutex);
    if (auto found = registry.byIcuId.find(id); found != registry.byIcuId.end()) return *found->second;
  }
  // Made outside the lock: the parent is looked up (and made) first, and ICU's data loading is slow.
  const std::string parentId = ParentIcuId(id);
  const CultureInfo& parent = parentId.empty() ? InvariantCulture() : GetCultureInfo(NameFromIcuId(parentId));
  std::unique_ptr<CultureInfo> made(new CultureInfo(NameFromIcuId(id), id, &parent));
  std::lock_guard lock(registry.mutex);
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

const CultureInfo& CultureInfo::CurrentUICulture() { return CurrentCulture(); }

// ---- Casing ---------------------------------------------------------------------------------

namespace {

enum class CaseDirection { Upper, Lower };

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
  for (const Utf8CodePoint c : CodePoints(prefix)) {
    if (s == sourceEnd || s->value != c.value) return false;
    ++s;
  }
  return true;
}

}  // namespace

std::string CultureInfo::ToUpper(std::string_view text) const {
  if (IsInvariant()) return ToUpperInvariant(text);
  return ChangeCase(text, CaseDirection::Upper, turkic_);
}

std::string CultureInfo::ToLower(std::string_view text) const {
  if (IsInvariant()) return ToLowerInvariant(text);
  return ChangeCase(text, CaseDirection::Lower, turkic_);
}

// ---- Collation ------------------------------------------------------------------------------

CultureInfo::Collation& CultureInfo::GetCollation() const {
  std::call_once(collationOnce_, [this] {
    auto made = std::make_unique<Collation>();
    UErrorCode status = U_ZERO_ERROR;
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
    return (order > 0) - (order < 0);
  }
  Collation& collation = GetCollation();
  icu::Collator& collator = options == CompareOptions::IgnoreCase ? *collation.secondary : *collation.tertiary;
  UErrorCode status = U_ZERO_ERROR;
  std::lock_guard lock(collation.mutex);
  const UCollationResult result = collator.compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                                       icu::StringPiece(right.data(), static_cast<int32_t>(right.size())),
                                                       status);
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
  Collation& collation = GetCollation();
  icu::Collator& collator = options == CompareOptions::IgnoreCase ? *collation.secondary : *collation.tertiary;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<int32_t>(source.size())));
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(prefix.data(), static_cast<int32_t>(prefix.size())));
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
  if (index == 0) return true;
  // A match further in counts when everything before it is ignorable.
  const icu::UnicodeString before(text, 0, index);
  return collator.compare(before, icu::UnicodeString(), status) == UCOL_EQUAL && U_SUCCESS(status);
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
    const std::string script = Part(uloc_getScript, AddLikelySubtags(locale));
    for (const ScriptCodePage& candidate : kScriptCodePages) {
      if (language == candidate.language && script == candidate.script) return candidate.codePage;
    }
    return std::nullopt;
  }
  for (const LanguageCodePage& entry : kLanguageCodePages) {
    if (language == entry.language) return entry.codePage;
  }
  return std::nullopt;
}

}  // namespace Platform
