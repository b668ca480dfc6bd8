/*
 * Exercises Platform::CultureInfo: the current culture chosen from environment variables, name
 * lookup and parent chains, casing, collation-based comparison and search, ICU number symbols and
 * the LCID to ANSI code page table. Cultures come from GetCultureInfo, and several checks compare
 * addresses, so the tests rely on one shared object per canonical name. Table rows run in loops
 * and stream their inputs into the failure message, so a failing row can be found. The environment
 * test swaps in a fake variable source for each case instead of reading the process environment.
 */
#include "platform/CultureInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/FakeEnvironment.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Platform::CompareOptions;
using Platform::CultureInfo;

// Both helpers return references to the shared cultures, so comparing their addresses checks
// identity, not just equal names.
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
const CultureInfo& Culture(const char* name) { return CultureInfo::GetCultureInfo(name); }

TEST(CultureInfo, CurrentCultureFollowsTheEnvironment) {
  // Each row gives the variables set on a fresh fake and the expected canonical name, with "" for
  // the invariant culture; LC_MESSAGES wins over LANG, LC_ALL=C wins over LANG, and an @latin
  // modifier becomes the Latn script.
  struct Case {
    std::map<std::string, std::string> variables;
    const char* expected;
  } cases[] = {
      {{{"LANG", "tr_TR.UTF-8"}}, "tr-TR"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR"}}, "pt-BR"},
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, ""},
      {{{"LANG", "POSIX"}}, ""},
      {{{"LANG", "sr_RS@latin"}}, "sr-Latn-RS"},
      {{{"LANG", "xx_YY.UTF-8"}}, ""},  // unknown to ICU: the invariant culture
      {{}, ""},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<TestSupport::FakeEnvironment>();
    for (const auto& [name, value] : c.variables) fake->SetVariable(name, value);
    // The guard installs the fake only until the end of this iteration, so each case sees just its
    // own variables.
    TestSupport::ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(CultureInfo::CurrentCulture().Name(), c.expected);
    // The UI culture must be the very same object as the current culture.
    EXPECT_EQ(&CultureInfo::CurrentUICulture(), &CultureInfo::CurrentCulture());
  }
}

// The invariant culture is its own parent, so a walk up the parents has to stop on IsInvariant
// rather than on a null link.
TEST(CultureInfo, InvariantCulture) {
  EXPECT_EQ(Invariant().Name(), "");
  EXPECT_EQ(Invariant().TwoLetterISOLanguageName(), "iv");
  EXPECT_EQ(&Invariant().Parent(), &Invariant());
  EXPECT_TRUE(Invariant().IsInvariant());
  EXPECT_EQ(&Culture(""), &Invariant());
}

TEST(CultureInfo, NamesAndParentChains) {
  struct Case {
    const char* name;
    const char* canonical;
    const char* language;
    // Nearest parent first; Chinese regions pass through a script culture, zh-TW to zh-Hant,
    // before the bare language.
    std::vector<std::string> parents;  // up to the invariant culture
  } cases[] = {
      {"pt-BR", "pt-BR", "pt", {"pt", ""}},
      {"PT_br", "pt-BR", "pt", {"pt", ""}},
      {"de", "de", "de", {""}},
      {"zh-TW", "zh-TW", "zh", {"zh-Hant", "zh", ""}},
      {"zh-CN", "zh-CN", "zh", {"zh-Hans", "zh", ""}},
      {"zh-Hant-HK", "zh-Hant-HK", "zh", {"zh-Hant", "zh", ""}},
      {"sr-Latn-RS", "sr-Latn-RS", "sr", {"sr-Latn", "sr", ""}},
      {"en-US", "en-US", "en", {"en", ""}},
      {"haw", "haw", "haw", {""}},
  };
  for (const Case& c : cases) {
    const CultureInfo& culture = Culture(c.name);
    EXPECT_EQ(culture.Name(), c.canonical) << c.name;
    EXPECT_EQ(culture.TwoLetterISOLanguageName(), c.language) << c.name;
    std::vector<std::string> chain;
    // The size cap ends the walk after six entries if parent links loop, and the break comes after
    // the push, so a finished chain ends with the invariant's "".
    for (const CultureInfo* p = &culture.Parent(); chain.size() < 6; p = &p->Parent()) {
      chain.push_back(p->Name());
      if (p->IsInvariant()) break;
    }
    EXPECT_EQ(chain, c.parents) << c.name;
  }
  // Lookup ignores case and accepts underscores, yet yields one object per canonical name.
  EXPECT_EQ(&Culture("pt-BR"), &Culture("pt_br"));
  EXPECT_EQ(&Culture("pt-BR").Parent(), &Culture("pt"));
}

