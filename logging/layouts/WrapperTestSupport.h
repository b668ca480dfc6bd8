// Helpers shared by the wrapper tests: inner layouts of literal text, a renderer that counts its
// renders, and rendering after a prefix so that a wrapper is seen to touch only its own part.
#pragma once

#include <atomic>
#include <memory>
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

// Appends its text and counts how often it was asked to.
class CountingRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  explicit CountingRenderer(std::string text) : text_(std::move(text)) {}
  int Renders() const noexcept { return renders_.load(); }

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo&) override {
    ++renders_;
    builder += text_;
  }

 private:
  std::string text_;
  std::atomic<int> renders_{0};
};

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

}  // namespace TestSupport::Wrappers
