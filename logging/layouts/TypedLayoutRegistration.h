// DescribeTypedLayout<T>(module): describes TypedLayout<T> to the type registry as the generic
// instance "Inkwell.Layouts.Layout`1[<T's full name>]" (base Layout, trait ThreadAgnostic, no
// properties) and registers its one-argument constructor for CreateTypedLayout. The library
// describes the instances its options use; code with an option of another type (an enumeration of
// its own) describes that instance in its own module.
//
// Example:
//   Platform::ModuleBuilder module("MyLib", "1.0.0.0");
//   Inkwell::Layouts::DescribeTypedLayout<MyEnum>(module);
#pragma once

#include <memory>
#include <string>

#include "logging/layouts/Layout.h"
#include "logging/layouts/TypedLayout.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"

namespace Inkwell::Layouts {

template <typename T>
void DescribeTypedLayout(Platform::ModuleBuilder& module) {
  module.Class<TypedLayout<T>>("Inkwell.Layouts.Layout`1[" + Platform::TypeOf<T>().FullName() + "]")
      .template Base<Layout>()
      .template GenericInstanceOf<T>()
      .Attribute(std::string(LayoutTraits::ThreadAgnostic));
  RegisterTypedLayoutConstructor(Platform::TypeOf<TypedLayout<T>>(), [](const std::shared_ptr<Layout>& layout) {
    return std::shared_ptr<Layout>(std::make_shared<TypedLayout<T>>(layout));
  });
}

}  // namespace Inkwell::Layouts
