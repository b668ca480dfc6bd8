/*
 * Table-driven checks of every text wrapper: each row gives a case name, a factory for a
 * configured wrapper, the inner text and the expected output, and ExpectRows renders them. The
 * helpers below build factories for culture-bound case mapping, replace and newline replacement. A
 * separate test covers replace's empty-SearchFor failure, both thrown directly and logged during
 * rendering.
 */
#include "logging/layouts/TextWrappers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "logging/LogLevel.h"
#include "logging/layouts/WrapperTestSupport.h"
#include "platform/CultureInfo.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

using TestSupport::Wrappers::ExpectRows;
using TestSupport::Wrappers::kEmoji;
using TestSupport::Wrappers::RenderAfterPrefix;
using Row = TestSupport::Wrappers::WrapperRow;

// Returns a factory rather than a wrapper, so each use gets a fresh instance with `setup` applied;
// the default setup keeps the wrapper's own defaults.
template <typename W>
std::function<std::shared_ptr<WrapperLayoutRendererBase>()> Make(std::function<void(W&)> setup = [](W&) {}) {
  return [setup] {
    auto wrapper = std::make_shared<W>();
    setup(*wrapper);
    return wrapper;
  };
}

// Binds the wrapper to the culture that GetCultureInfo returns for the given name.
auto Lower(const char* culture) {
  return Make<LowercaseLayoutRendererWrapper>(
      [=](LowercaseLayoutRendererWrapper& w) { w.SetCulture(&Platform::CultureInfo::GetCultureInfo(culture)); });
}
auto Upper(const char* culture) {
  return Make<UppercaseLayoutRendererWrapper>(
      [=](UppercaseLayoutRendererWrapper& w) { w.SetCulture(&Platform::CultureInfo::GetCultureInfo(culture)); });
}
// With the defaults the search is ordinal; setting either flag switches Transform to the culture
// comparison it chooses for that combination.
auto Replace(std::string searchFor, std::string replaceWith, bool ignoreCase = false, bool wholeWords = false) {
  return Make<ReplaceLayoutRendererWrapper>([=](ReplaceLayoutRendererWrapper& w) {
    w.SetSearchFor(searchFor);
    w.SetReplaceWith(replaceWith);
    w.SetIgnoreCase(ignoreCase);
    w.SetWholeWords(wholeWords);
  });
}
auto NewLines(std::string replacement) {
  return Make<ReplaceNewLinesLayoutRendererWrapper>(
      [=](ReplaceNewLinesLayoutRendererWrapper& w) { w.SetReplacement(replacement); });
}

