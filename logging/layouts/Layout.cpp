/*
 * Implements the base layout's lifecycle, its object scan and its rendering with a per-event
 * cache. Initialize, Close and Rebind are serialised by initMutex_ and the isInitialized_ flag,
 * and layouts marked shared skip all three. Initialization runs InitializeLayout and then scans
 * any layout that did not scan itself. The scan walks the reachable initialisable objects and
 * derives the thread-agnostic flags and the stack-trace usage, initialising nested layouts on the
 * way. Render returns a value stored on the event under the layout's identity when the event cache
 * is used, and formats the event otherwise; precalculation fills that store, for the layout itself
 * or for a chosen list of sublayouts.
 */
#include "logging/layouts/Layout.h"

#include <exception>
#include <unordered_set>

#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/internal/AppendBuilderCreator.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/RenderBudget.h"

namespace Inkwell::Internal {
// Each thread gets its own budget; constinit means the budget needs no dynamic initialiser on any
// thread.
constinit thread_local RenderBudget threadRenderBudget;
}  // namespace Inkwell::Internal

namespace Inkwell::Layouts {

namespace {

constexpr std::string_view kSimpleLayoutType = "Inkwell.Layouts.SimpleLayout";

// The types the thread-agnostic analysis leaves out: they hold no state of their own.
bool IsLeftOutOfScan(const Platform::TypeInfo& type) {
  const std::string& name = type.FullName();
  return name == kSimpleLayoutType || name == "Inkwell.LayoutRenderers.LiteralLayoutRenderer" ||
         name == "Inkwell.LayoutRenderers.LiteralWithRawValueLayoutRenderer";
}

bool HasTrait(const Platform::TypeInfo& type, std::string_view trait) {
  return type.FindAttribute(trait, true) != nullptr;
}

// The cached value's text (empty for null).
std::string CachedText(const Platform::Value& value) {
  if (value.IsNull()) return {};
  // A cached string is returned as it is; any other value goes through ToString.
  if (const std::string* text = value.TryGet<std::string>()) return *text;
  return value.ToString();
}

}  // namespace

// The identity is the key under which precalculated text is stored on each event.
Layout::Layout() : identity_(LogEventInfo::NewLayoutIdentity()) {}

void Layout::Initialize(Config::LoggingConfiguration* configuration) {
  if (isShared_) return;
  std::lock_guard lock(initMutex_);
  // Initialize takes initMutex_ again when it is called from InitializeOnFirstUse or Rebind, so
  // those paths need a re-entrant mutex.
  if (isInitialized_.load(std::memory_order_acquire)) return;
  try {
    configuration_.store(configuration, std::memory_order_release);
    // The flag is reset so that an InitializeLayout override that does not scan is followed by the
    // scan below.
    scannedForObjects_.store(false, std::memory_order_release);
    InitializeLayout();
    if (!IsScannedForObjects()) {
      InternalLogger::Debug("{0} Initialized Layout done but not scanned for objects", GetType().Name());
      PerformObjectScanning();
    }
  } catch (...) {
    // The layout is marked initialised even when it throws, so later calls do not retry, and Close
    // still reaches CloseLayout.
    isInitialized_.store(true, std::memory_order_release);
    throw;
  }
  isInitialized_.store(true, std::memory_order_release);
}

void Layout::InitializeOnFirstUse() {
  std::lock_guard lock(initMutex_);
  if (isInitialized_.load(std::memory_order_acquire)) return;
  Initialize(LoggingConfiguration());
}

void Layout::Close() {
  if (isShared_) return;
  std::lock_guard lock(initMutex_);
  if (!isInitialized_.load(std::memory_order_acquire)) return;
  configuration_.store(nullptr, std::memory_order_release);
  // The flag is cleared before CloseLayout, so the layout counts as closed even if CloseLayout
  // throws.
  isInitialized_.store(false, std::memory_order_release);
  CloseLayout();
}

void Layout::Rebind(Config::LoggingConfiguration* configuration) {
  if (isShared_) return;
  std::lock_guard lock(initMutex_);
  if (!isInitialized_.load(std::memory_order_acquire)) {
    // An uninitialised layout gets a full initialisation; an initialised one only swaps its
    // configuration, without running InitializeLayout again.
    Initialize(configuration);
    return;
  }
  configuration_.store(configuration, std::memory_order_release);
}

void Layout::InitializeLayout() { PerformObjectScanning(); }

void Layout::PerformObjectScanning() {
  // The scan needs the layout as a shared root; it runs while the layout is alive, so a
  // non-owning pointer serves whether or not the layout is owned by a shared_ptr.
  const std::shared_ptr<Platform::Object> self(std::shared_ptr<void>(), static_cast<Platform::Object*>(this));
  std::vector<Platform::Object*> items;
  for (const auto& found : Config::ObjectGraphScanner::FindReachableObjects<Internal::ISupportsInitialize>(
           Config::ConfigurationItemFactory::Default(), true, {self})) {
    if (auto* object = dynamic_cast<Platform::Object*>(found.get())) items.push_back(object);
  }

  std::unordered_set<const Platform::TypeInfo*> types;
  for (Platform::Object* item : items) {
    const Platform::TypeInfo& type = item->GetType();
    // The set holds each type once, so each trait is looked up once per type.
    if (!IsLeftOutOfScan(type)) types.insert(&type);
  }

  bool threadAgnostic = true;
  bool threadAgnosticImmutable = false;
  // ThreadAgnostic needs every type to carry the trait, while immutable needs one type to carry it
  // and all to be agnostic. Types {A: both traits, B: none} give agnostic false, immutable false.
  // With no types left after the exclusions, the result is agnostic and not immutable.
  for (const Platform::TypeInfo* type : types) {
    if (!HasTrait(*type, LayoutTraits::ThreadAgnostic)) threadAgnostic = false;
    if (HasTrait(*type, LayoutTraits::ThreadAgnosticImmutable)) threadAgnosticImmutable = true;
  }
  threadAgnosticImmutable = threadAgnostic && threadAgnosticImmutable;

  // Nested layouts are initialised here so that their own flags exist before they are folded in;
  // the layout itself is skipped.
  if (items.size() > 1 && !types.empty()) {
    for (Platform::Object* item : items) {
      auto* nested = dynamic_cast<Layout*>(item);
      if (nested == nullptr || nested == this) continue;
      nested->Initialize(LoggingConfiguration());
      if (!nested->ThreadAgnostic()) threadAgnostic = false;
      if (nested->ThreadAgnosticImmutable()) threadAgnosticImmutable = true;
    }
    threadAgnosticImmutable = threadAgnostic && threadAgnosticImmutable;
  }

  Config::StackTraceUsage usage = Config::StackTraceUsage::None;
  for (Platform::Object* item : items) {
    if (const auto* renderer = dynamic_cast<const LayoutRenderers::LayoutRenderer*>(item)) {
      usage |= renderer->StackTraceUsage();
    }
  }

  // The results are published before scannedForObjects_, so a reader that sees the scan as done
  // also sees them.
  threadAgnostic_.store(threadAgnostic, std::memory_order_release);
  threadAgnosticImmutable_.store(threadAgnosticImmutable, std::memory_order_release);
  stackTraceUsage_.store(usage, std::memory_order_release);
  scannedForObjects_.store(true, std::memory_order_release);
}

std::string Layout::Render(const LogEventInfo& logEvent) {
  const Internal::LayoutRenderingScope rendering(logEvent);
  EnsureInitialized();
  // Text is taken from the cache only after precalculation; otherwise the event is formatted, and
  // a nullopt message renders "".
  if (UsesEventCache()) {
    Platform::Value cached;
    if (logEvent.TryGetCachedLayoutValue(identity_, cached)) return CachedText(cached);
  }
  return GetFormattedMessage(logEvent).value_or(std::string());
}

void Layout::Render(const LogEventInfo& logEvent, std::string& builder) {
  const Internal::LayoutRenderingScope rendering(logEvent);
  EnsureInitialized();
  if (UsesEventCache()) {
    Platform::Value cached;
    if (logEvent.TryGetCachedLayoutValue(identity_, cached)) {
      builder += CachedText(cached);
      return;
    }
  }
  RenderFormattedMessage(logEvent, builder);
}

std::string Layout::RenderAllocateBuilder(const LogEventInfo& logEvent) {
  Internal::StringBuilderPool::ItemHolder holder = Internal::AppendBuilderCreator::Pool().Acquire();
  RenderFormattedMessage(logEvent, holder.Item());
  return holder.Item();
}

// The default appends the formatted text and appends nothing for nullopt.
void Layout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  if (std::optional<std::string> text = GetFormattedMessage(logEvent)) builder += *text;
}

