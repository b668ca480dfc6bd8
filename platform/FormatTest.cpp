/*
 * Tests the composite formatting of Platform::Format and AppendFormat against exact output texts.
 * They cover numbers under a locale chosen through a fake environment, escapes and alignment in
 * UTF-16 units, and the exact exception messages for malformed holes. They also check that
 * AppendFormat leaves its output untouched when it fails, how each argument kind is written, and
 * that a provider's custom formatter is asked before the ordinary formatting.
 */
#include "platform/Format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/FakeEnvironment.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::AppendFormat;
using Platform::CultureInfo;
using Platform::Format;
using Platform::FormatException;

// Explicit invariant culture, so that these texts do not depend on the machine's locale.
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }

// Both messages must match the header's wording exactly, because the tests compare them with
// StrEq.
constexpr const char* kInvalid = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";

// A fake environment whose only setting is LANG; the tests rely on the current culture following
// the LANG of the installed source.
std::shared_ptr<TestSupport::FakeEnvironment> Locale(const char* lang) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("LANG", lang);
  return fake;
}

// Trace of the first line: "ab" is padded on the right to 6 units, -1 as a four-byte int gives
// "FFFFFFFF" under X8, and 1e15 is written as "1E+15". The second source is installed while the
// first is still alive, and the expectations rely on the later one deciding the culture.
TEST(Format, MixedArgumentsUnderTheCurrentCulture) {
  TestSupport::ScopedEnvironmentSource posix(Locale("C"));
  EXPECT_EQ(Format("{0,-6}|{1:X8}|{2}", "ab", -1, 1e15), "ab    |FFFFFFFF|1E+15");

  // Without a culture the environment's formats numbers; dates keep the invariant patterns.
  TestSupport::ScopedEnvironmentSource german(Locale("de_DE.UTF-8"));
  // Under German, 1234.5 with N2 becomes "1.234,50", with a dot for groups and a comma for the
  // decimal.
  EXPECT_EQ(Format("{0:N2}|{1}|{2:N0}", 1234.5, 0.25, -1234567), "1.234,50|0,25|-1.234.567");
  EXPECT_EQ(Format(Invariant(), "{0:N2}|{1}", 1234.5, 0.25), "1,234.50|0.25");
}

// The arguments are "x", 10, "é", "😀", "e"+combining acute+"xy" and an absent optional. So
// {1,-5:X2} gives "0A" plus three blanks, and {4,5} counts four units and pads one blank.
TEST(Format, EscapesAlignmentAndBlanks) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"{{0}} is {0}", "{0} is x"},
      {"}}{{", "}{"},
      {"{{{0}}}", "{x}"},
      {"[{0,3}]", "[  x]"},
      {"[{0,-3}]", "[x  ]"},
      {"[{0 , -3 }]", "[x  ]"},
      {"[{0   :X2}]", "[x]"},  // a text ignores the format
      {"[{0,0}]", "[x]"},
      {"[{0,-0}]", "[x]"},
      {"[{1,-5:X2}]", "[0A   ]"},
      {"[{1,5:D3}]", "[  010]"},
      {"[{2,4}|{2,-4}]", "[   é|é   ]"},    // one UTF-16 unit, two bytes
      {"[{3,4}|{3,-4}]", "[  😀|😀  ]"},    // two UTF-16 units, four bytes
      {"[{4,5}]", "[ e\xCC\x81xy]"},        // "e" + combining acute: two units
      {"[{0,2}{0,-2}]", "[ xx ]"},
      {"{0}{1}{0}", "x10x"},
      {"no holes", "no holes"},
      {"", ""},
      {"[{5,3}]", "[   ]"},  // absent
      {"{0000001}", "10"},   // leading zeros are fine while the value stays below the limit
  };
  // An empty optional becomes an absent argument, so {5,3} prints only the three blanks of its
  // alignment.
  const std::optional<int> absent;
  for (const Case& c : cases) {
    EXPECT_EQ(Format(Invariant(), c.format, "x", 10, "é", "😀", "e\xCC\x81xy", absent), c.expected) << c.format;
  }
}