TEST(CultureInfo, UnknownNames) {
  // The rejected forms include the invariant's own language code, a Unicode extension, stray
  // spaces or hyphens, non-ASCII text, and the "C" and encoding suffix that environment parsing
  // accepts.
  for (const char* name : {"xx-YY", "en-XX", "iv", "de-DE-u-co-phonebk", "de DE", "de-", "é", "C", "en-US.UTF-8"}) {
    EXPECT_THAT([&] { (void)Culture(name); },
                ThrowsMessage<Platform::CultureNotFoundException>(HasSubstr("Culture is not supported.")))
        << name;
  }
  // The same failure is caught here as ArgumentException, so CultureNotFoundException is expected
  // to derive from it and to report the parameter name and the rejected text.
  try {
    (void)Culture("xx-YY");
  } catch (const Platform::ArgumentException& error) {
    EXPECT_EQ(error.ParamName(), "name");
    EXPECT_THAT(error.Message(), HasSubstr("xx-YY is an invalid culture identifier."));
  }
}

TEST(CultureInfo, Casing) {
  struct Case {
    const char* culture;
    const char* text;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"tr-TR", "i", "İ", "i"},
      {"tr-TR", "I", "I", "ı"},
      {"tr-TR", "ıİ", "Iİ", "ıi"},
      {"az-Latn-AZ", "i", "İ", "i"},
      {"", "i", "I", "i"},
      {"", "ıİ", "ıİ", "ıİ"},  // the invariant culture leaves the dotless and dotted i alone
      {"en-US", "ıİ", "Iİ", "ıi"},
      {"de-DE", "straße", "STRAßE", "straße"},  // one-to-one mappings: ß stays
      {"", "Ǆǅǆ", "ǄǄǄ", "ǆǆǆ"},
      {"", "ÀÉ Ωσ 😀", "ÀÉ ΩΣ 😀", "àé ωσ 😀"},
      {"tr-TR", "a\xFF\xC3z", "A\uFFFD\uFFFDZ", "a\uFFFD\uFFFDz"},  // ill-formed bytes replaced
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Culture(c.culture).ToUpper(c.text), c.upper) << c.culture << " " << c.text;
    EXPECT_EQ(Culture(c.culture).ToLower(c.text), c.lower) << c.culture << " " << c.text;
  }
}

