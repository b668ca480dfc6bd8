// Layout: the abstract base of everything that turns a log event into text (the text layout
// SimpleLayout, compound and header/footer layouts, typed layouts, the JSON, XML and CSV layouts).
//
// The base owns:
// - initialisation on first use: Render, Precalculate and the other entry points initialise the
//   layout with the configuration it already holds (possibly none). IsInitialized is an atomic
//   flag read with acquire; the first use initialises under the layout's own recursive mutex with
//   a second check, and the scan's results (ThreadAgnostic, ThreadAgnosticImmutable,
//   StackTraceUsage) are published before the flag. Initialize and Close take the same mutex, so
//   a layout set on a target after the configuration initialised it, or closed by a
//   reconfiguration while another thread renders, stays consistent. When the configuration
//   initialises everything before events flow, a render costs one atomic load for this.
// - the thread-agnostic analysis (PerformObjectScanning): every configuration item reachable from
//   the layout is collected through the type registry's property descriptors; the layout is
//   thread-agnostic when every item type (SimpleLayout and the literal renderers left out)
//   carries the ThreadAgnostic trait, counting traits inherited from base classes.
// - the per-event cache of rendered values: a layout that is not (thread-agnostic and not
//   immutable) is rendered once on the logging thread (Precalculate) and its text kept in the
//   event under the layout's identity number. The number is taken once when the layout is made
//   (LogEventInfo::NewLayoutIdentity), never the layout's address, which a later layout could
//   reuse while an old event still waits in a queue.
// - the conversions from configuration text: FromString compiles the text into a SimpleLayout,
//   FromLiteral wraps it unparsed.
//
// Traits are attributes that the library declares on each class in the type registry (see
// LayoutTraits below); the thread-agnostic analysis counts inherited ones, the layout parser's
// folding test only those the class declares itself.
//
// Threads: a layout is shared by every thread that logs through its target. Rendering keeps no
// per-call state in the layout; builders come from the shared pool (Internal::AppendBuilderCreator)
// and the per-event cache is locked inside the event.
//
// Example:
//   std::shared_ptr<Layout> layout = Layout::FromString("${longdate}|${level:uppercase=true}|${message}");
//   std::string line = layout->Render(*event);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/internal/ISupportsInitialize.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell::Config {
class ConfigurationItemFactory;
class LoggingConfiguration;
}  // namespace Inkwell::Config

namespace Inkwell::Layouts {

class SimpleLayout;

// The registered names of the three type traits, declared as attributes on layout and layout
// renderer classes in the type registry.
struct LayoutTraits {
  // The output does not depend on the thread that renders it.
  static constexpr std::string_view ThreadAgnostic = "Inkwell.Config.ThreadAgnosticAttribute";
  // Thread-agnostic, but it captures values that may change after the logging call, so it is still
  // computed on the logging thread.
  static constexpr std::string_view ThreadAgnosticImmutable = "Inkwell.Config.ThreadAgnosticImmutableAttribute";
  // The output is the same for the whole process: the layout parser may replace the item by
  // literal text.
  static constexpr std::string_view AppDomainFixedOutput = "Inkwell.Config.AppDomainFixedOutputAttribute";
};

class Layout : public Platform::Object, public Internal::ISupportsInitialize {
 public:
  ~Layout() override = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // ---- Conversions from configuration text ----

  // Null or empty text gives the shared empty layout; other text is compiled by the layout parser
  // (throw policy unset) into a new SimpleLayout whose OriginalText is `text`. `factory` null means
  // the shared item registry (ConfigurationItemFactory::Default()).
  static std::shared_ptr<Layout> FromString(std::string_view text, Config::ConfigurationItemFactory* factory = nullptr);
  // The same with the shared registry and the throw policy set to `throwConfigExceptions`. An
  // InkwellConfigurationException passes unchanged; another failure passes unchanged when the
  // flag is off or it must be rethrown immediately, else it becomes an
  // InkwellConfigurationException "Invalid Layout: " + text.
  static std::shared_ptr<Layout> FromString(std::string_view text, bool throwConfigExceptions);
  // Null or empty text gives the shared empty layout; other text a SimpleLayout with one literal
  // renderer holding the text, not parsed.
  static std::shared_ptr<Layout> FromLiteral(std::string_view text);

