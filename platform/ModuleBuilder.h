// ModuleBuilder and ClassBuilder: how a library describes its module and classes for the type
// registry (TypeRegistry.h). One registration function per library builds one ModuleBuilder and
// registers it once:
//
//   const Platform::ModuleInfo& RegisterInkwell() {
//     Platform::ModuleBuilder module("Inkwell", INKWELL_VERSION);
//     module.NamespacePrefix("Inkwell::").SearchedByDefault().LocationOf(&RegisterInkwell);
//     module.Class<Target>("Inkwell.Targets.Target").Abstract()
//         .Property("Name", &Target::Name, &Target::SetName);
//     module.Class<FileTarget>("Inkwell.Targets.FileTarget")
//         .Base<TargetWithLayout>()
//         .Attribute("Inkwell.Targets.TargetAttribute", {"File"})
//         .Property("FileName", &FileTarget::FileName, &FileTarget::SetFileName,
//                   {Platform::Attribute("Inkwell.Config.RequiredParameterAttribute")})
//         .Property("ArchiveEvery", &FileTarget::ArchiveEvery, &FileTarget::SetArchiveEvery)
//         .ReadOnly("IsInitialized", &FileTarget::IsInitialized);
//     module.Enum<FileArchivePeriod>();
//     return Platform::TypeRegistry::Instance().Register(std::move(module));
//   }
//
// Properties take a getter and a setter: member functions (`T Name() const`, `const T& Name()
// const`; `void SetName(T)`, `void SetName(const T&)`), a data member (`&C::member_`, read and
// written directly) or callables taking `const C&` / `C&, T`. The property's type is the getter's
// result type, so TypeOf and ValueTraits (TypeOf.h) know its kind. A writable property of a
// collection type (std::vector, std::set, std::unordered_set) gets its collection accessor
// (TypeInfo.h) made from the getter and setter. Attributes follow the member they decorate, as
// the last argument.
//
// Static functions are described with their parameters' names and defaults, and get an invoker:
//   module.Class<ConditionMethods>("Inkwell.Conditions.ConditionMethods")
//       .StaticMethod("Contains", &ConditionMethods::Contains,
//                     {{"haystack"}, {"needle"}, {"ignoreCase", true}},
//                     {Platform::Attribute("Inkwell.Conditions.ConditionMethodAttribute", {"contains"})});
// Instance functions are described without an invoker (InstanceMethod).
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/ModuleInfo.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace Platform {

// A parameter of a described function: its name and, for an optional one, its default value.
struct Parameter {
  Parameter(const char* name) : Name(name) {}  // NOLINT: {"name"} in parameter lists
  Parameter(std::string name, Value defaultValue) : Name(std::move(name)), DefaultValue(std::move(defaultValue)) {}
  std::string Name;
  std::optional<Value> DefaultValue;
};

namespace BuilderInternal {

template <typename C>
const C& OwnerOf(const Object& owner) {
  const auto* cast = dynamic_cast<const C*>(&owner);
  if (cast == nullptr) throw ArgumentException(Wordings::ObjectMismatch);
  return *cast;
}

template <typename C>
C& OwnerOf(Object& owner) {
  auto* cast = dynamic_cast<C*>(&owner);
  if (cast == nullptr) throw ArgumentException(Wordings::ObjectMismatch);
  return *cast;
}

template <typename T>
concept CollectionType = requires { typename T::value_type; } && Boxable<T> && !std::same_as<T, std::string> &&
                         requires(T& container, const T& like) {
                           container.begin();
                           TypeOfInternal::EmptyLike(like);
                         };

// A function argument from a value: through ValueTraits, or a reference to a boxed object.
template <typename Arg>
decltype(auto) ArgumentFrom(const Value& value) {
  using U = std::remove_cvref_t<Arg>;
  if constexpr (std::is_reference_v<Arg> && std::is_class_v<U> && !Boxable<U>) {
    const auto* object = dynamic_cast<const U*>(value.AsObject().get());
    if (object == nullptr) TypeOfInternal::ThrowInvalidCast(value, TypeOf<U>());
    if constexpr (std::is_const_v<std::remove_reference_t<Arg>>) {
      return static_cast<const U&>(*object);
    } else {
      return const_cast<U&>(*object);
    }
  } else {
    return ValueTraits<U>::Unbox(value);
  }
}

template <typename R>
TypeFunction ResultType() {
  if constexpr (std::is_void_v<R>) {
    return &TypeOf<Object>;
  } else {
    return &TypeOf<std::remove_cvref_t<R>>;
  }
}

template <typename Arg>
TypeFunction ParameterType() {
  return &TypeOf<std::remove_cvref_t<Arg>>;
}

}  // namespace BuilderInternal

class ModuleBuilder;

// Describes one class; made by ModuleBuilder::Class (or Interface). Every member returns the
// builder, so a class is one statement.
template <typename C>
class ClassBuilder {
 public:
  // The registered base class (its properties follow this class's in AllProperties()).
  template <typename B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, C>, "Base: not a base class");
    Description().BaseType = &TypeOf<B>();
    return *this;
  }
  // A registered interface the class implements (IEnumerable, IDictionary and IFormattable are
  // added by themselves).
  template <typename I>
  ClassBuilder& Implements() {
    static_assert(std::is_base_of_v<I, C>, "Implements: not an interface of the class");
    AddInterface(&TypeOf<I>());
    return *this;
  }
  // An abstract class: no creator (abstract C++ classes are abstract by themselves).
  ClassBuilder& Abstract() {
    Description().IsAbstract = true;
    Description().Creator = nullptr;
    return *this;
  }
  // No public parameterless constructor.
  ClassBuilder& NoCreator() {
    Description().Creator = nullptr;
    return *this;
  }
  // A creator of one's own (by default std::make_shared<C>() when C is default-constructible).
  ClassBuilder& Creator(std::function<std::shared_ptr<Object>()> creator) {
    Description().Creator = std::move(creator);
    return *this;
  }
  // A registered instance of a generic class, with its type argument ("Inkwell.Layouts.Layout`1"
  // registered for bool as "Inkwell.Layouts.Layout`1[System.Boolean]").
  template <typename Argument>
  ClassBuilder& GenericInstanceOf() {
    Description().Category = TypeCategory::GenericInstance;
    Description().ElementType = &TypeOf<Argument>();
    return *this;
  }
  // An attribute declared on the class.
  ClassBuilder& Attribute(std::string typeName, std::vector<Value> arguments = {},
                          std::vector<std::pair<std::string, Value>> namedArguments = {}) {
    Description().Attributes.emplace_back(std::move(typeName), std::move(arguments), std::move(namedArguments));
    return *this;
  }
  // Conversion hooks (TypeInfo.h).
  ClassBuilder& Conversions(TypeConversions conversions) {
    Description().Conversions = std::move(conversions);
    return *this;
  }
  // The default instance of a value-like class (Value null otherwise).
  ClassBuilder& DefaultValue(Value value) {
    Description().DefaultValue = std::move(value);
    return *this;
  }

  // A readable and writable property.
  template <typename Get, typename Set>
  ClassBuilder& Property(std::string name, Get getter, Set setter,
                         std::initializer_list<::Platform::Attribute> attributes = {}) {
    using T = std::remove_cvref_t<std::invoke_result_t<Get, const C&>>;
    PropertyDescriptor& property = AddProperty<T>(std::move(name), getter, attributes);
    property.setter_ = [setter](Object& owner, const Value& value) {
      std::invoke(setter, BuilderInternal::OwnerOf<C>(owner), ValueTraits<T>::Unbox(value));
    };
    if constexpr (BuilderInternal::CollectionType<T>) {
      property.collection_ = CollectionAccessor{
          [getter](const Object& owner) {
            std::vector<Value> items;
            for (const auto& item : std::invoke(getter, BuilderInternal::OwnerOf<C>(owner))) {
              items.push_back(ValueTraits<typename T::value_type>::Box(item));
            }
            return items;
          },
          [getter, setter](Object& owner, const Value& item) {
            C& typed = BuilderInternal::OwnerOf<C>(owner);
            T collection = std::invoke(getter, std::as_const(typed));
            TypeOfInternal::InsertItem(collection, ValueTraits<typename T::value_type>::Unbox(item));
            std::invoke(setter, typed, std::move(collection));
          },
          [getter, setter](Object& owner, std::span<const Value> items) {
            C& typed = BuilderInternal::OwnerOf<C>(owner);
            T collection = TypeOfInternal::EmptyLike(std::invoke(getter, std::as_const(typed)));
            for (const Value& item : items) {
              TypeOfInternal::InsertItem(collection, ValueTraits<typename T::value_type>::Unbox(item));
            }
            std::invoke(setter, typed, std::move(collection));
          }};
    }
    return *this;
  }
  // A property over a data member, read and written directly.
  template <typename T>
    requires(!std::is_function_v<T>)
  ClassBuilder& Property(std::string name, T C::*member, std::initializer_list<::Platform::Attribute> attributes = {}) {
    return Property(
        std::move(name), member, [member](C& owner, T value) { owner.*member = std::move(value); }, attributes);
  }
  // A property that can only be read.
  template <typename Get>
  ClassBuilder& ReadOnly(std::string name, Get getter, std::initializer_list<::Platform::Attribute> attributes = {}) {
    using T = std::remove_cvref_t<std::invoke_result_t<Get, const C&>>;
    AddProperty<T>(std::move(name), getter, attributes);
    return *this;
  }
  // Marks the last property as indexed (it takes index arguments; its getter is not a plain read).
  ClassBuilder& Indexed() {
    Description().Properties.back().indexed_ = true;
    return *this;
  }
  // Replaces the collection accessor of the last property.
  ClassBuilder& WithCollectionAccessor(CollectionAccessor accessor) {
    Description().Properties.back().collection_ = std::move(accessor);
    return *this;
  }

  // A static function with an invoker.
  template <typename R, typename... Args>
  ClassBuilder& StaticMethod(std::string name, R (*function)(Args...), std::vector<Parameter> parameters = {},
                             std::initializer_list<::Platform::Attribute> attributes = {}) {
    MethodDescriptor& method = AddMethod<R, Args...>(std::move(name), std::move(parameters), attributes);
    method.static_ = true;
    method.invoker_ = [function](std::span<const Value> arguments) -> Value {
      return Call<R, Args...>(function, arguments, std::index_sequence_for<Args...>());
    };
    return *this;
  }
  // An instance function: described (name, parameters, attributes), without an invoker.
  template <typename R, typename K, typename... Args>
  ClassBuilder& InstanceMethod(std::string name, R (K::*)(Args...) const, std::vector<Parameter> parameters = {},
                               std::initializer_list<::Platform::Attribute> attributes = {}) {
    AddMethod<R, Args...>(std::move(name), std::move(parameters), attributes);
    return *this;
  }
  template <typename R, typename K, typename... Args>
  ClassBuilder& InstanceMethod(std::string name, R (K::*)(Args...), std::vector<Parameter> parameters = {},
                               std::initializer_list<::Platform::Attribute> attributes = {}) {
    AddMethod<R, Args...>(std::move(name), std::move(parameters), attributes);
    return *this;
  }

 private:
  friend class ModuleBuilder;
  ClassBuilder(ModuleBuilder& module, std::size_t index) : module_(module), index_(index) {}

  TypeDescription& Description();
  void AddInterface(const TypeInfo* type) {
    auto& interfaces = Description().Interfaces;
    if (std::find(interfaces.begin(), interfaces.end(), type) == interfaces.end()) interfaces.push_back(type);
  }

  template <typename T, typename Get>
  PropertyDescriptor& AddProperty(std::string name, Get getter, std::initializer_list<::Platform::Attribute> attributes) {
    static_assert(Boxable<T>, "Property: the type has no ValueTraits (see TypeOf.h)");
    PropertyDescriptor property(std::move(name), &TypeOf<T>);
    property.getter_ = [getter](const Object& owner) -> Value {
      return ValueTraits<T>::Box(std::invoke(getter, BuilderInternal::OwnerOf<C>(owner)));
    };
    property.attributes_.assign(attributes.begin(), attributes.end());
    auto& properties = Description().Properties;
    properties.push_back(std::move(property));
    return properties.back();
  }

  template <typename R, typename... Args>
  MethodDescriptor& AddMethod(std::string name, std::vector<Parameter> parameters,
                              std::initializer_list<::Platform::Attribute> attributes) {
    MethodDescriptor method(std::move(name), BuilderInternal::ResultType<R>());
    const TypeFunction types[] = {BuilderInternal::ParameterType<Args>()..., nullptr};
    for (std::size_t i = 0; i < sizeof...(Args); ++i) {
      ParameterInfo info{i < parameters.size() ? parameters[i].Name : std::string(), types[i], std::nullopt};
      if (i < parameters.size()) info.DefaultValue = parameters[i].DefaultValue;
      method.parameters_.push_back(std::move(info));
    }
    method.attributes_.assign(attributes.begin(), attributes.end());
    auto& methods = Description().Methods;
    methods.push_back(std::move(method));
    return methods.back();
  }

  template <typename R, typename... Args, std::size_t... I>
  static Value Call(R (*function)(Args...), std::span<const Value> arguments, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      function(BuilderInternal::ArgumentFrom<Args>(arguments[I])...);
      return Value();
    } else {
      return ValueTraits<std::remove_cvref_t<R>>::Box(function(BuilderInternal::ArgumentFrom<Args>(arguments[I])...));
    }
  }

  ModuleBuilder& module_;
  std::size_t index_;
};

