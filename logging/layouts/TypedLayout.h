// TypedLayout<T>: an option that is a value of type T rather than text, usually fixed, else
// computed per event (registered as "Inkwell.Layouts.Layout`1[<T's type>]", a generic instance
// whose property table is empty). Three ways to make one:
//
//   TypedLayout<int32_t> size(100);                          // fixed
//   TypedLayout<bool> flag([](const LogEventInfo& e) { return e.Level() >= LogLevel::Warn; });
//   TypedLayout<int32_t> parsed(someLayout);                 // rendered and converted to T
//
// The last behaves as ValueTypeLayoutInfo with ValueType T: a layout with fixed text ("42") is
// parsed once and the typed layout becomes fixed; anything else is rendered and converted per event
// through the IPropertyTypeConverter service (LayoutTypeValue).
//
// Typed rendering (RenderTypedValue, event or null, builder or null, default):
//   fixed -> the fixed value; no event -> default; a value the event caches for this layout -> it
//   (none -> default); otherwise the value source (initialising on first use with the layout's
//   configuration, else the source's).
// RenderObjectValue gives the boxed value (null for none); Render gives its text through the
// library's value formatting under the invariant culture.
//
// Thread-agnostic answer: a fixed value is thread-agnostic; a function only when made with
// LayoutRenderOptions::ThreadAgnostic; a rendered layout as that layout. A layout that is not
// thread-agnostic (or is immutable-sensitive) stores its object value in the event at Precalculate.
//
// Equality: a fixed typed layout equals another fixed one of the same T with an equal value (and
// Equals(Value) a boxed T with an equal value); its hash is the value's hash, or the type's for null.
// One that is not fixed equals only itself.
//
// Threads: the value source is set at construction and never replaced; the boxed fixed value is
// made on first need and published atomically (cleared at initialisation).
#pragma once

#include <functional>
#include <type_traits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutTypeValue.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/ChangeType.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/TypeOf.h"

namespace Inkwell::Layouts {

// How a function-backed typed layout may be rendered: ThreadAgnostic (3) when its result does not
// depend on the rendering thread.
enum class LayoutRenderOptions : int { None = 0, ThreadAgnostic = 3 };

// A source of values of type T for a typed layout.
template <typename T>
class ILayoutTypeValueOf : public ILayoutTypeValue {
 public:
  virtual bool ThreadAgnostic() const = 0;
  virtual bool ThreadAgnosticImmutable() const = 0;
  virtual Config::StackTraceUsage StackTraceUsage() const = 0;
  virtual Config::LoggingConfiguration* LoggingConfiguration() const = 0;
  virtual void InitializeLayout(Config::LoggingConfiguration* configuration) = 0;
  virtual void CloseLayout() = 0;
  // The value for the event; false for none.
  virtual bool TryRenderValue(const LogEventInfo& logEvent, std::string* builder, T& value) = 0;
};

namespace TypedLayoutInternal {

// The text of a value through the library's value formatting, invariant culture, no format.
std::string FormatInvariant(const Platform::Value& value);

// `value` as T: an exact unboxing, else a change of type under the invariant culture; false when
// neither works (or for null).
template <typename T>
bool TryUnbox(const Platform::Value& value, T& result) {
  if (value.IsNull()) return false;
  if constexpr (std::is_same_v<T, Platform::Value>) {
    result = value;
    return true;
  } else {
    if (value.GetType() == &Platform::TypeOf<T>()) {
      result = value.As<T>();
      return true;
    }
    try {
      Platform::Value changed =
          Platform::ChangeType(value, Platform::TypeOf<T>(), Platform::CultureInfo::InvariantCulture());
      if (changed.IsNull()) return false;
      result = changed.As<T>();
      return true;
    } catch (...) {
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
      return false;
    }
  }
}

// A source of T over an object-valued source (what BuildLayoutTypeValue chose for a layout).
template <typename T>
class ConvertedValue final : public ILayoutTypeValueOf<T> {
 public:
  explicit ConvertedValue(std::shared_ptr<ILayoutTypeValue> source) : source_(std::move(source)) {}

