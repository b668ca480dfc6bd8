// Wrappers that pad, cut and wrap the text of their inner layout. Lengths and cuts count UTF-16
// code units (platform/Text.h); a surrogate pair that a cut would split is left out.
//
//   pad         PaddingLayoutRendererWrapper    Padding, PadCharacter, FixedLength, AlignmentOnTruncation
//   left        LeftLayoutRendererWrapper       Length (also Truncate)
//   right       RightLayoutRendererWrapper      Length
//   substring   SubstringLayoutRendererWrapper  Start, Length
//   wrapline    WrapLineLayoutRendererWrapper   WrapLine
//
// All but wrapline work in place on the part their inner layout appended; their text-only
// Transform raises NotSupportedException. left and right with Length 0 or less, and substring with
// Length 0, never render the inner layout.
//
// Example:
//   "${pad:padding=5:inner=ab}"                  "   ab"
//   "${substring:inner=abcdef:start=1:length=2}"  "bc"
//   "${wrapline:inner=abcdefg:wrapLine=3}"        "abc\ndef\ng"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/Enum.h"

namespace Inkwell::LayoutRenderers::Wrappers {

// Which end of the text padding keeps when it cuts a text longer than the width.
enum class PaddingHorizontalAlignment { Left = 0, Right = 1 };
PLATFORM_DECLARE_ENUM(PaddingHorizontalAlignment, "Inkwell.LayoutRenderers.Wrappers.PaddingHorizontalAlignment", Left,
                      Right)

// Pads the inner text to |Padding| UTF-16 units: a positive Padding pads on the left, a negative one
// on the right, 0 does nothing. With FixedLength a longer text is cut to the width, keeping its
// beginning (Left) or its end (Right). Padding -2147483648 raises OverflowException on render.
class PaddingLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t Padding() const noexcept { return padding_; }
  void SetPadding(int32_t value) noexcept { padding_ = value; }
  char32_t PadCharacter() const noexcept { return padCharacter_; }
  void SetPadCharacter(char32_t value) noexcept { padCharacter_ = value; }
  bool FixedLength() const noexcept { return fixedLength_; }
  void SetFixedLength(bool value) noexcept { fixedLength_ = value; }
  PaddingHorizontalAlignment AlignmentOnTruncation() const noexcept { return alignmentOnTruncation_; }
  void SetAlignmentOnTruncation(PaddingHorizontalAlignment value) noexcept { alignmentOnTruncation_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  int32_t padding_ = 0;
  char32_t padCharacter_ = U' ';
  bool fixedLength_ = false;
  PaddingHorizontalAlignment alignmentOnTruncation_ = PaddingHorizontalAlignment::Left;
};

// The first Length UTF-16 units of the inner text; nothing (the inner layout not rendered) when
// Length is 0 or less. Truncate is the same option.
class LeftLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t Length() const noexcept { return length_; }
  void SetLength(int32_t value) noexcept { length_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  int32_t length_ = 0;
};

// The last Length UTF-16 units of the inner text; nothing when Length is 0 or less.
class RightLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t Length() const noexcept { return length_; }
  void SetLength(int32_t value) noexcept { length_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  int32_t length_ = 0;
};

// A part of the inner text of n UTF-16 units: from Start (limited to n; a negative Start counts
// from the end, at least 0), Length units when Length is set and fits, else the rest. Length 0
// renders nothing; a negative Length gives an empty part.
class SubstringLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t Start() const noexcept { return start_; }
  void SetStart(int32_t value) noexcept { start_ = value; }
  std::optional<int32_t> Length() const noexcept { return length_; }
  void SetLength(std::optional<int32_t> value) noexcept { length_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  int32_t start_ = 0;
  std::optional<int32_t> length_;
};

// Cuts a text longer than WrapLine UTF-16 units (when WrapLine is above 0) into pieces of WrapLine
// units joined by the platform newline, with none after the last piece. A surrogate pair at a cut
// moves whole into the next piece; a piece of one unit holds a pair whole.
class WrapLineLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t WrapLine() const noexcept { return wrapLine_; }
  void SetWrapLine(int32_t value) noexcept { wrapLine_ = value; }

 protected:
  std::string Transform(std::string text) override;

 private:
  int32_t wrapLine_ = 80;
};

}  // namespace Inkwell::LayoutRenderers::Wrappers
