// MethodFactory: the registry of the functions a condition may call ("length", "contains", ...). A
// name (ordinal, ignoring case, stored as registered: no "-" removal) binds up to five callable
// forms, one per argument count: none, one, two, three, and a "many" form over an argument array.
//
// Functions take the log event first, as a boxed object (Platform::Value), then their arguments.
// The many form takes one array; when its flag withLogEvent is set, the array starts with the event.
//
// Each name's MethodDetails is an immutable record behind a shared pointer, replaced as a whole under
// the name map's lock; lookups copy the pointer under the lock and call the functions after it is
// released. Lock order: the registry's SyncRoot (ConfigurationItemFactory) may be held when the name
// map's lock is taken, never the other way round.
//
// Extension classes: RegisterType reads the class's description in the type registry; a class
// carrying the class attribute ("Inkwell.Conditions.ConditionMethodsAttribute") declares its
// functions as static methods, each named by a method attribute
// ("Inkwell.Conditions.ConditionMethodAttribute", its first argument). RegisterDefinition derives the
// forms from the method's parameters: optional parameters take their defaults; a first parameter of
// the log event's type ("Inkwell.LogEventInfo") receives the event.
//
// Example:
//   factory.RegisterTwoParameters("strequals", [](const Value& ev, const Value& a, const Value& b) {...});
//   int min = 0, max = 0; bool withEvent = false;
//   auto call = factory.TryCreateInstanceWithManyParameters("strequals", min, max, withEvent);
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "logging/config/ItemFactory.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

class MethodFactory final : public IFactory {
 public:
  using NoParametersFunction = std::function<Platform::Value(const Platform::Value& logEvent)>;
  using OneParameterFunction = std::function<Platform::Value(const Platform::Value& logEvent, const Platform::Value&)>;
  using TwoParametersFunction =
      std::function<Platform::Value(const Platform::Value& logEvent, const Platform::Value&, const Platform::Value&)>;
  using ThreeParametersFunction = std::function<Platform::Value(const Platform::Value& logEvent, const Platform::Value&,
                                                                const Platform::Value&, const Platform::Value&)>;
  using ManyParametersFunction = std::function<Platform::Value(std::span<const Platform::Value> arguments)>;

  // One name's forms. MethodInfo is the described method behind them (an extension class's static
  // method), or null for functions registered directly.
  struct MethodDetails {
    const Platform::MethodDescriptor* MethodInfo = nullptr;
    NoParametersFunction NoParameters;
    OneParameterFunction OneParameter;
    TwoParametersFunction TwoParameters;
    ThreeParametersFunction ThreeParameters;
    ManyParametersFunction ManyParameters;
    int32_t ManyParameterMinCount = 0;
    int32_t ManyParameterMaxCount = 0;
    bool ManyParameterWithLogEvent = false;
  };

  static constexpr std::string_view kLogEventTypeName = "Inkwell.LogEventInfo";
  static constexpr std::string_view kMethodsAttribute = "Inkwell.Conditions.ConditionMethodsAttribute";
  static constexpr std::string_view kMethodAttribute = "Inkwell.Conditions.ConditionMethodAttribute";

  // logEventTypeName: the registered full name of the log event's class (tests use a stand-in).
  explicit MethodFactory(std::string logEventTypeName = std::string(kLogEventTypeName));
  MethodFactory(const MethodFactory&) = delete;
  MethodFactory& operator=(const MethodFactory&) = delete;

  bool Initialized() const noexcept { return initialized_.load(std::memory_order_acquire); }
  // Under the registry's SyncRoot, once: the registration with skipCheckExists = (no name yet); the
  // kind is initialised even when it fails.
  void Initialize(const RegistrationFunction& registration) override;
  // The functions of an extension class (see above), each name prefixed when a prefix is given.
  void RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) override;
  // The forms a static method's parameters allow, each calling it through its invoker.
  void RegisterDefinition(std::string_view name, const Platform::MethodDescriptor& method);

  // Each sets one form of the name and keeps the others. MethodInfo becomes the given method, else
  // stays as it was.
  void RegisterNoParameters(std::string_view name, NoParametersFunction function,
                            const Platform::MethodDescriptor* methodInfo = nullptr);
  void RegisterOneParameter(std::string_view name, OneParameterFunction function,
                            const Platform::MethodDescriptor* methodInfo = nullptr);
  void RegisterTwoParameters(std::string_view name, TwoParametersFunction function,
                             const Platform::MethodDescriptor* methodInfo = nullptr);
  void RegisterThreeParameters(std::string_view name, ThreeParametersFunction function,
                               const Platform::MethodDescriptor* methodInfo = nullptr);
  void RegisterManyParameters(std::string_view name, ManyParametersFunction function, int32_t minParameterCount,
                              int32_t maxParameterCount, bool withLogEvent,
                              const Platform::MethodDescriptor* methodInfo = nullptr);

  // The form of that name, or an empty function when the name or the form is missing.
  NoParametersFunction TryCreateInstanceWithNoParameters(std::string_view name) const;
  OneParameterFunction TryCreateInstanceWithOneParameter(std::string_view name) const;
  TwoParametersFunction TryCreateInstanceWithTwoParameters(std::string_view name) const;
  ThreeParametersFunction TryCreateInstanceWithThreeParameters(std::string_view name) const;
  // The many form with its counts and flag. Without one, a form made from the largest fixed form
  // (withLogEvent true; the array's first element must be the log event: ArgumentNullException
  // "LogEventInfo" when null, InvalidCastException when not an event; an array too short for the
  // form is IndexOutOfRangeException). A missing name: empty, 0, 0, false.
  ManyParametersFunction TryCreateInstanceWithManyParameters(std::string_view name, int32_t& minParameterCount,
                                                             int32_t& maxParameterCount, bool& withLogEvent) const;

  // The current record of a name (null when none).
  std::shared_ptr<const MethodDetails> TryGetMethodDetails(std::string_view name) const;

 private:
  template <typename Change>
  void Update(std::string_view name, const Platform::MethodDescriptor* methodInfo, Change&& change);
  bool IsLogEventType(const Platform::TypeInfo& type) const;
  bool IsLogEvent(const Platform::Value& value) const;

  std::string logEventTypeName_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const MethodDetails>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      nameMap_;
  std::atomic<bool> initialized_{false};
};

}  // namespace Inkwell::Config