// "{ 0}" fails because blanks are allowed only after the index. "{0:#}b}" fails on its trailing
// lone brace. "{999999}" is just below the limit, so it reports a bad index instead of a bad
// format.
TEST(Format, MalformedFormatsAndTheirTexts) {
  struct Case {
    const char* format;
    const char* message;
  } cases[] = {
      {"}", kInvalid},          {"a}b", kInvalid},        {"{", kInvalid},           {"{0", kInvalid},
      {"{0,", kInvalid},        {"{0,5", kInvalid},       {"{0:X", kInvalid},        {"{a}", kInvalid},
      {"{ 0}", kInvalid},       {"{-1}", kInvalid},       {"{}", kInvalid},          {"{0,}", kInvalid},
      {"{0,-}", kInvalid},      {"{0,a}", kInvalid},      {"{0 x}", kInvalid},       {"{0:{}", kInvalid},
      {"{0:#}b}", kInvalid},     {"{0,5 5}", kInvalid},    {"{1000000}", kInvalid},   {"{0,1000000}", kInvalid},
      {"{0,-1000000}", kInvalid}, {"{99999999999999999999}", kInvalid}, {"{1}", kBadIndex}, {"{999999}", kBadIndex},
  };
  // Each malformed format is given a single argument, so "{1}" is past the end while "{0}" holes
  // are valid.
  for (const Case& c : cases) {
    EXPECT_THAT([&] { (void)Format(Invariant(), c.format, 1); }, ThrowsMessage<FormatException>(StrEq(c.message)))
        << c.format;
  }
  // The argument's own format errors come through.
  EXPECT_THAT([] { (void)Format(Invariant(), "{0,999999:Q}", 1); },
              ThrowsMessage<FormatException>(StrEq("Format specifier was invalid.")));
  // With no arguments, any hole is past the end.
  EXPECT_THAT([] { (void)Format(Invariant(), "{0}"); }, ThrowsMessage<FormatException>(StrEq(kBadIndex)));
}

// The output is checked after a success and after two failures that happen late in the format:
// index 2 after text was already produced, and D applied to a double.
TEST(Format, AppendFormatLeavesTheOutputAloneOnFailure) {
  std::string out = "kept:";
  AppendFormat(out, Invariant(), "{0}-{1:D3}", "a", 7);
  EXPECT_EQ(out, "kept:a-007");
  EXPECT_THROW(AppendFormat(out, Invariant(), "{0}{1}{2}", "long text written first", 1), FormatException);
  EXPECT_THROW(AppendFormat(out, Invariant(), "{0}{1:D2}", "text", 1.5), FormatException);  // D on a double
  EXPECT_EQ(out, "kept:a-007");
}

// Echoes the hole's format (or "M" when none), the culture name and the cents, so a test can see
// exactly what reached ToString.
class Money final : public Platform::IFormattable {
 public:
  explicit Money(long cents) : cents_(cents) {}
  std::string ToString(std::string_view format, const CultureInfo& culture) const override {
    return std::string(format.empty() ? "M" : format) + "/" + culture.Name() + "/" + std::to_string(cents_);
  }

 private:
  long cents_;
};

// The GUID fields show up lower-cased in the D form as "c9a3e1f0-5b2d-4e7a-8f01-abcdef123456".
TEST(Format, ArgumentKinds) {
  const Platform::Guid guid(0xC9A3E1F0, 0x5B2D, 0x4E7A, 0x8F, 0x01, 0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56);
  const Platform::DateTime date(2024, 3, 5, 7, 8, 9, Platform::DateTimeKind::Utc);
  const Platform::DateTimeOffset offsetDate(2024, 3, 5, 7, 8, 9, Platform::TimeSpan(2, 0, 0));
  const Money money(1250);
  const std::string text = "text";
  const char* nullText = nullptr;
  std::optional<int> someNumber = 42;
  std::shared_ptr<Money> noMoney;
  auto sharedMoney = std::make_shared<Money>(5);
  const CultureInfo& german = CultureInfo::GetCultureInfo("de-DE");

  // char prints as text, while char32_t and char16_t print as the character they hold.
  EXPECT_EQ(Format(Invariant(), "{0}|{1}|{2}|{3}|{4}", true, false, 'c', U'é', u'€'), "True|False|c|é|€");
  EXPECT_EQ(Format(Invariant(), "{0}|{1}|{2}|{3}|{4}", text, std::string_view("view"), nullText, nullptr, std::nullopt),
            "text|view|||");
  // A null char*, nullptr, nullopt, an empty optional and an empty shared_ptr each print as "". An
  // optional that is set is formatted as its value, so D3 gives "042".
  EXPECT_EQ(Format(Invariant(), "{0}|{1:D3}|{2}|{3}", someNumber, someNumber, std::optional<double>(), noMoney),
            "42|042||");
  EXPECT_EQ(Format(Invariant(), "{0}|{1:o}|{2}", date, date, offsetDate),
            "03/05/2024 07:08:09|2024-03-05T07:08:09.0000000Z|03/05/2024 07:08:09 +02:00");
  EXPECT_EQ(Format(Invariant(), "{0}|{1:g}", Platform::TimeSpan(1, 2, 3, 4, 500), Platform::TimeSpan(0, 1, 2)),
            "1.02:03:04.5000000|0:01:02");
  EXPECT_EQ(Format(Invariant(), "{0}|{0:N}|{0:B}", guid),
            "c9a3e1f0-5b2d-4e7a-8f01-abcdef123456|c9a3e1f05b2d4e7a8f01abcdef123456|"
            "{c9a3e1f0-5b2d-4e7a-8f01-abcdef123456}");
  EXPECT_EQ(Format(Invariant(), "{0:X}", guid), guid.ToString("X"));
  EXPECT_THAT([&] { (void)Format(Invariant(), "{0:Q}", guid); },
              ThrowsMessage<FormatException>(HasSubstr("Format string can be only")));
  // A shared_ptr to Money is written as the object. "M/de-DE/5" has 9 units, so {2,12} adds three
  // blanks.
  EXPECT_EQ(Format(german, "{0}|{1:C2}|{2}|{2,12}", money, money, sharedMoney), "M/de-DE/1250|C2/de-DE/1250|M/de-DE/5|   M/de-DE/5");

  // Integer widths keep their own two's complement.
  EXPECT_EQ(Format(Invariant(), "{0:X}|{1:X}|{2:X}|{3:X}|{4}|{5}", int8_t{-1}, int16_t{-2}, int64_t{-1}, uint8_t{255},
                   UINT64_MAX, INT64_MIN),
            "FF|FFFE|FFFFFFFFFFFFFFFF|FF|18446744073709551615|-9223372036854775808");
  // 2.75f with F1 rounds to "2.8".
  EXPECT_EQ(Format(Invariant(), "{0}|{1}|{2:F1}", 1.5f, 0.1f, 2.75f), "1.5|0.1|2.8");
}