class ModuleBuilder {
 public:
  // A module with its simple name and version ("1.0.0.0"); file and informational versions start
  // as the version.
  ModuleBuilder(std::string name, std::string version);
  ModuleBuilder(ModuleBuilder&&) noexcept;
  ModuleBuilder& operator=(ModuleBuilder&&) noexcept;
  ~ModuleBuilder();

  ModuleBuilder& FileVersion(std::string version);
  ModuleBuilder& InformationalVersion(std::string version);
  ModuleBuilder& Location(std::string path);
  // The location of the file that holds the code at address (a function of the module).
  ModuleBuilder& LocationOf(const void* address);
  template <typename R, typename... Args>
  ModuleBuilder& LocationOf(R (*function)(Args...)) {
    return LocationOf(reinterpret_cast<const void*>(function));
  }
  // A namespace prefix ("Inkwell::") marking the module's functions in stack frames.
  ModuleBuilder& NamespacePrefix(std::string prefix);
  // Unqualified type names are looked up in this module.
  ModuleBuilder& SearchedByDefault(bool searched = true);
  // The program's own module (one per process).
  ModuleBuilder& Entry();
  // A failure met while describing the module's types, kept for the module's readers.
  ModuleBuilder& LoadError(std::exception_ptr error);

  // A class with its full name ("Inkwell.Layouts.CsvLayout+CsvHeaderLayout" for a nested class).
  template <typename C>
  ClassBuilder<C> Class(std::string fullName) {
    const std::size_t index = AddType(TypeOf<C>(), DescribeClassFor<C>(std::move(fullName)));
    return ClassBuilder<C>(*this, index);
  }
  // An interface (an abstract class that objects implement).
  template <typename I>
  ClassBuilder<I> Interface(std::string fullName) {
    TypeDescription description = DescribeClassFor<I>(std::move(fullName));
    description.Category = TypeCategory::Interface;
    description.IsAbstract = true;
    description.Creator = nullptr;
    const std::size_t index = AddType(TypeOf<I>(), std::move(description));
    return ClassBuilder<I>(*this, index);
  }
  // A declared enum (Enum.h), findable by its full name.
  template <DeclaredEnum E>
  ModuleBuilder& Enum() {
    AddExisting(TypeOf<E>());
    return *this;
  }
  // A type already described by TypeOf (built-in kinds), findable by its full name.
  template <typename T>
  ModuleBuilder& Type() {
    AddExisting(TypeOf<T>());
    return *this;
  }

