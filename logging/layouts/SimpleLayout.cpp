/*
 * Renders a layout made of a list of renderers, choosing at construction a shortcut the render
 * paths consult first: fixed text, a single renderer that gives a raw value, or a single renderer
 * that gives direct text. GetFormattedMessage tries the fixed text, then the renderer's direct
 * text, then builder rendering. RenderFormattedMessage appends the fixed text or each renderer in
 * turn. Precalculation uses PrecalculateMustRenderLayoutValue to decide whether to store rendered
 * text in the event under this layout's Identity. The shared state is stringValueSource_, which
 * can drop to None once (release store, acquire loads). InitializeLayout initialises the renderers
 * and then runs the object scan.
 */
#include "logging/layouts/SimpleLayout.h"

#include <algorithm>
#include <exception>

#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/internal/AppendBuilderCreator.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/RenderBudget.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Layouts {

const std::shared_ptr<SimpleLayout>& Layout::Empty() {
  // Never destroyed: holders may still render it while the process exits.
  static const std::shared_ptr<SimpleLayout>* const empty = new std::shared_ptr<SimpleLayout>([] {
    auto layout = std::make_shared<SimpleLayout>();
    // Initialised before the pointer is published, so every caller receives an already initialised
    // layout.
    layout->Initialize(nullptr);
    // The flag is set only after Initialize has returned; the handling of isShared_ lives in
    // Layout.
    layout->isShared_ = true;
    return layout;
  }());
  return *empty;
}

std::shared_ptr<Layout> Layout::FromLiteral(std::string_view text) {
  // Empty text returns the one shared empty layout, so FromLiteral("") == Empty() holds as a
  // pointer comparison.
  if (text.empty()) return Empty();
  // The text is wrapped as a single literal and never parsed, so the constructor makes it fixed
  // text; "${x}" stays as those four characters.
  SimpleLayout::RendererList renderers{std::make_shared<LayoutRenderers::LiteralLayoutRenderer>(std::string(text))};
  return std::make_shared<SimpleLayout>(std::move(renderers), std::string(text));
}

SimpleLayout::SimpleLayout() : SimpleLayout(RendererList{}, std::string()) {}

// originalText_ copies `text` before text_ moves from it. This relies on originalText_ being
// declared before text_, because members are initialised in declaration order.
SimpleLayout::SimpleLayout(RendererList renderers, std::string text)
    : originalText_(text), text_(std::move(text)), renderers_(std::move(renderers)) {
  // No renderers gives fixed empty text served by the layout itself. Relaxed stores are enough
  // here because the object is not yet shared with other threads.
  if (renderers_.empty()) {
    fixedText_ = std::string();
    stringValueSource_.store(StringValueSource::Self, std::memory_order_relaxed);
    return;
  }
  // With two or more renderers no shortcut applies: fixedText_ stays nullopt, rawValueRenderer_
  // stays null and the source stays None.
  if (renderers_.size() != 1) return;
  const std::shared_ptr<LayoutRenderers::LayoutRenderer>& single = renderers_.front();
  // This is checked independently of the literal case below, so a literal that offers a raw value
  // gets both shortcuts.
  if (single->OffersRawValue()) rawValueRenderer_ = single;
  if (const auto* literal = dynamic_cast<const LayoutRenderers::LiteralLayoutRenderer*>(single.get())) {
    fixedText_ = literal->Text();
    stringValueSource_.store(StringValueSource::Self, std::memory_order_relaxed);
  } else if (single->OffersStringValue()) {
    stringValueSource_.store(StringValueSource::Renderer, std::memory_order_relaxed);
  }
}

// If TryGetSafeStringValue fails, control falls through to RenderAllocateBuilder within the same
// call, so the caller still gets text.
std::optional<std::string> SimpleLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  if (fixedText_) return *fixedText_;
  if (stringValueSource_.load(std::memory_order_acquire) == StringValueSource::Renderer) {
    std::string text;
    if (TryGetSafeStringValue(logEvent, text)) return text;
  }
  return RenderAllocateBuilder(logEvent);
}

void SimpleLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  if (fixedText_) {
    builder += *fixedText_;
    return;
  }
  // Appends to whatever the builder already holds and never clears it.
  for (const auto& renderer : renderers_) renderer->RenderAppendBuilder(logEvent, builder);
}

std::optional<std::string> SimpleLayout::GetFormattedString(const LogEventInfo& logEvent) {
  if (fixedText_) return *fixedText_;
  // Returns nullopt once the renderer has dropped the source to None, even though the layout could
  // still render through a builder.
  if (stringValueSource_.load(std::memory_order_acquire) != StringValueSource::None) return Render(logEvent);
  return std::nullopt;
}

bool SimpleLayout::TryGetSafeStringValue(const LogEventInfo& logEvent, std::string& text) {
  EnsureInitialized();
  // This point is reached only while the source is Renderer, which the constructor sets only for
  // exactly one renderer, so front() is valid.
  const std::shared_ptr<LayoutRenderers::LayoutRenderer>& renderer = renderers_.front();
  try {
    if (std::optional<std::string> value = renderer->GetFormattedString(logEvent)) {
      text = std::move(*value);
      return true;
    }
    // No direct text now: render through the builder from here on.
    text.clear();
    // Nothing ever stores Renderer again after construction, so the downgrade is permanent. Its
    // release store pairs with the acquire loads on other threads.
    stringValueSource_.store(StringValueSource::None, std::memory_order_release);
    return false;
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(nullptr, [&renderer](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Exception in '{0}.GetFormattedString()'", renderer->GetType().Name());
    });
    text.clear();
    return false;
  }
}

