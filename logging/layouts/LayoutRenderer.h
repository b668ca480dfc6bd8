// LayoutRenderer: the abstract base of the renderers that produce one piece of a layout's text for
// an event (a date, the level, the message, a property). A SimpleLayout holds a flat array of them
// and lets each append in turn.
//
// What other layouts may ask of a renderer without knowing its type, each as a pair of an "offers
// it" query (false by default, fixed for the type) and the call that may give nothing for this
// event:
// - raw value (OffersRawValue / TryGetRawValue): the value before any text formatting, as a
//   Platform::Value. Only a renderer that offers one folds into a literal that keeps it, and a
//   SimpleLayout of one renderer reads it without rendering text.
// - direct text (OffersStringValue / GetFormattedString): the complete text the renderer would
//   append, or nullopt when it cannot give it this time (the caller then calls Append).
// - stack-trace needs (StackTraceUsage): the call-site information the renderer needs; None by
//   default.
// - what its text changes with (Variance): Other by default; the renderers of time and of the run
//   say so, and wrappers and variables answer for the layouts they write.
//
// Lifecycle: made by the layout parser or by code, initialised by the owning layout or on first
// render (with whatever configuration it holds), closed with the configuration; a closed renderer
// initialises again on its next use. IsInitialized is an atomic flag read with acquire; first use
// initialises under the renderer's own recursive mutex with a second check, and Initialize and
// Close take the same mutex. Initialisation failures are logged ("Exception in layout renderer
// initialization.") and swallowed unless the exception policy says they must be rethrown; the
// renderer then counts as initialised.
//
// Rendering failures never break the layout: RenderAppendBuilder logs "Exception in '{0}.Append()'"
// (the renderer's type name) and swallows the failure unless it must be rethrown; whatever the
// renderer appended before failing stays in the builder. Builders are std::string; a wrapper cuts
// back by byte offset.
//
// Threads: renderers are shared by every thread rendering the same layout. Apart from the lazily
// resolved value formatter (published by compare-exchange) the base keeps no mutable state after
// initialisation; renderers with state of their own document it.
//
// Example:
//   class MessageLayoutRenderer final : public LayoutRenderer {
//    protected:
//     void Append(std::string& builder, const LogEventInfo& logEvent) override { builder += logEvent.FormattedMessage(); }
//   };
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logging/IValueFormatter.h"
#include "logging/LogEventInfo.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell::Config {
class LoggingConfiguration;
}  // namespace Inkwell::Config

namespace Inkwell::LayoutRenderers {

// What a renderer's text changes with, as far as file names care: between the names of one naming
// only what renderers of time or of the run write may differ. Ordered: a text made of several
// renderers' texts changes with the greatest of theirs (std::max).
enum class TextVariance : uint8_t {
  Fixed,  // the same text every time (a literal)
  Time,   // the event's time stamp and nothing else: rendered for other stamps, it gives what it can write
  Run,    // the run of the program (the process id, the process's start time): the same within a run
  Other,  // anything else (a logger's name, a level, a property, a counter): stands for itself
};

class LayoutRenderer : public Platform::Object, public Internal::ISupportsInitialize {
 public:
  ~LayoutRenderer() override = default;
  LayoutRenderer(const LayoutRenderer&) = delete;
  LayoutRenderer& operator=(const LayoutRenderer&) = delete;

  // ---- Lifecycle (also reachable as ISupportsInitialize) ----

  // Sets the configuration when none is set; when not initialised calls InitializeLayoutRenderer.
  // A failure logs Error "Exception in layout renderer initialization." and passes on only when
  // it must be rethrown. IsInitialized is set in every case.
  void Initialize(Config::LoggingConfiguration* configuration) override;
  // When initialised: clears the configuration, the value formatter and IsInitialized, then calls
  // CloseLayoutRenderer.
  void Close() override;
  // Hands an initialised renderer to another configuration (one that keeps it from the one it
  // replaces) in one step: a render meanwhile uses the one or the other, never none; what the
  // renderer worked out when it was initialised stays. One not initialised is initialised with it.
  void Rebind(Config::LoggingConfiguration* configuration);