  // The shared empty layout: a SimpleLayout with no renderers and empty text, the default of
  // layout-typed properties. It serves every configuration at once: its Initialize and Close
  // change nothing. Never destroyed.
  static const std::shared_ptr<SimpleLayout>& Empty();

  // ---- Lifecycle (also reachable as ISupportsInitialize) ----

  // Nothing when already initialised. Otherwise stores the configuration, clears the scanned flag,
  // calls InitializeLayout, runs the object scan if InitializeLayout did not (logging Debug
  // "{0} Initialized Layout done but not scanned for objects" with the type name), and sets
  // IsInitialized whatever happened, also when a step threw (the failure then passes on).
  void Initialize(Config::LoggingConfiguration* configuration) override;
  // Nothing unless initialised; clears the configuration and IsInitialized and calls CloseLayout,
  // so a later use initialises again.
  void Close() override;
  // Hands an initialised layout to another configuration (one that keeps it from the one it
  // replaces) in one step: a render meanwhile uses the one or the other, never none; what the
  // layout worked out when it was initialised stays. One not initialised is initialised with it.
  void Rebind(Config::LoggingConfiguration* configuration);

  // ---- Rendering ----

  // The event's text: the event's cached value for this layout when the layout is not
  // (thread-agnostic and not immutable) and one is cached (empty for a null value); else
  // GetFormattedMessage. Initialises on first use.
  std::string Render(const LogEventInfo& logEvent);
  // The same, appended to `builder` (the cached text, or RenderFormattedMessage).
  void Render(const LogEventInfo& logEvent, std::string& builder);

  // Precalculation, run on the logging thread before the event is handed to another thread.
  // Nothing when thread-agnostic and not immutable; else renders into a pooled builder (once per
  // event) and stores the text in the event's cache.
  virtual void Precalculate(const LogEventInfo& logEvent);
  // The same into a given builder (cleared first by the caller). The base calls Precalculate.
  virtual void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder);

