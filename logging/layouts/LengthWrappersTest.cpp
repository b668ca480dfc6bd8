/*
 * Table-driven tests for the length wrappers. Small maker functions return factories, each
 * building a freshly configured wrapper. The main table checks padding, cutting and wrapping
 * counted in UTF-16 units, using kE as a one-unit character and kEmoji as a two-unit one, as the
 * row names state. Further tests check three things: zero lengths never call the inner layout,
 * Padding INT32_MIN ends in empty output with a logged warning, and the in-place wrappers refuse
 * the text-only Transform.
 */
#include "logging/layouts/LengthWrappers.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "logging/LogLevel.h"
#include "logging/layouts/WrapperTestSupport.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/LayoutFixtures.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

using TestSupport::Wrappers::ExpectRows;
using TestSupport::Wrappers::kE;
using TestSupport::Wrappers::kEmoji;
using TestSupport::Wrappers::RenderAfterPrefix;
using Row = TestSupport::Wrappers::WrapperRow;

// `setup` is captured by value, and each call of the returned factory builds a new wrapper, so no
// two uses share state.
template <typename W>
std::function<std::shared_ptr<WrapperLayoutRendererBase>()> Make(std::function<void(W&)> setup) {
  return [setup] {
    auto wrapper = std::make_shared<W>();
    setup(*wrapper);
    return wrapper;
  };
}

// The defaults match the wrapper's own defaults: no fixed length, Left alignment and a space as
// the pad character.
std::function<std::shared_ptr<WrapperLayoutRendererBase>()> Pad(int32_t padding, bool fixedLength = false,
                                                                PaddingHorizontalAlignment alignment =
                                                                    PaddingHorizontalAlignment::Left,
                                                                char32_t padCharacter = U' ') {
  return Make<PaddingLayoutRendererWrapper>([=](PaddingLayoutRendererWrapper& w) {
    w.SetPadding(padding);
    w.SetFixedLength(fixedLength);
    w.SetAlignmentOnTruncation(alignment);
    w.SetPadCharacter(padCharacter);
  });
}
auto Left(int32_t length) {
  return Make<LeftLayoutRendererWrapper>([=](LeftLayoutRendererWrapper& w) { w.SetLength(length); });
}
auto Right(int32_t length) {
  return Make<RightLayoutRendererWrapper>([=](RightLayoutRendererWrapper& w) { w.SetLength(length); });
}
// A nullopt length leaves Length unset, which takes the rest of the text.
auto Substring(int32_t start, std::optional<int32_t> length = std::nullopt) {
  return Make<SubstringLayoutRendererWrapper>([=](SubstringLayoutRendererWrapper& w) {
    w.SetStart(start);
    w.SetLength(length);
  });
}
auto WrapLine(int32_t width) {
  return Make<WrapLineLayoutRendererWrapper>([=](WrapLineLayoutRendererWrapper& w) { w.SetWrapLine(width); });
}

