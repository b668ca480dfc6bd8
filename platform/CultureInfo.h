// Cultures: the invariant culture, the current culture of the environment and the named cultures
// ICU knows, with their number symbols, casing and collation.
//
// A CultureInfo is immutable and lives for the rest of the process once made: the functions below
// hand out references, never copies, and every member is safe to call from any thread.
//
// What a named culture takes from ICU: its name, language and parent; upper and lower casing under
// its locale (the Turkish and Azeri dotted and dotless i); string comparison and search under its
// collation; the decimal separator, group separator and negative sign of its numbers; and its date
// names, patterns and separators (DateTimeFormatInfo). Everything else a culture's formatting uses
// (number patterns, currency and percent symbols, NaN and infinity texts) is the invariant
// culture's.
//
// Example:
//   const Platform::CultureInfo& turkish = Platform::CultureInfo::GetCultureInfo("tr-TR");
//   turkish.ToUpper("i");                            // "İ"
//   turkish.Parent().Name();                         // "tr"
//   Platform::CultureInfo::InvariantCulture().ToUpper("i");  // "I"
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class CompareOptions {
  None,        // the culture's collation, all differences count (ICU tertiary strength)
  IgnoreCase,  // the culture's collation, case differences ignored (ICU secondary strength)
  Ordinal,     // UTF-16 code units compared by value
};

// The symbols and layouts numbers are written with (see Number.h). The invariant culture's values
// are given in the comments; a named culture replaces the three separators and the negative sign
// with ICU's. The pattern numbers select among the layouts of Number.h's standard formats.
class NumberFormatInfo {
 public:
  const std::string& NegativeSign() const noexcept { return negativeSign_; }                  // "-"
  const std::string& PositiveSign() const noexcept { return positiveSign_; }                  // "+"
  const std::string& NumberDecimalSeparator() const noexcept { return decimalSeparator_; }    // "."
  const std::string& NumberGroupSeparator() const noexcept { return groupSeparator_; }        // ","
  const std::vector<int>& NumberGroupSizes() const noexcept { return groupSizes_; }           // {3}
  int NumberDecimalDigits() const noexcept { return 2; }
  int NumberNegativePattern() const noexcept { return 1; }                                    // "-n"
  const std::string& PercentSymbol() const noexcept { return percentSymbol_; }                // "%"
  const std::string& PerMilleSymbol() const noexcept { return perMilleSymbol_; }              // "‰"
  int PercentDecimalDigits() const noexcept { return 2; }
  int PercentPositivePattern() const noexcept { return 0; }                                   // "n %"
  int PercentNegativePattern() const noexcept { return 0; }                                   // "-n %"
  const std::string& CurrencySymbol() const noexcept { return currencySymbol_; }              // "¤"
  int CurrencyDecimalDigits() const noexcept { return 2; }
  int CurrencyPositivePattern() const noexcept { return 0; }                                  // "¤n"
  int CurrencyNegativePattern() const noexcept { return 0; }                                  // "(¤n)"
  const std::string& NaNSymbol() const noexcept { return nanSymbol_; }                        // "NaN"
  const std::string& PositiveInfinitySymbol() const noexcept { return positiveInfinity_; }    // "Infinity"
  const std::string& NegativeInfinitySymbol() const noexcept { return negativeInfinity_; }    // "-Infinity"

 private:
  friend class CultureInfo;
  NumberFormatInfo() = default;

  std::string negativeSign_ = "-";
  std::string positiveSign_ = "+";
  std::string decimalSeparator_ = ".";
  std::string groupSeparator_ = ",";
  std::vector<int> groupSizes_ = {3};
  std::string percentSymbol_ = "%";
  std::string perMilleSymbol_ = "\u2030";
  std::string currencySymbol_ = "\u00A4";
  std::string nanSymbol_ = "NaN";
  std::string positiveInfinity_ = "Infinity";
  std::string negativeInfinity_ = "-Infinity";
};