  // ---- Rendering ----

  // The renderer's text for the event, rendered into a builder from the shared pool.
  std::string Render(const LogEventInfo& logEvent);
  // Initialises if needed, then calls Append. A failure logs Warn "Exception in '{0}.Append()'"
  // and passes on only when it must be rethrown; what Append wrote before failing stays.
  void RenderAppendBuilder(const LogEventInfo& logEvent, std::string& builder);

  // Raw value: whether this renderer type can give one, and the value for this event (false when
  // none is available now; `value` is then untouched).
  virtual bool OffersRawValue() const noexcept { return false; }
  virtual bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value);
  // Direct text: whether this renderer type can give its complete text without a builder, and the
  // text for this event (nullopt: render through Append).
  virtual bool OffersStringValue() const noexcept { return false; }
  virtual std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent);
  // The call-site information the renderer needs.
  virtual Config::StackTraceUsage StackTraceUsage() const noexcept { return Config::StackTraceUsage::None; }
  // What the renderer's text changes with.
  virtual TextVariance Variance() const { return TextVariance::Other; }

  // "Layout Renderer: ${" + the primary registered name + "}" when the type has a registered
  // renderer name; otherwise the type's name.
  std::string ToString() const override;

  // ---- State ----

  Config::LoggingConfiguration* LoggingConfiguration() const noexcept {
    return configuration_.load(std::memory_order_acquire);
  }
  bool IsInitialized() const noexcept { return isInitialized_.load(std::memory_order_acquire); }

 protected:
  LayoutRenderer() = default;

  // Appends the renderer's text for the event.
  virtual void Append(std::string& builder, const LogEventInfo& logEvent) = 0;
  // The renderer's own initialisation and clean-up; nothing by default.
  virtual void InitializeLayoutRenderer() {}
  virtual void CloseLayoutRenderer() {}

  // Initialises with the held configuration when not yet initialised (one atomic load when it is).
  void EnsureInitialized() {
    if (!IsInitialized()) InitializeOnFirstUse();
  }

  // Appends `value`: a text value without format as it is; otherwise through the value formatter
  // under GetFormatProvider(logEvent, culture). Format "@" asks for the serialised form (also for
  // a null value); any other format is applied as a format string, and a null value then appends
  // nothing.
  void AppendFormattedValue(std::string& builder, const LogEventInfo& logEvent, const Platform::Value& value,
                            std::string_view format, const Platform::CultureInfo* culture);
  // The provider to format under: `culture` when set; else the event's format provider; else the
  // configuration's default culture (Config::DefaultCultureInfo); else none.
  std::optional<Platform::FormatProvider> GetFormatProvider(const LogEventInfo& logEvent,
                                                            const Platform::CultureInfo* culture) const;
  // The culture to work under: `culture` when set; else the event's format provider's culture
  // when the provider is a plain culture (no custom formatter); else the configuration's default
  // culture; else the current culture.
  const Platform::CultureInfo& GetCulture(const LogEventInfo& logEvent, const Platform::CultureInfo* culture) const;

  // The value formatter service of the configuration, resolved on first use and kept until Close.
  std::shared_ptr<IValueFormatter> ValueFormatter();

  // The configuration's service of type T, passing whether the renderer is initialised.
  template <typename T>
  std::shared_ptr<T> ResolveService() {
    const std::shared_ptr<Config::ServiceRepository> repository =
        Config::ServiceRepositoryExtensions::GetServiceProvider(LoggingConfiguration());
    return Config::ServiceRepositoryExtensions::ResolveService<T>(*repository, IsInitialized());
  }

 private:
  void InitializeOnFirstUse();

  std::atomic<Config::LoggingConfiguration*> configuration_{nullptr};
  // Resolved on first use, first one published wins; cleared by Close.
  Internal::PublishedPointer<IValueFormatter> valueFormatter_;
  std::atomic<bool> isInitialized_{false};
  std::recursive_mutex initMutex_;
};

}  // namespace Inkwell::LayoutRenderers