TEST(LengthWrappers, PadCutAndWrapCountingUtf16Units) {
  constexpr auto kRight = PaddingHorizontalAlignment::Right;
  // Each row holds a name, a wrapper factory, the inner text and the expected output. For example,
  // in "pad fixed left leaves out a split pair", "a", an emoji and "b" make 4 units. Keeping the
  // first 2 would split the pair, so only "a" is left. In "substring splitting the emoji", start 2
  // falls inside the pair, so the 2 units taken give only "x".
  const Row rows[] = {
      {"pad 5", Pad(5), "ab", "   ab"},
      {"pad -5", Pad(-5), "ab", "ab   "},
      {"pad 0", Pad(0), "ab", "ab"},
      {"pad -10 dots", Pad(-10, false, PaddingHorizontalAlignment::Left, U'.'), "msg", "msg......."},
      {"pad 12 over ten characters", Pad(12), "abcdefghij", "  abcdefghij"},
      {"pad longer without fixed length", Pad(3), "abcdef", "abcdef"},
      {"pad fixed left", Pad(3, true), "abcdef", "abc"},
      {"pad fixed right", Pad(3, true, kRight), "abcdef", "def"},
      {"pad counts é as one", Pad(4), kE, "   " + kE},
      {"pad counts the emoji as two", Pad(-4), kEmoji, kEmoji + "  "},
      {"pad fixed left leaves out a split pair", Pad(2, true), "a" + kEmoji + "b", "a"},
      {"pad fixed right leaves out a split pair", Pad(2, true, kRight), "a" + kEmoji + "b", "b"},
      {"left 2", Left(2), "abcdef", "ab"},
      {"left longer than the text", Left(9), "abc", "abc"},
      {"left over é and the emoji", Left(3), kE + kEmoji + "x", kE + kEmoji},
      {"left cutting the emoji", Left(2), kE + kEmoji + "x", kE},
      {"right 2", Right(2), "abcdef", "ef"},
      {"right cutting the emoji", Right(2), "x" + kEmoji + kE, kE},
      {"right over the emoji", Right(3), "x" + kEmoji + kE, kEmoji + kE},
      {"substring start -2", Substring(-2), "abcdef", "ef"},
      {"substring 1, 2", Substring(1, 2), "abcdef", "bc"},
      {"substring start past the end", Substring(10), "abcdef", ""},
      {"substring start before the beginning", Substring(-10), "abcdef", "abcdef"},
      {"substring length past the end", Substring(2, INT32_MAX), "abcdef", "cdef"},
      {"substring negative length", Substring(1, -1), "abcdef", ""},
      {"substring of the emoji", Substring(1, 2), kE + kEmoji + "x", kEmoji},
      {"substring splitting the emoji", Substring(2, 2), kE + kEmoji + "x", "x"},
      {"wrapline 3", WrapLine(3), "abcdefg", "abc\ndef\ng"},
      {"wrapline exact width", WrapLine(3), "abc", "abc"},
      {"wrapline 0", WrapLine(0), "abcdefg", "abcdefg"},
      {"wrapline moves the emoji whole", WrapLine(3), "ab" + kEmoji + "cd", "ab\n" + kEmoji + "c\nd"},
      {"wrapline 1 keeps a pair whole", WrapLine(1), kEmoji + "a", kEmoji + "\na"},
  };
  ExpectRows(rows);
}

// The makers cover both Length 0 and Length below 0 for left, Length 0 for right, and Length 0 for
// substring.
TEST(LengthWrappers, ZeroLengthNeverRendersTheInnerLayout) {
  const auto event = LogEventInfo::CreateNullEvent();
  const std::function<std::shared_ptr<WrapperLayoutRendererBase>()> makers[] = {Left(0), Left(-1), Right(0),
                                                                               Substring(0, 0)};
  for (const auto& make : makers) {
    // The counting renderer records each time it renders, so Renders() 0 shows the inner layout
    // was never called.
    auto counter = std::make_shared<TestSupport::Layouts::CountingRenderer>("abc");
    auto wrapper = make();
    wrapper->SetInner(std::make_shared<Layouts::SimpleLayout>(Layouts::SimpleLayout::RendererList{counter}, "abc"));
    EXPECT_EQ(wrapper->Render(*event), "");
    EXPECT_EQ(counter->Renders(), 0);
  }
}

TEST(LengthWrappers, MinimumPaddingFailsTheRenderWhichIsLoggedAndCutBack) {
  // Captures internal log messages at Warn level for the check below.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  PaddingLayoutRendererWrapper wrapper;
  // The absolute value of INT32_MIN does not fit in int32_t, so the render throws
  // OverflowException after the inner text is appended. The test expects the output to come back
  // empty and the log to name Append.
  wrapper.SetPadding(INT32_MIN);
  EXPECT_EQ(RenderAfterPrefix(wrapper, "abc"), "");
  EXPECT_TRUE(log.Contains("Exception in 'PaddingLayoutRendererWrapper.Append()'"));
}

TEST(LengthWrappers, InPlaceWrappersRefuseTheTextOnlyTransform) {
  // Transform is protected, so the using-declaration in this derived struct makes it public for
  // the test to call.
  struct Exposed : PaddingLayoutRendererWrapper {
    using PaddingLayoutRendererWrapper::Transform;
  } pad;
  EXPECT_THROW((void)pad.Transform(std::string("a")), Platform::NotSupportedException);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers::Wrappers