// Date names, patterns and separators (see DateTime.h for the custom format letters). The
// invariant culture's are fixed (English names, "MM/dd/yyyy" and the other patterns below); a named
// culture's come from ICU's locale data: month names (stand-alone names, and format-context names
// as the genitive names used after a day number), day names, AM/PM, era, and the standard patterns
// translated from ICU's pattern letters ("d" short date, "D" full date, "t" short time, "T" medium
// time, "M" and "Y" from the skeletons "MMMMd" and "yMMMM"), with the separators taken from the
// short patterns.
class DateTimeFormatInfo {
 public:
  using Names = std::vector<std::string>;
  const Names& MonthNames() const noexcept { return monthNames_; }                        // 12, January first
  const Names& AbbreviatedMonthNames() const noexcept { return abbreviatedMonthNames_; }
  const Names& MonthGenitiveNames() const noexcept { return monthGenitiveNames_; }
  const Names& AbbreviatedMonthGenitiveNames() const noexcept { return abbreviatedMonthGenitiveNames_; }
  const Names& DayNames() const noexcept { return dayNames_; }                            // 7, Sunday first
  const Names& AbbreviatedDayNames() const noexcept { return abbreviatedDayNames_; }
  const std::string& AMDesignator() const noexcept { return am_; }                        // "AM"
  const std::string& PMDesignator() const noexcept { return pm_; }                        // "PM"
  const std::string& EraName() const noexcept { return era_; }                            // "A.D."
  const std::string& DateSeparator() const noexcept { return dateSeparator_; }            // "/"
  const std::string& TimeSeparator() const noexcept { return timeSeparator_; }            // ":"
  const std::string& ShortDatePattern() const noexcept { return shortDate_; }             // "MM/dd/yyyy"
  const std::string& LongDatePattern() const noexcept { return longDate_; }               // "dddd, dd MMMM yyyy"
  const std::string& ShortTimePattern() const noexcept { return shortTime_; }             // "HH:mm"
  const std::string& LongTimePattern() const noexcept { return longTime_; }               // "HH:mm:ss"
  const std::string& FullDateTimePattern() const noexcept { return fullDateTime_; }       // long date + " " + long time
  const std::string& MonthDayPattern() const noexcept { return monthDay_; }               // "MMMM dd"
  const std::string& YearMonthPattern() const noexcept { return yearMonth_; }             // "yyyy MMMM"

 private:
  friend class CultureInfo;
  DateTimeFormatInfo();

  Names monthNames_, abbreviatedMonthNames_, monthGenitiveNames_, abbreviatedMonthGenitiveNames_;
  Names dayNames_, abbreviatedDayNames_;
  std::string am_ = "AM", pm_ = "PM", era_ = "A.D.", dateSeparator_ = "/", timeSeparator_ = ":";
  std::string shortDate_ = "MM/dd/yyyy", longDate_ = "dddd, dd MMMM yyyy", shortTime_ = "HH:mm",
              longTime_ = "HH:mm:ss", fullDateTime_ = "dddd, dd MMMM yyyy HH:mm:ss", monthDay_ = "MMMM dd",
              yearMonth_ = "yyyy MMMM";
};

// A match of CultureInfo::IndexOf: byte offset and byte length in the searched text.
struct TextMatch {
  size_t offset = 0;
  size_t length = 0;
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

class CultureInfo {
 public:
  CultureInfo(const CultureInfo&) = delete;
  CultureInfo& operator=(const CultureInfo&) = delete;
  ~CultureInfo();

  // InvariantCulture: name "", language "iv", its own parent; ICU's root locale for collation.
  static const CultureInfo& InvariantCulture();
  // CurrentCulture and CurrentUICulture: the culture named by the environment's user-interface
  // culture (Environment::UICultureName(): LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" are the
  // invariant culture). A name ICU does not know gives the invariant culture. The answer is kept
  // per installed EnvironmentSource, so a test sets its fake source's variables before installing it.
  static const CultureInfo& CurrentCulture();
  static const CultureInfo& CurrentUICulture();
  // GetCultureInfo: the culture of a name such as "pt-BR", "sr-Latn-RS" or "de" (letters in any
  // case, "-" or "_" between the parts); "" is the invariant culture. A name ICU has no locale
  // data for raises CultureNotFoundException (parameter "name"). The same name always gives the
  // same object.
  static const CultureInfo& GetCultureInfo(std::string_view name);

