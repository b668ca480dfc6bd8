// Helpers shared by the wrapper tests: inner layouts of literal text, rendering after a prefix so
// that a wrapper is seen to touch only its own part, and tables of (wrapper, inner text, expected
// text) rows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"

namespace TestSupport::Wrappers {

inline std::shared_ptr<Inkwell::Layouts::Layout> LiteralLayout(const std::string& text) {
  return std::make_shared<Inkwell::Layouts::SimpleLayout>(
      Inkwell::Layouts::SimpleLayout::RendererList{
          std::make_shared<Inkwell::LayoutRenderers::LiteralLayoutRenderer>(text)},
      text);
}

// The wrapper over `inner`, rendered after "x|" into one builder; the result without the prefix,
// or "<prefix lost>" when the wrapper touched what came before it.
inline std::string RenderAfterPrefix(Inkwell::LayoutRenderers::WrapperLayoutRendererBase& wrapper,
                                     const std::string& inner) {
  wrapper.SetInner(LiteralLayout(inner));
  const auto event = Inkwell::LogEventInfo::CreateNullEvent();
  std::string builder = "x|";
  wrapper.RenderAppendBuilder(*event, builder);
  if (builder.rfind("x|", 0) != 0) return "<prefix lost>";
  return builder.substr(2);
}

// "é" is one UTF-16 unit in two bytes; the emoji two units (a surrogate pair) in four bytes.
inline const std::string kE = "\xC3\xA9";
inline const std::string kEmoji = "\xF0\x9F\x98\x80";

struct WrapperRow {
  std::string name;
  std::function<std::shared_ptr<Inkwell::LayoutRenderers::WrapperLayoutRendererBase>()> make;
  std::string inner;
  std::string expected;
};

// Each row's wrapper renders its inner text after a prefix and gives the expected text.
inline void ExpectRows(std::span<const WrapperRow> rows) {
  for (const WrapperRow& row : rows) {
    auto wrapper = row.make();
    EXPECT_EQ(RenderAfterPrefix(*wrapper, row.inner), row.expected) << row.name;
  }
}

}  // namespace TestSupport::Wrappers