bool SimpleLayout::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  if (!rawValueRenderer_) return false;
  return TryGetSafeRawValue(logEvent, value);
}

bool SimpleLayout::TryGetSafeRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  EnsureInitialized();
  // When the event already caches text for this layout's Identity, the method returns false so
  // callers use that text instead of a possibly different raw value.
  if (UsesEventCache()) {
    // A cached text wins over the raw value.
    Platform::Value cached;
    if (logEvent.TryGetCachedLayoutValue(Identity(), cached)) return false;
  }
  try {
    return rawValueRenderer_->TryGetRawValue(logEvent, value);
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(nullptr, [this](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Exception in TryGetRawValue using '{0}.TryGetRawValue()'",
                           rawValueRenderer_->GetType().Name());
    });
    return false;
  }
}

// Examples: a null value gives false; any non-Object type code gives true; an Object whose type is
// unknown (null) gives false.
bool SimpleLayout::IsRawValueImmutable(const Platform::Value& value) {
  if (value.IsNull()) return false;
  if (value.Code() != Platform::TypeCode::Object) return true;
  const Platform::TypeInfo* type = value.GetType();
  return type != nullptr && type->IsValueType();
}

bool SimpleLayout::PrecalculateMustRenderLayoutValue(const LogEventInfo& logEvent) {
  EnsureInitialized();
  // Cases that return false do not need a builder render: no event cache is used, the raw value
  // can be re-read, the text is already cached, or direct text was cached here. Only true sends
  // the caller to render into a builder.
  if (!UsesEventCache()) return false;
  if (rawValueRenderer_) {
    Platform::Value raw;
    if (TryGetSafeRawValue(logEvent, raw) && IsRawValueImmutable(raw)) return false;
  }
  Platform::Value cached;
  if (logEvent.TryGetCachedLayoutValue(Identity(), cached)) return false;
  if (stringValueSource_.load(std::memory_order_acquire) != StringValueSource::None) {
    // GetFormattedMessage may itself fall back to builder rendering or downgrade the source; a
    // nullopt result is cached as an empty string.
    logEvent.AddCachedLayoutValue(Identity(), Platform::Value(GetFormattedMessage(logEvent).value_or(std::string())));
    return false;
  }
  return true;
}

void SimpleLayout::Precalculate(const LogEventInfo& logEvent) {
  if (!PrecalculateMustRenderLayoutValue(logEvent)) return;
  const Internal::LayoutRenderingScope rendering(logEvent);
  Internal::StringBuilderPool::ItemHolder holder = Internal::AppendBuilderCreator::Pool().Acquire();
  RenderFormattedMessage(logEvent, holder.Item());
  logEvent.AddCachedLayoutValue(Identity(), Platform::Value(holder.Item()));
}

void SimpleLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  if (!PrecalculateMustRenderLayoutValue(logEvent)) return;
  const Internal::LayoutRenderingScope rendering(logEvent);
  RenderFormattedMessage(logEvent, builder);
  // The whole builder is cached, so any text it held before this call becomes part of the cached
  // value.
  logEvent.AddCachedLayoutValue(Identity(), Platform::Value(builder));
}

void SimpleLayout::InitializeLayout() {
  for (const auto& renderer : renderers_) {
    try {
      renderer->Initialize(LoggingConfiguration());
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // The rethrow check comes before the Warn, so such errors are not logged here. Other errors
      // are logged, then rethrown only if the configuration demands it; otherwise the next
      // renderer is initialised.
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Warn(error, "Exception in '{0}.Initialize()'", renderer->GetType().Name());
      if (Config::MustBeRethrownUnderConfiguration(error, LoggingConfiguration())) throw;
    }
  }
  // Runs after every renderer has been initialised, so the scan sees their initialised state.
  PerformObjectScanning();
}

LayoutRenderers::TextVariance SimpleLayout::VarianceOf(const Layout* layout) {
  using LayoutRenderers::TextVariance;
  if (layout == nullptr) return TextVariance::Fixed;
  const auto* simple = dynamic_cast<const SimpleLayout*>(layout);
  if (simple == nullptr) return TextVariance::Other;
  TextVariance variance = TextVariance::Fixed;
  // Relies on TextVariance ordering, with Fixed the lowest. A SimpleLayout with no renderers
  // therefore gives Fixed.
  for (const auto& renderer : simple->renderers_) variance = std::max(variance, renderer->Variance());
  return variance;
}

std::string SimpleLayout::ToString() const {
  // A fixed layout returns text_ even when text_ is empty.
  if (!text_.empty() || fixedText_) return text_;
  if (renderers_.empty()) return text_;
  using Item = std::shared_ptr<LayoutRenderers::LayoutRenderer>;
  return ToStringWithNestedItems<Item>(*this, std::span<const Item>(renderers_),
                                       [](const Item& renderer) { return renderer->ToString(); });
}

}  // namespace Inkwell::Layouts
