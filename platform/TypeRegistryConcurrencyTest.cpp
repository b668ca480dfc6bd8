// Type lookups, object types and module registration from several threads at once.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"

namespace RegistryConcurrencyTypes {

// Each N gives a distinct C++ class, so each registrar below registers a different type in its own
// module; value_ starts at N.
template <int N>
class Probe final : public Platform::Object {
 public:
  int Value() const { return value_; }
  void SetValue(int value) { value_ = value; }

 private:
  int value_ = N;
};

template <int N>
void RegisterProbe() {
  // One module per probe, searched by default, so the probe is found by its bare name.
  Platform::ModuleBuilder module("ConcurrencyProbe" + std::to_string(N), "1.0.0.0");
  module.SearchedByDefault();
  module.Class<Probe<N>>("Tests.Concurrency.Probe" + std::to_string(N))
      .template Base<Platform::Object>()
      .Property("Value", &Probe<N>::Value, &Probe<N>::SetValue);
  Platform::TypeRegistry::Instance().Register(std::move(module));
}

template <int N>
const Platform::TypeInfo& ObjectTypeOf() {
  // Before the probe's module is registered this resolves to Object, the nearest registered base;
  // after, to the probe's own type.
  return Probe<N>().GetType();
}

using Registrar = void (*)();
using TypeOfObject = const Platform::TypeInfo& (*)();
constexpr int kProbes = 16;

// Expands 0..kProbes-1 into a table of function pointers, one per instantiation, so threads can
// pick a template by index at run time.
template <int... N>
constexpr std::array<Registrar, sizeof...(N)> Registrars(std::integer_sequence<int, N...>) {
  return {&RegisterProbe<N>...};
}
template <int... N>
constexpr std::array<TypeOfObject, sizeof...(N)> ObjectTypes(std::integer_sequence<int, N...>) {
  return {&ObjectTypeOf<N>...};
}

}  // namespace RegistryConcurrencyTypes

namespace {

using namespace RegistryConcurrencyTypes;

TEST(TypeRegistryConcurrency, FindAndRegisterFromSeveralThreads) {
  constexpr auto registrars = Registrars(std::make_integer_sequence<int, kProbes>());
  constexpr auto objectTypes = ObjectTypes(std::make_integer_sequence<int, kProbes>());
  Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
  std::atomic<int> registered{0};
  std::vector<std::thread> threads;
  // Four writers each register a disjoint quarter: thread t takes probes 4t through 4t+3.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kProbes / 4; ++k) {
        registrars[static_cast<std::size_t>(t * (kProbes / 4) + k)]();
        ++registered;
      }
    });
  }
  // Four readers poll until all registrations are done. A probe found by name must already carry
  // its one property, and an object's type must be either Object or the probe itself.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      const Platform::TypeInfo& object = Platform::TypeOf<Platform::Object>();
      while (registered.load() < kProbes) {
        for (int n = 0; n < kProbes; ++n) {
          const std::string name = "Tests.Concurrency.Probe" + std::to_string(n);
          if (const Platform::TypeInfo* type = registry.Find(name)) {
            EXPECT_EQ(type->FullName(), name);
            EXPECT_EQ(type->AllProperties().size(), 1u);
          }
          const Platform::TypeInfo& dynamic = objectTypes[static_cast<std::size_t>(n)]();
          EXPECT_TRUE(&dynamic == &object || dynamic.FullName() == name) << dynamic.FullName();
          EXPECT_NE(registry.Find("System.Int32"), nullptr);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // After joining, each probe resolves to the same TypeInfo by name and by object. A created
  // instance holds N in its property, found by the lowercase name "value".
  for (int n = 0; n < kProbes; ++n) {
    const std::string name = "Tests.Concurrency.Probe" + std::to_string(n);
    const Platform::TypeInfo* type = registry.Find(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(&objectTypes[static_cast<std::size_t>(n)](), type);
    auto instance = type->CreateInstance();
    EXPECT_TRUE(type->FindProperty("value")->GetValue(*instance).Equals(Platform::Value(n)));
  }
  EXPECT_TRUE(Platform::TypeRegistry::SelfTest(*registry.FindModule("ConcurrencyProbe3")).empty());
}

}  // namespace