TEST(CultureInfo, CompareAndIsPrefix) {
  const CultureInfo& german = Culture("de-DE");
  // Each row also runs with its operands swapped and must give the negated result, so Compare must
  // return exactly -1, 0 or 1.
  struct Case {
    const char* left;
    const char* right;
    CompareOptions options;
    int expected;
  } cases[] = {
      {"a", "b", CompareOptions::None, -1},
      {"a", "B", CompareOptions::None, -1},       // collation, not code units
      {"a", "B", CompareOptions::Ordinal, 1},
      {"a", "A", CompareOptions::None, -1},
      {"a", "A", CompareOptions::IgnoreCase, 0},
      {"ä", "b", CompareOptions::None, -1},
      {"ä", "b", CompareOptions::Ordinal, 1},
      {"ä", "a\xCC\x88", CompareOptions::None, 0},  // canonically equivalent
      {"ä", "a\xCC\x88", CompareOptions::Ordinal, 1},
      {"\xEF\xBD\xA1", "😀", CompareOptions::Ordinal, 1},  // U+FF61 after a surrogate pair in UTF-16 order
      {"abc", "abc", CompareOptions::Ordinal, 0},
      {"ab", "abc", CompareOptions::Ordinal, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(german.Compare(c.left, c.right, c.options), c.expected) << c.left << " " << c.right;
    EXPECT_EQ(german.Compare(c.right, c.left, c.options), -c.expected) << c.right << " " << c.left;
  }
  // These rows run against the invariant culture. Under None, a prefix matches by collation:
  // ignorable characters are skipped and no match may end inside a combining sequence. Ordinal
  // compares bytes.
  struct Prefix {
    const char* source;
    const char* prefix;
    CompareOptions options;
    bool expected;
  } prefixes[] = {
      {"__substg1.0_0037001F", "__substg1.0_0037", CompareOptions::None, true},
      {"__substg1.0_0037001F", "__substg1.0_0038", CompareOptions::None, false},
      {"abc", "", CompareOptions::None, true},
      {"", "a", CompareOptions::None, false},
      {"Abc", "ab", CompareOptions::None, false},
      {"Abc", "ab", CompareOptions::IgnoreCase, true},
      {"Abc", "ab", CompareOptions::Ordinal, false},
      {"a\xCC\x88x", "ä", CompareOptions::None, true},
      {"a\xCC\x88x", "a", CompareOptions::None, false},  // would split a combining sequence
      {"a\xCC\x88x", "a", CompareOptions::Ordinal, true},
      {"\x01" "abc", "ab", CompareOptions::None, true},  // an ignorable control character first
      {"\x01" "abc", "ab", CompareOptions::Ordinal, false},
      {"%PDF-1.7", "%PDF", CompareOptions::None, true},
      {"PK\x03\x04", "PK", CompareOptions::None, true},
  };
  for (const Prefix& p : prefixes) {
    EXPECT_EQ(Invariant().IsPrefix(p.source, p.prefix, p.options), p.expected) << p.source << " / " << p.prefix;
  }
}

TEST(CultureInfo, IndexOfSearchesUnderTheCollation) {
  using Platform::TextMatch;
  const CultureInfo& german = CultureInfo::GetCultureInfo("de-DE");
  const CultureInfo& turkish = CultureInfo::GetCultureInfo("tr-TR");
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  struct Case {
    const CultureInfo& culture;
    std::string_view source;
    std::string_view value;
    CompareOptions options;
    std::optional<TextMatch> expected;
  } cases[] = {
      {german, "Die STRASSE hier", "strasse", CompareOptions::IgnoreCase, TextMatch{4, 7}},
      {german, "Die STRASSE hier", "strasse", CompareOptions::None, std::nullopt},
      {german, "ISTANBUL", "istanbul", CompareOptions::IgnoreCase, TextMatch{0, 8}},
      // Turkish pairs I with dotless \u0131 and \u0130 with i.
      {turkish, "ISTANBUL", "istanbul", CompareOptions::IgnoreCase, std::nullopt},
      {turkish, "D\u0130YARBAKIR", "diyarbak\u0131r", CompareOptions::IgnoreCase, TextMatch{0, 11}},
      // A decomposed \u00E9 in the text is found by the precomposed one: the match is longer.
      {invariant, "caf" "e\u0301 noir", "caf\u00E9", CompareOptions::None, TextMatch{0, 6}},
      // A match never stops inside a combining sequence: "cafe" is not found in "cafe\u0301".
      {invariant, "cafe\u0301", "cafe", CompareOptions::None, std::nullopt},
      {invariant, "cafe\u0301 cafe", "cafe", CompareOptions::None, TextMatch{7, 4}},
      {invariant, "abcABC", "ABC", CompareOptions::Ordinal, TextMatch{3, 3}},
      {invariant, "abc", "", CompareOptions::None, TextMatch{0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.culture.IndexOf(c.source, c.value, 0, c.options), c.expected) << c.culture.Name() << " " << c.source;
  }
  // The search starts at the given byte offset.
  EXPECT_EQ(german.IndexOf("ab ab", "AB", 1, CompareOptions::IgnoreCase), (TextMatch{3, 2}));
  // A start equal to the source length is allowed and finds nothing; one past it throws.
  EXPECT_EQ(german.IndexOf("ab", "x", 2), std::nullopt);
  EXPECT_THROW(german.IndexOf("ab", "a", 3), Platform::ArgumentOutOfRangeException);
}

// de-CH groups digits with a right single quotation mark, and the invariant culture uses "," to
// group and "-" as its negative sign.
TEST(CultureInfo, NumberSymbolsFromIcu) {
  EXPECT_EQ(Culture("de-DE").NumberFormat().NumberDecimalSeparator(), ",");
  EXPECT_EQ(Culture("de-DE").NumberFormat().NumberGroupSeparator(), ".");
  EXPECT_EQ(Culture("en-US").NumberFormat().NumberDecimalSeparator(), ".");
  EXPECT_EQ(Culture("de-CH").NumberFormat().NumberGroupSeparator(), "’");
  EXPECT_EQ(Invariant().NumberFormat().NegativeSign(), "-");
  EXPECT_EQ(Invariant().NumberFormat().NumberGroupSeparator(), ",");
}

TEST(CultureInfo, AnsiCodePageFromLcid) {
  // Maps a numeric locale identifier to an ANSI code page, with nullopt where the table has none,
  // as for 0 and 9999.
  struct Case {
    uint32_t lcid;
    std::optional<int> codePage;
  } cases[] = {
      {1049, 1251}, {1031, 1252}, {1041, 932},  {2052, 936},  {4100, 936},          {1028, 950},
      {3076, 950},  {1042, 949},  {1054, 874},  {2074, 1250}, {3098, 1251},         {1068, 1254},
      {2092, 1251}, {1091, 1254}, {2115, 1251}, {1032, 1253}, {1055, 1254},         {1037, 1255},
      {1025, 1256}, {1061, 1257}, {1066, 1258}, {1045, 1250}, {1033, 1252},         {127, 1252},
      {1081, std::nullopt},       {9999, std::nullopt},       {0, std::nullopt},    {1067, std::nullopt},
      {2128, std::nullopt},  // Mongolian in its traditional script
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Platform::AnsiCodePageFromLcid(c.lcid), c.codePage) << c.lcid;
  }
}

}  // namespace