// Rows cover each wrapper on, off and at its edges: case maps that change byte length, Unicode
// white space, every line-end form and CR LF pairing, and non-ASCII text left alone by ROT13. They
// also cover characters outside the basic plane and ill-formed UTF-8 in normalization, and
// replace's ordinal, case-insensitive, whole-word and ignorable-character searches.
TEST(TextWrappers, TransformTheirInnerText) {
  const Row rows[] = {
      {"lowercase", Lower(""), "\xC3\x80" "BC", "\xC3\xA0" "bc"},
      {"lowercase off", Make<LowercaseLayoutRendererWrapper>([](auto& w) { w.SetLowercase(false); }), "ABC", "ABC"},
      {"lowercase turkish I", Lower("tr-TR"), "I", "\xC4\xB1"},
      {"uppercase invariant keeps dotless i", Upper(""), "i\xC4\xB1", "I\xC4\xB1"},
      // One UTF-16 unit each way, but "i" grows from one byte to two: the part is replaced whole.
      {"uppercase turkish i", Upper("tr-TR"), "istanbul", "\xC4\xB0STANBUL"},
      {"trim", Make<TrimWhiteSpaceLayoutRendererWrapper>(), " \t a b \r\n", "a b"},
      {"trim unicode spaces", Make<TrimWhiteSpaceLayoutRendererWrapper>(), "\xC2\xA0" "a\xE3\x80\x80", "a"},
      {"trim only spaces", Make<TrimWhiteSpaceLayoutRendererWrapper>(), "   ", ""},
      {"trim off", Make<TrimWhiteSpaceLayoutRendererWrapper>([](auto& w) { w.SetTrimWhiteSpace(false); }), " a ",
       " a "},
      {"newlines CR LF gives one", NewLines(" "), "a\r\nb", "a b"},
      {"newlines lone CR", NewLines(" "), "a\rb", "a b"},
      {"newlines LF LF gives two", NewLines(" "), "a\n\nb", "a  b"},
      {"newlines LF CR gives two", NewLines(" "), "a\n\rb", "a  b"},
      {"newlines multi-byte and FF", NewLines("|"), "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d\fe", "a|b|c|d|e"},
      {"newlines removed", NewLines(""), "a\r\nb\nc", "abc"},
      {"newlines none", NewLines(" "), "a\xE2\x80\xA7" "b", "a\xE2\x80\xA7" "b"},
      {"rot13", Make<Rot13LayoutRendererWrapper>(), "Hello", "Uryyb"},
      {"rot13 ASCII letters only", Make<Rot13LayoutRendererWrapper>(), "Zebra-\xC3\xA9!", "Mroen-\xC3\xA9!"},
      {"normalize", Make<FileSystemNormalizeLayoutRendererWrapper>(), "a/b*c", "a_b_c"},
      {"normalize keeps letters digits and - . _ space", Make<FileSystemNormalizeLayoutRendererWrapper>(),
       "\xC3\xA9t\xC3\xA9 1-2.x_y", "\xC3\xA9t\xC3\xA9 1-2.x_y"},
      {"normalize the emoji per UTF-16 unit", Make<FileSystemNormalizeLayoutRendererWrapper>(), kEmoji + "a", "__a"},
      {"normalize ill-formed UTF-8", Make<FileSystemNormalizeLayoutRendererWrapper>(), "a\xFF" "b", "a_b"},
      {"normalize off", Make<FileSystemNormalizeLayoutRendererWrapper>([](auto& w) { w.SetFSNormalize(false); }),
       "a/b", "a/b"},
      {"replace ordinal", Replace("a", "b"), "Aa", "Ab"},
      {"replace ignoring case", Replace("a", "b", true), "Aa", "bb"},
      {"replace whole words", Replace("cat", "dog", false, true), "cat concat cat", "dog concat dog"},
      // The collation ignores U+0001: it matches with length 0, which ends the search.
      {"replace an ignored character", Replace("\x01", "x", true), "a\x01" "b", "a\x01" "b"},
      {"replace longer text", Replace("ab", "", false), "abcabd", "cd"},
  };
  ExpectRows(rows);
}

TEST(TextWrappers, ReplaceWithoutSearchTextFailsInitialisation) {
  // Exposes the protected initialiser so that, with no SearchFor set, the configuration exception
  // can be observed directly.
  struct Exposed : ReplaceLayoutRendererWrapper {
    using ReplaceLayoutRendererWrapper::InitializeLayoutRenderer;
  } replace;
  EXPECT_TRUE(TestSupport::Raises(
      {"Inkwell.InkwellConfigurationException",
       "Replace-LayoutRenderer SearchFor-property must be assigned. Searching for blank value not supported."},
      [&] { replace.InitializeLayoutRenderer(); }));

  // Under the default policy the failure is logged and the wrapper passes its text through.
  TestSupport::InternalLogCapture log(LogLevel::Error);
  // Never given a SearchFor, so the same failure is met when rendering brings it to
  // initialisation.
  ReplaceLayoutRendererWrapper logged;
  // The inner text comes out unchanged, and the failure shows in the captured error log.
  EXPECT_EQ(RenderAfterPrefix(logged, "abc"), "abc");
  EXPECT_TRUE(log.Contains("Exception in layout renderer initialization."));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers::Wrappers
