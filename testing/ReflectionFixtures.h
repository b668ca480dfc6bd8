// Registered classes for tests that reflect objects into named values: an order with a customer
// (paths such as Customer.Name), a class whose only property is indexed, and one whose second
// getter throws. RegisterReflectionFixtures() registers them once per process.
//
//   TestSupport::RegisterReflectionFixtures();
//   auto order = TestSupport::MakeOrder(7, "Ada");
//   Platform::Value value(order);   // Id 7, Customer.Name "Ada"
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Object.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"

namespace TestSupport {

class ReflectedCustomer : public Platform::Object {
 public:
  std::string name_;
  int32_t age_ = 0;
};

class ReflectedOrder : public Platform::Object {
 public:
  int32_t id_ = 0;
  std::shared_ptr<ReflectedCustomer> customer_;
};

class IndexerOnly : public Platform::Object {
 public:
  int32_t Item() const { return 1; }
};

class ThrowingGetter : public Platform::Object {
 public:
  std::string First() const { return "first"; }
  std::string Broken() const { throw Platform::InvalidOperationException("getter failed"); }
  int32_t Last() const { return 3; }
};

inline void RegisterReflectionFixtures() {
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("TestSupport.ReflectionFixtures", "1.0.0.0");
    module.Class<ReflectedCustomer>("TestSupport.ReflectedCustomer")
        .Property("Name", &ReflectedCustomer::name_)
        .Property("Age", &ReflectedCustomer::age_);
    module.Class<ReflectedOrder>("TestSupport.ReflectedOrder")
        .Property("Id", &ReflectedOrder::id_)
        .Property("Customer", &ReflectedOrder::customer_);
    module.Class<IndexerOnly>("TestSupport.IndexerOnly").ReadOnly("Item", &IndexerOnly::Item).Indexed();
    module.Class<ThrowingGetter>("TestSupport.ThrowingGetter")
        .ReadOnly("First", &ThrowingGetter::First)
        .ReadOnly("Broken", &ThrowingGetter::Broken)
        .ReadOnly("Last", &ThrowingGetter::Last);
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

inline std::shared_ptr<ReflectedOrder> MakeOrder(int32_t id, std::string customerName) {
  RegisterReflectionFixtures();
  auto order = std::make_shared<ReflectedOrder>();
  order->id_ = id;
  if (!customerName.empty()) {
    order->customer_ = std::make_shared<ReflectedCustomer>();
    order->customer_->name_ = std::move(customerName);
    order->customer_->age_ = 36;
  }
  return order;
}

}  // namespace TestSupport
