/*
 * Wraps an inner layout: Append records the builder's length and cuts back to it if rendering
 * throws. The default render step renders Inner into a separate string, passes it through the
 * event-aware Transform (which by default calls the text-only one), and appends the result.
 */
#include "logging/layouts/WrapperLayoutRendererBase.h"

#include <algorithm>
#include <utility>

#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::LayoutRenderers {

WrapperLayoutRendererBase::WrapperLayoutRendererBase() : inner_(Layouts::Layout::Empty()) {}

void WrapperLayoutRendererBase::SetInner(std::shared_ptr<Layouts::Layout> inner) {
  // A null argument becomes the shared empty layout, so inner_ is never null when Variance or
  // InitializeLayoutRenderer dereference it.
  inner_ = inner ? std::move(inner) : std::shared_ptr<Layouts::Layout>(Layouts::Layout::Empty());
}

void WrapperLayoutRendererBase::Append(std::string& builder, const LogEventInfo& logEvent) {
  const std::size_t startLength = builder.size();
  try {
    RenderInnerAndTransform(logEvent, builder, startLength);
  } catch (...) {
    // Drops any partial text left by the inner layout or the transform before the exception passes
    // on, so the caller's earlier output stays intact.
    builder.resize(startLength);
    throw;
  }
}

TextVariance WrapperLayoutRendererBase::Variance() const {
  return std::max(Layouts::SimpleLayout::VarianceOf(inner_.get()), Layouts::SimpleLayout::VarianceOf(Otherwise()));
}

void WrapperLayoutRendererBase::InitializeLayoutRenderer() { inner_->Initialize(LoggingConfiguration()); }

void WrapperLayoutRendererBase::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                        std::size_t) {
  builder += Transform(logEvent, RenderInner(logEvent));
}

std::string WrapperLayoutRendererBase::Transform(const LogEventInfo&, std::string text) {
  return Transform(std::move(text));
}

std::string WrapperLayoutRendererBase::RenderInner(const LogEventInfo& logEvent) {
  return inner_ ? inner_->Render(logEvent) : std::string();
}

}  // namespace Inkwell::LayoutRenderers