  // The value before text formatting, when the layout can give one for this event (the base:
  // false, value untouched).
  virtual bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value);

  // Direct text: whether this layout type can give its complete text without a builder (false by
  // default), and that text for an event, or nullopt when it cannot give it this time (the caller
  // then renders through a builder). SimpleLayout offers it.
  virtual bool OffersStringValue() const noexcept { return false; }
  virtual std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent);

  // ---- State ----

  // The configuration that initialised the layout (null before Initialize and after Close).
  Config::LoggingConfiguration* LoggingConfiguration() const noexcept {
    return configuration_.load(std::memory_order_acquire);
  }
  bool IsInitialized() const noexcept { return isInitialized_.load(std::memory_order_acquire); }
  // Results of the object scan, kept until the next initialisation.
  bool ThreadAgnostic() const noexcept { return threadAgnostic_.load(std::memory_order_acquire); }
  bool ThreadAgnosticImmutable() const noexcept { return threadAgnosticImmutable_.load(std::memory_order_acquire); }
  // Union of the stack-trace needs of every reachable item that declares one.
  Config::StackTraceUsage StackTraceUsage() const noexcept { return stackTraceUsage_.load(std::memory_order_acquire); }
  // The key of this layout's values in the events' caches.
  uint64_t Identity() const noexcept { return identity_; }

  // ---- For layouts made of several sub-layouts (compound, JSON, XML, CSV) ----

  // Nothing when thread-agnostic and not immutable; with no sub-layouts (null) precalculates the
  // whole layout into `builder`; else clears `builder` before each sub-layout and calls its
  // PrecalculateBuilder.
  void PrecalculateBuilderInternal(const LogEventInfo& logEvent, std::string& builder,
                                   const std::vector<std::shared_ptr<Layout>>* subLayouts);
  // The sub-layouts to precalculate one by one, or nullopt to precalculate the whole layout: with
  // n sub-layouts, m of them not null and needing precalculation and s of those exactly
  // SimpleLayout, the whole when the scan has not run, the layout is thread-agnostic and not
  // immutable, n <= 1, m == 0, m > 4, m - s > 2 or n - s <= 1.
  std::optional<std::vector<std::shared_ptr<Layout>>> ResolveLayoutPrecalculation(
      std::span<const std::shared_ptr<Layout>> subLayouts) const;

  // The item's type name, then, when `items` is not empty, ": " and the items' texts joined by "|".
  template <typename Item>
  static std::string ToStringWithNestedItems(const Platform::Object& item, std::span<const Item> items,
                                             const std::function<std::string(const Item&)>& text);

 protected:
  // Takes the layout's identity number.
  Layout();

  // The text of one event; null (nullopt) gives empty text.
  virtual std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) = 0;
  // Appends the event's text; the base appends GetFormattedMessage.
  virtual void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder);
  // The layout's own initialisation; the base runs PerformObjectScanning.
  virtual void InitializeLayout();
  // The layout's own clean-up; the base does nothing.
  virtual void CloseLayout() {}

  // The object scan: sets ThreadAgnostic, ThreadAgnosticImmutable, StackTraceUsage and the scanned
  // flag; initialises the other layouts found (when more than one item was found) with this
  // layout's configuration and folds their results in.
  void PerformObjectScanning();
  bool IsScannedForObjects() const noexcept { return scannedForObjects_.load(std::memory_order_acquire); }
  // For layouts whose thread-agnostic answer comes from what renders them rather than from the
  // items the scan reaches (typed layouts take it from their value source): replaces the scan's
  // results. Call from InitializeLayout, after PerformObjectScanning.
  void SetObjectScanResults(bool threadAgnostic, bool threadAgnosticImmutable, Config::StackTraceUsage usage) noexcept {
    threadAgnostic_.store(threadAgnostic, std::memory_order_release);
    threadAgnosticImmutable_.store(threadAgnostic && threadAgnosticImmutable, std::memory_order_release);
    stackTraceUsage_.store(usage, std::memory_order_release);
  }

  // Initialises with the held configuration when not yet initialised (one atomic load when it is).
  void EnsureInitialized() {
    if (!IsInitialized()) InitializeOnFirstUse();
  }
  // Whether renders of this layout go through the event's cache.
  bool UsesEventCache() const noexcept { return !ThreadAgnostic() || ThreadAgnosticImmutable(); }

  // Renders into a builder taken from the shared pool, returns its text, gives the builder back.
  std::string RenderAllocateBuilder(const LogEventInfo& logEvent);

  // The configuration's service of type T (ServiceRepositoryExtensions::ResolveService), passing
  // whether the layout is initialised.
  template <typename T>
  std::shared_ptr<T> ResolveService();

 private:
  void InitializeOnFirstUse();

  const uint64_t identity_;
  std::atomic<Config::LoggingConfiguration*> configuration_{nullptr};
  std::atomic<bool> isInitialized_{false};
  std::atomic<bool> scannedForObjects_{false};
  std::atomic<bool> threadAgnostic_{false};
  std::atomic<bool> threadAgnosticImmutable_{false};
  std::atomic<Config::StackTraceUsage> stackTraceUsage_{Config::StackTraceUsage::None};
  // Set once, before publication, on the shared empty layout: Initialize and Close then change nothing.
  bool isShared_ = false;
  // Serialises Initialize, Close and first-use initialisation (recursive: initialising a layout
  // may initialise nested layouts that reach this one again).
  std::recursive_mutex initMutex_;
};

template <typename Item>
std::string Layout::ToStringWithNestedItems(const Platform::Object& item, std::span<const Item> items,
                                            const std::function<std::string(const Item&)>& text) {
  std::string result(item.GetType().Name());
  if (items.empty()) return result;
  result += ": ";
  bool first = true;
  for (const Item& nested : items) {
    if (!first) result += '|';
    first = false;
    result += text(nested);
  }
  return result;
}

template <typename T>
std::shared_ptr<T> Layout::ResolveService() {
  const std::shared_ptr<Config::ServiceRepository> repository =
      Config::ServiceRepositoryExtensions::GetServiceProvider(LoggingConfiguration());
  return Config::ServiceRepositoryExtensions::ResolveService<T>(*repository, IsInitialized());
}

}  // namespace Inkwell::Layouts