void Layout::Precalculate(const LogEventInfo& logEvent) {
  if (!UsesEventCache()) return;
  Internal::StringBuilderPool::ItemHolder holder = Internal::AppendBuilderCreator::Pool().Acquire();
  PrecalculateBuilderInternal(logEvent, holder.Item(), nullptr);
}

// The caller's builder is ignored; Precalculate takes a pooled one.
void Layout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string&) { Precalculate(logEvent); }

bool Layout::TryGetRawValue(const LogEventInfo&, Platform::Value&) { return false; }

std::optional<std::string> Layout::GetFormattedString(const LogEventInfo&) { return std::nullopt; }

void Layout::PrecalculateBuilderInternal(const LogEventInfo& logEvent, std::string& builder,
                                         const std::vector<std::shared_ptr<Layout>>* subLayouts) {
  if (!UsesEventCache()) return;
  if (subLayouts == nullptr) {
    EnsureInitialized();
    Platform::Value cached;
    // Text already stored for this event is not rendered twice. Everything in the builder is
    // stored, so it must be empty on entry.
    if (logEvent.TryGetCachedLayoutValue(identity_, cached)) return;
    const Internal::LayoutRenderingScope rendering(logEvent);
    RenderFormattedMessage(logEvent, builder);
    logEvent.AddCachedLayoutValue(identity_, Platform::Value(builder));
    return;
  }
  for (const auto& subLayout : *subLayouts) {
    // Each sublayout starts from an empty builder.
    builder.clear();
    subLayout->PrecalculateBuilder(logEvent, builder);
  }
}

std::optional<std::vector<std::shared_ptr<Layout>>> Layout::ResolveLayoutPrecalculation(
    std::span<const std::shared_ptr<Layout>> subLayouts) const {
  if (!IsScannedForObjects() || !UsesEventCache()) return std::nullopt;
  const std::size_t n = subLayouts.size();
  std::vector<std::shared_ptr<Layout>> needing;
  std::size_t simple = 0;
  for (const auto& subLayout : subLayouts) {
    if (subLayout == nullptr || !subLayout->UsesEventCache()) continue;
    needing.push_back(subLayout);
    if (subLayout->GetType().FullName() == kSimpleLayoutType) ++simple;
  }
  const std::size_t m = needing.size();
  // Precalculation is split only for 2 to 4 sublayouts that use the cache, with at most 2 of them
  // not SimpleLayout, out of more than one sublayout that is not SimpleLayout. Example: n=3,
  // needing=2, simple=1 gives 1≤2 and 2>1, so both are returned; n=1 gives nullopt. simple≤m≤n, so
  // the subtractions never wrap.
  if (n <= 1 || m == 0 || m > 4 || m - simple > 2 || n - simple <= 1) return std::nullopt;
  return needing;
}

}  // namespace Inkwell::Layouts