  const ILayoutTypeValue& InnerLayout() const noexcept override { return *source_; }
  const Platform::TypeInfo* InnerType() const noexcept override { return &Platform::TypeOf<T>(); }
  Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) override {
    return source_->RenderObjectValue(logEvent, builder);
  }
  std::shared_ptr<Layout> RenderedLayout() const override { return source_->RenderedLayout(); }
  std::string ToString() const override { return source_->ToString(); }

  bool ThreadAgnostic() const override {
    const std::shared_ptr<Layout> layout = source_->RenderedLayout();
    return layout == nullptr || layout->ThreadAgnostic();
  }
  bool ThreadAgnosticImmutable() const override {
    const std::shared_ptr<Layout> layout = source_->RenderedLayout();
    return layout != nullptr && layout->ThreadAgnosticImmutable();
  }
  Config::StackTraceUsage StackTraceUsage() const override {
    const std::shared_ptr<Layout> layout = source_->RenderedLayout();
    return layout ? layout->StackTraceUsage() : Config::StackTraceUsage::None;
  }
  Config::LoggingConfiguration* LoggingConfiguration() const override {
    const std::shared_ptr<Layout> layout = source_->RenderedLayout();
    return layout ? layout->LoggingConfiguration() : nullptr;
  }
  void InitializeLayout(Config::LoggingConfiguration* configuration) override {
    if (const std::shared_ptr<Layout> layout = source_->RenderedLayout()) layout->Initialize(configuration);
  }
  void CloseLayout() override {
    if (const std::shared_ptr<Layout> layout = source_->RenderedLayout()) layout->Close();
  }
  bool TryRenderValue(const LogEventInfo& logEvent, std::string* builder, T& value) override {
    return TryUnbox(source_->RenderObjectValue(logEvent, builder), value);
  }

 private:
  const std::shared_ptr<ILayoutTypeValue> source_;
};

}  // namespace TypedLayoutInternal

template <typename T>
class TypedLayout final : public Layout, public ILayoutTypeValue {
 public:
  using Function = std::function<T(const LogEventInfo&)>;

  // The source made from a function of the event.
  class FuncMethodValue final : public ILayoutTypeValueOf<T> {
   public:
    FuncMethodValue(Function function, LayoutRenderOptions options)
        : function_(std::move(function)), options_(options) {}

    const Platform::TypeInfo* InnerType() const noexcept override { return &Platform::TypeOf<T>(); }
    Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string*) override {
      return Platform::ValueTraits<T>::Box(function_(logEvent));
    }
    // The function's type.
    std::string ToString() const override {
      return "System.Func`2[Inkwell.LogEventInfo," + Platform::TypeOf<T>().FullName() + "]";
    }
    bool ThreadAgnostic() const override { return options_ == LayoutRenderOptions::ThreadAgnostic; }
    bool ThreadAgnosticImmutable() const override { return false; }
    Config::StackTraceUsage StackTraceUsage() const override { return Config::StackTraceUsage::None; }
    Config::LoggingConfiguration* LoggingConfiguration() const override { return nullptr; }
    void InitializeLayout(Config::LoggingConfiguration*) override {}
    void CloseLayout() override {}
    bool TryRenderValue(const LogEventInfo& logEvent, std::string*, T& value) override {
      value = function_(logEvent);
      return true;
    }