  // Name: the culture's BCP 47 name with the usual casing ("pt-BR", "zh-Hant-TW"); "" when invariant.
  const std::string& Name() const noexcept { return name_; }
  // TwoLetterISOLanguageName: ISO 639-1 where the language has a two-letter code, else ICU's
  // three-letter code; "iv" for the invariant culture.
  const std::string& TwoLetterISOLanguageName() const noexcept { return language_; }
  // Parent: "pt-BR" -> "pt" -> invariant; "zh-TW" -> "zh-Hant" -> "zh" -> invariant; a culture
  // without parts to drop has the invariant culture as parent, which is its own parent.
  const CultureInfo& Parent() const noexcept { return *parent_; }
  bool IsInvariant() const noexcept { return name_.empty(); }
  const NumberFormatInfo& NumberFormat() const noexcept { return numberFormat_; }
  // DateTimeFormat: the culture's date data (read from ICU on first use).
  const DateTimeFormatInfo& DateTimeFormat() const;

  // ToUpper and ToLower: each code point mapped by its simple (one-to-one) case mapping, so text
  // keeps its length in UTF-16 units ("ß" stays "ß"). Under Turkish and Azeri, "i" and "İ",
  // "ı" and "I" pair up; elsewhere "i" and "I" do. The invariant culture is Text.h's invariant
  // casing, which leaves "ı" and "İ" as they are. Ill-formed UTF-8 becomes U+FFFD, as in Text.h.
  std::string ToUpper(std::string_view text) const;
  std::string ToLower(std::string_view text) const;

  // Compare: -1, 0 or 1 as left sorts before, equal to or after right. IsPrefix: whether source
  // begins with prefix under the same rules (an empty prefix always matches; under collation,
  // characters the collation ignores may precede or follow the matched prefix). Ordinal order is
  // Text.h's CompareOrdinal (UTF-16 order). Ill-formed UTF-8 compares as U+FFFD.
  int Compare(std::string_view left, std::string_view right, CompareOptions options = CompareOptions::None) const;
  bool IsPrefix(std::string_view source, std::string_view prefix,
                CompareOptions options = CompareOptions::None) const;
  // IndexOf: the first match of value in source at or after the byte offset startOffset (a
  // character boundary), under the culture's collation (ICU's string search: None tertiary,
  // IgnoreCase secondary strength) or, with Ordinal, as a plain byte search. A collation match may
  // differ in length from value ("e" + U+0301 matches "é"); it never starts or ends inside a
  // combining sequence. An empty value matches at startOffset with length 0; nullopt when absent.
  // startOffset past the end raises ArgumentOutOfRangeException ("startIndex").
  std::optional<TextMatch> IndexOf(std::string_view source, std::string_view value, size_t startOffset = 0,
                                   CompareOptions options = CompareOptions::None) const;

 private:
  struct Collation;
  CultureInfo(std::string name, std::string icuLocale, const CultureInfo* parent);
  static std::unique_ptr<CultureInfo> MakeInvariant();
  Collation& GetCollation() const;

  std::string name_;
  std::string icuLocale_;  // ICU's locale id ("pt_BR"); "" (root) for the invariant culture
  std::string language_;
  const CultureInfo* parent_;
  NumberFormatInfo numberFormat_;
  bool turkic_ = false;
  mutable std::once_flag collationOnce_;
  mutable std::unique_ptr<Collation> collation_;  // made on first comparison
  mutable std::once_flag dateFormatOnce_;
  mutable std::unique_ptr<DateTimeFormatInfo> dateFormat_;  // made on first use
};

// AnsiCodePageFromLcid: the ANSI code page of a Windows locale id, or nullopt for an id that ICU
// does not know and for a locale written only in Unicode (1081 hi-IN). 1049 gives 1251, 1041 932,
// 2052 936, 1028 950; Serbian, Bosnian, Azeri and Uzbek follow their script (2074 sr-Latn 1250,
// 3098 sr-Cyrl 1251, 1068 az-Latn 1254).
std::optional<int> AnsiCodePageFromLcid(uint32_t lcid);

}  // namespace Platform
