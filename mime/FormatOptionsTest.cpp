/*
 * Tests the shared FormatOptions instance. It checks the default values, then that every mutator
 * and the assignment operator on it raise the frozen-options error while clones stay writable and
 * independent. Finally it checks that the default new-line filter produces CR LF.
 */
#include "mime/FormatOptions.h"

#include <gtest/gtest.h>

#include "mime/io/IMimeFilter.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::HeaderId;
using Missive::LineEndingStyle;
using TestSupport::Raises;

// Raises matches both the exception type name and the exact message text.
const TestSupport::ExpectedError kFrozen{"System.InvalidOperationException",
                                         "The default formatting options cannot be changed."};

TEST(FormatOptions, DefaultsAreTheSameOnEverySystem) {
  const FormatOptions& options = FormatOptions::Default();
  EXPECT_EQ(options.NewLine(), "\r\n");
  EXPECT_EQ(options.FoldWidth(), 78);
  EXPECT_EQ(options.LineEnding(), LineEndingStyle::CrLf);
  EXPECT_EQ(options.ParameterEncoding(), Missive::ParameterEncodingMethod::Rfc2231);
  EXPECT_FALSE(options.QuoteAllParameterValues());
  EXPECT_FALSE(options.MixedHeaderCharsets());
  EXPECT_FALSE(options.EnsureNewLine());
  EXPECT_FALSE(options.International());
  EXPECT_TRUE(options.SkippedHeaders().empty());
  // Default() must hand out the same object on every call.
  EXPECT_EQ(&FormatOptions::Default(), &options);
  EXPECT_EQ(FormatOptions::NewLineBytes(LineEndingStyle::Lf), "\n");
}

TEST(FormatOptions, TheDefaultCannotBeChangedButAClonesCan) {
  FormatOptions& shared = FormatOptions::Default();
  EXPECT_TRUE(Raises(kFrozen, [&] { shared.SetEnsureNewLine(true); }));
  EXPECT_TRUE(Raises(kFrozen, [&] { shared.SetInternational(true); }));
  EXPECT_TRUE(Raises(kFrozen, [&] { shared.AddSkippedHeader(static_cast<HeaderId>(3)); }));
  // Copy assignment into the default is refused as well, not only the setters.
  EXPECT_TRUE(Raises(kFrozen, [&] { shared = FormatOptions(); }));

  FormatOptions clone = shared.Clone();
  EXPECT_FALSE(clone.IsDefault());
  clone.SetEnsureNewLine(true);
  clone.SetInternational(true);
  clone.AddSkippedHeader(static_cast<HeaderId>(3));
  EXPECT_TRUE(clone.EnsureNewLine());
  // Changes made on the clone must not reach the shared instance.
  EXPECT_FALSE(shared.EnsureNewLine());
  EXPECT_FALSE(shared.International());
  EXPECT_TRUE(shared.SkippedHeaders().empty());

  FormatOptions second = clone.Clone();
  EXPECT_TRUE(second.International());
  // second starts with header 3 copied from clone. Removing it here must leave clone's set with
  // one entry.
  second.RemoveSkippedHeader(static_cast<HeaderId>(3));
  EXPECT_EQ(clone.SkippedHeaders().size(), 1u) << "each clone has its own set";
  EXPECT_TRUE(second.SkippedHeaders().empty());
}

TEST(FormatOptions, TheNewLineFilterEndsContentWithCrLfWhenAsked) {
  // The default is CrLf, so this is a Unix2DosFilter. With ensureNewLine true, flushing "abc"
  // appends CR LF.
  const auto filter = FormatOptions::Default().CreateNewLineFilter(true);
  const uint8_t abc[] = {'a', 'b', 'c'};
  const auto flushed = filter->Flush(abc);
  EXPECT_EQ(std::string(flushed.begin(), flushed.end()), "abc\r\n");

  // Without ensureNewLine only the inner LF is converted, and no line break is added at the end.
  const auto plain = FormatOptions::Default().CreateNewLineFilter(false);
  const uint8_t text[] = {'a', '\n', 'b'};
  const auto out = plain->Flush(text);
  EXPECT_EQ(std::string(out.begin(), out.end()), "a\r\nb");
}

}  // namespace