// An exception's hole format is ignored: X8 on the runtime_error still yields its full text.
TEST(Format, ExceptionsGiveTheirFullText) {
  const Platform::FormatException ours("bad thing");
  const std::runtime_error foreign("boom");
  const std::exception_ptr captured = std::make_exception_ptr(Platform::IOException("disk"));
  const std::string text = Format(Invariant(), "[{0}]", ours);
  EXPECT_THAT(text, StartsWith("[System.FormatException: bad thing"));
  EXPECT_EQ(text, "[" + ours.ToString() + "]");
  EXPECT_EQ(Format(Invariant(), "{0:X8}", foreign), "std::runtime_error: boom");
  EXPECT_THAT(Format(Invariant(), "{0}", captured), StartsWith("System.IO.IOException: disk"));
  // A null exception_ptr and a null exception pointer are both absent and print nothing.
  EXPECT_EQ(Format(Invariant(), "[{0}]", std::exception_ptr()), "[]");
  const Platform::Exception* none = nullptr;
  EXPECT_EQ(Format(Invariant(), "[{0}]", none), "[]");
}

// A custom formatter that writes doubles its own way and records what it was asked.
class BracketFormatter final : public Platform::ICustomFormatter {
 public:
  // Records every hole format it is asked for, throws for exception arguments, and answers only
  // for doubles. Returning nullopt hands the hole back to the ordinary formatting.
  std::optional<std::string> Format(std::string_view format, const Platform::FormatArg& arg,
                                    const Platform::FormatProvider& provider) const override {
    asked.push_back(std::string(format));
    if (arg.GetKind() == Platform::FormatArg::Kind::Exception) throw FormatException("refused");
    if (arg.GetKind() != Platform::FormatArg::Kind::Double) return std::nullopt;
    return "<" + provider.Culture().Name() + ":" + std::string(format) + ">";
  }
  // Mutable because Format is const but has to record each call.
  mutable std::vector<std::string> asked;
};

TEST(FormatProvider, TheCustomFormatterIsAskedFirstForEveryHole) {
  const CultureInfo& german = CultureInfo::GetCultureInfo("de");
  BracketFormatter formatter;
  const Platform::FormatProvider provider(german, &formatter);
  EXPECT_EQ(Format(provider, "{0}|{1:X}|{2,4}|{0,8:F1}|{3}", 1.5, 255, "ab", 2.5f), "<de:>|FF|  ab| <de:F1>|2,5");
  EXPECT_THAT(formatter.asked, ::testing::ElementsAre("", "X", "", "F1", ""));

  // Without a formatter the provider is its culture; by default the current culture.
  EXPECT_EQ(Format(Platform::FormatProvider(german), "{0}", 1.5), "1,5");
  // A default provider refers to the current culture object itself, not to a copy of it.
  EXPECT_EQ(&Platform::FormatProvider().Culture(), &CultureInfo::CurrentCulture());

  // A formatter's failure leaves the output as it was.
  std::string out = "kept";
  // The formatter already wrote 1.0 before the runtime_error argument makes it throw "refused".
  // The check confirms that this earlier text does not reach out.
  EXPECT_THROW(AppendFormat(out, provider, "{0}{1}", 1.0, std::runtime_error("x")), FormatException);
  EXPECT_EQ(out, "kept");
}

}  // namespace