 private:
  friend class TypeRegistry;
  template <typename C>
  friend class ClassBuilder;

  template <typename C>
  static TypeDescription DescribeClassFor(std::string fullName) {
    TypeDescription description;
    description.FullName = std::move(fullName);
    description.Category = TypeCategory::Class;
    description.IsAbstract = std::is_abstract_v<C>;
    if constexpr (std::is_polymorphic_v<C>) description.IsInstance = &TypeOfInternal::IsInstanceOf<C>;
    if constexpr (std::derived_from<C, Object> && !std::is_abstract_v<C> && std::is_default_constructible_v<C>) {
      description.Creator = [] { return std::shared_ptr<Object>(std::make_shared<C>()); };
    }
    if constexpr (std::is_base_of_v<IEnumerable, C> && !std::is_same_v<C, IEnumerable>) {
      description.Interfaces.push_back(&TypeOf<IEnumerable>());
    }
    if constexpr (std::is_base_of_v<IDictionary, C> && !std::is_same_v<C, IDictionary>) {
      description.Interfaces.push_back(&TypeOf<IDictionary>());
    }
    if constexpr (std::is_base_of_v<IFormattable, C> && !std::is_same_v<C, IFormattable>) {
      description.Interfaces.push_back(&TypeOf<IFormattable>());
    }
    return description;
  }
  std::size_t AddType(const TypeInfo& type, TypeDescription description);
  void AddExisting(const TypeInfo& type);

  std::unique_ptr<ModuleInfo> module_;
  struct Pending {
    const TypeInfo* type;
    std::optional<TypeDescription> description;  // none for types TypeOf described
  };
  std::vector<Pending> types_;
};

template <typename C>
TypeDescription& ClassBuilder<C>::Description() {
  return *module_.types_[index_].description;
}

}  // namespace Platform
