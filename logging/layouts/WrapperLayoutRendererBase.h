// WrapperLayoutRendererBase: the base of the renderers that transform the output of an inner
// layout (upper-casing, padding, encoding, conditions).
//
// Append remembers the builder's length (a byte offset) and calls RenderInnerAndTransform; when
// that fails the builder is cut back to the remembered length and the failure passes on to
// RenderAppendBuilder, which logs it. The base RenderInnerAndTransform renders Inner, passes the
// text through Transform(event, text) (by default Transform(text)) and appends the result;
// wrappers that work in place override RenderInnerAndTransform and touch only what the inner
// layout appended from the start offset on.
//
// Inner is the default option, so "${uppercase:${message}}" gives the inner layout without an
// option name; every wrapper starts with the shared empty layout.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class WrapperLayoutRendererBase : public LayoutRenderer {
 public:
  // The layout whose output is transformed (never null; the shared empty layout by default).
  const std::shared_ptr<Layouts::Layout>& Inner() const noexcept { return inner_; }
  void SetInner(std::shared_ptr<Layouts::Layout> inner);
  // What Inner's and Otherwise's texts change with.
  TextVariance Variance() const override;

 protected:
  WrapperLayoutRendererBase();

  // Cuts the builder back to where it started when RenderInnerAndTransform fails.
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  // Initialises Inner with this renderer's configuration.
  void InitializeLayoutRenderer() override;

  // Renders Inner, transforms the text and appends it; `startLength` is the builder's length
  // before this wrapper appended anything.
  virtual void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength);
  // Transform(event, text) calls Transform(text); each wrapper supplies one of them.
  virtual std::string Transform(const LogEventInfo& logEvent, std::string text);
  virtual std::string Transform(std::string text) = 0;
  // Inner's text for the event (empty when there is none).
  virtual std::string RenderInner(const LogEventInfo& logEvent);
  // The layout a conditional wrapper writes in place of Inner; none by default.
  virtual const Layouts::Layout* Otherwise() const { return nullptr; }

 private:
  std::shared_ptr<Layouts::Layout> inner_;
};

}  // namespace Inkwell::LayoutRenderers