   private:
    const Function function_;
    const LayoutRenderOptions options_;
  };

  // Fixed: T's default instance.
  TypedLayout() : fixedValue_(T{}), fixed_(true) {}
  // Fixed: `value`.
  template <typename U>
    requires(std::is_convertible_v<U, T> && !std::is_invocable_v<U, const LogEventInfo&> &&
             !std::is_convertible_v<U, std::shared_ptr<Layout>> &&
             (std::is_pointer_v<T> || !std::is_pointer_v<std::decay_t<U>>))  // no text read as a bool
  explicit TypedLayout(U&& value) : fixedValue_(std::forward<U>(value)), fixed_(true) {}
  // A function of the event; an empty function raises ArgumentNullException ("layoutMethod").
  template <typename F>
    requires std::is_invocable_r_v<T, F, const LogEventInfo&>
  explicit TypedLayout(F layoutMethod, LayoutRenderOptions options = LayoutRenderOptions::None)
      : fixedValue_(T{}), fixed_(false) {
    Function function(std::move(layoutMethod));
    if (!function) throw Platform::ArgumentNullException("layoutMethod");
    source_ = std::make_shared<FuncMethodValue>(std::move(function), options);
  }
  // A layout rendered and converted to T (a null layout: the shared empty layout), as
  // ValueTypeLayoutInfo with ValueType T; fixed when the layout's fixed text parses now.
  explicit TypedLayout(const std::shared_ptr<Layout>& layout, std::optional<std::string> parseFormat = std::nullopt,
                       const Platform::CultureInfo* parseCulture = nullptr)
      : fixedValue_(T{}), fixed_(false) {
    std::shared_ptr<ILayoutTypeValue> source =
        BuildLayoutTypeValue(layout ? layout : Layout::Empty(), &Platform::TypeOf<T>(), parseFormat, parseCulture);
    if (const auto* fixed = dynamic_cast<const FixedLayoutTypeValue*>(source.get())) {
      T value{};
      if (TypedLayoutInternal::TryUnbox(fixed->Value(), value)) {
        fixedValue_ = std::move(value);
        fixed_ = true;
        return;
      }
    }
    source_ = std::make_shared<TypedLayoutInternal::ConvertedValue<T>>(std::move(source));
  }

  bool IsFixed() const noexcept { return fixed_; }
  // The fixed value (T's default instance when not fixed).
  const T& FixedValue() const noexcept { return fixedValue_; }
  // The boxed fixed value, made on first need and kept (null when not fixed).
  Platform::Value FixedObjectValue() const {
    if (!fixed_) return {};
    std::shared_ptr<const Platform::Value> boxed = boxedFixedValue_.Load();
    if (!boxed) {
      boxed = boxedFixedValue_.PublishIfEmpty(
          std::make_shared<const Platform::Value>(Platform::ValueTraits<T>::Box(fixedValue_)));
    }
    return *boxed;
  }
  // The value source: null when fixed (the layout is then its own source).
  const std::shared_ptr<ILayoutTypeValueOf<T>>& ValueSource() const noexcept { return source_; }

  T RenderTypedValue(const LogEventInfo* logEvent, std::string* builder = nullptr, T defaultValue = T{}) {
    if (fixed_) return fixedValue_;
    if (logEvent == nullptr) return defaultValue;
    EnsureInitializedWithSource();
    if (UsesEventCache()) {
      Platform::Value cached;
      if (logEvent->TryGetCachedLayoutValue(Identity(), cached)) {
        T value{};
        return TypedLayoutInternal::TryUnbox(cached, value) ? value : defaultValue;
      }
    }
    T value{};
    return source_->TryRenderValue(*logEvent, builder, value) ? value : defaultValue;
  }

  // ---- As an object-valued source ----
  const ILayoutTypeValue& InnerLayout() const noexcept override {
    return fixed_ ? static_cast<const ILayoutTypeValue&>(*this) : *source_;
  }
  const Platform::TypeInfo* InnerType() const noexcept override { return &Platform::TypeOf<T>(); }
  // The boxed value (null for none): the fixed value, the event's cached value, or the source's.
  Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) override {
    if (fixed_) return FixedObjectValue();
    EnsureInitializedWithSource();
    if (UsesEventCache()) {
      Platform::Value cached;
      if (logEvent.TryGetCachedLayoutValue(Identity(), cached)) return cached;
    }
    T value{};
    return source_->TryRenderValue(logEvent, builder, value) ? Platform::ValueTraits<T>::Box(value)
                                                             : Platform::Value();
  }
  std::shared_ptr<Layout> RenderedLayout() const override { return fixed_ ? nullptr : source_->RenderedLayout(); }

  // ---- Layout ----
  void Precalculate(const LogEventInfo& logEvent) override {
    if (fixed_) return;
    EnsureInitializedWithSource();
    if (!UsesEventCache()) return;
    Platform::Value cached;
    if (logEvent.TryGetCachedLayoutValue(Identity(), cached)) return;
    logEvent.AddCachedLayoutValue(Identity(), RenderObjectValue(logEvent, nullptr));
  }
  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string&) override { Precalculate(logEvent); }

  // Not fixed: the value source's text; fixed: the value's text, "null" for null.
  std::string ToString() const override {
    if (!fixed_) return source_->ToString();
    const Platform::Value boxed = FixedObjectValue();
    return boxed.IsNull() ? "null" : boxed.ToString();
  }
  bool Equals(const Platform::Object& other) const noexcept override {
    if (this == &other) return true;
    if (!fixed_) return false;
    const auto* typed = dynamic_cast<const TypedLayout*>(&other);
    return typed != nullptr && typed->fixed_ && Equals(typed->FixedObjectValue());
  }
  // A fixed typed layout and a boxed T with an equal value.
  bool Equals(const Platform::Value& value) const noexcept {
    if (!fixed_) return false;
    try {
      const Platform::Value mine = FixedObjectValue();
      if (mine.IsNull() || value.IsNull()) return mine.IsNull() && value.IsNull();
      return value.GetType() == mine.GetType() && mine.Equals(value);
    } catch (...) {
      return false;
    }
  }
  std::size_t GetHashCode() const noexcept override {
    if (!fixed_) return Layout::GetHashCode();
    try {
      const Platform::Value boxed = FixedObjectValue();
      return boxed.IsNull() ? std::hash<const void*>()(&Platform::TypeOf<T>()) : boxed.GetHashCode();
    } catch (...) {
      return Layout::GetHashCode();
    }
  }

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override {
    return TypedLayoutInternal::FormatInvariant(fixed_ ? FixedObjectValue() : RenderObjectValue(logEvent, nullptr));
  }

  // The object scan, then the thread-agnostic answer of the value source; the source is
  // initialised with this layout's configuration.
  void InitializeLayout() override {
    PerformObjectScanning();
    boxedFixedValue_.Store(nullptr);
    if (fixed_) {
      SetObjectScanResults(true, false, Config::StackTraceUsage::None);
      return;
    }
    source_->InitializeLayout(Layout::LoggingConfiguration());
    SetObjectScanResults(source_->ThreadAgnostic(), source_->ThreadAgnosticImmutable(), source_->StackTraceUsage());
  }
  void CloseLayout() override {
    if (source_) source_->CloseLayout();
  }

 private:
  void EnsureInitializedWithSource() {
    if (IsInitialized()) return;
    Config::LoggingConfiguration* configuration = Layout::LoggingConfiguration();
    Initialize(configuration != nullptr ? configuration : source_->LoggingConfiguration());
  }

  T fixedValue_;
  bool fixed_;
  std::shared_ptr<ILayoutTypeValueOf<T>> source_;
  mutable Internal::PublishedPointer<const Platform::Value> boxedFixedValue_;
};

// The shared fixed typed layout holding null (object type): the null value of layout options and
// ValueTypeLayoutInfo's ForceDefaultValueNull. Never destroyed.
const std::shared_ptr<TypedLayout<Platform::Value>>& NullValueLayout();

// The typed layout of the registered type `typedLayoutType` ("Inkwell.Layouts.Layout`1[System.Int32]")
// made from `layout` through the one-argument constructor; null when no constructor is registered for
// that type (see RegisterTypedLayoutConstructor, which DescribeTypedLayout calls).
std::shared_ptr<Layout> CreateTypedLayout(const Platform::TypeInfo& typedLayoutType, const std::shared_ptr<Layout>& layout);
void RegisterTypedLayoutConstructor(const Platform::TypeInfo& typedLayoutType,
                                    std::function<std::shared_ptr<Layout>(const std::shared_ptr<Layout>&)> constructor);

extern template class TypedLayout<bool>;
extern template class TypedLayout<int32_t>;
extern template class TypedLayout<int64_t>;
extern template class TypedLayout<double>;
extern template class TypedLayout<Platform::TimeSpan>;
extern template class TypedLayout<Platform::Value>;

}  // namespace Inkwell::Layouts
