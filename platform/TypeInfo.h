// TypeInfo and its members: the description of a type that the type registry (TypeRegistry.h)
// keeps, standing in for the original runtime's reflection. Classes are described by hand when
// their library registers them; built-in kinds, enumerations, nullables and collections are
// described on first use of TypeOf<T>() (TypeOf.h). Every C++ type has at most one TypeInfo, so
// TypeInfos compare by address.
//
//   TypeInfo            names, category, type code, base class, interfaces, element type, enum,
//                       module, creator, default value, declared properties, methods and
//                       attributes, conversion hooks; AllProperties() (derived class first, then
//                       its bases, each in declaration order); IsAssignableTo
//   PropertyDescriptor  name, declared type, readable/writable/indexed, attributes, getter and
//                       setter on Value, collection accessor
//   MethodDescriptor    name, static flag, parameters (type, default value), return type,
//                       attributes, invoker
//   Attribute           an attribute as data: its full type name and arguments
//
// A TypeInfo is complete once its module is registered and never changes afterwards; every member
// may then be read from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Enum.h"
#include "platform/Object.h"
#include "platform/TypeCode.h"
#include "platform/Value.h"

namespace Platform {

class CultureInfo;
class ModuleInfo;
class TypeInfo;
class TypeRegistry;

// A type reference resolved when it is read (so a class may name types registered after it).
using TypeFunction = const TypeInfo& (*)();

enum class TypeCategory : uint8_t {
  Scalar,           // bool, numbers, Decimal, DateTime, text, TimeSpan, DateTimeOffset, Guid, DBNull
  Nullable,         // std::optional<T> of a scalar or enum: ElementType() is T
  Enumeration,      // Enum() describes it
  Class,            // a class (also the boxed reference types: encodings, cultures, URIs, types)
  Interface,        // an interface (an abstract C++ class that objects implement)
  Collection,       // std::vector and sets: ElementType() is the item type
  GenericInstance,  // a registered instance of a generic class: ElementType() is its argument
};

// An attribute as data: the attribute's full type name ("Inkwell.Targets.TargetAttribute"), its
// positional arguments and its named ones.
class Attribute {
 public:
  explicit Attribute(std::string typeName, std::vector<Value> arguments = {},
                     std::vector<std::pair<std::string, Value>> namedArguments = {})
      : typeName_(std::move(typeName)), arguments_(std::move(arguments)), named_(std::move(namedArguments)) {}

  const std::string& TypeName() const noexcept { return typeName_; }
  std::span<const Value> Arguments() const noexcept { return arguments_; }
  // The positional argument at index (a null value when there is none).
  const Value& Argument(std::size_t index) const noexcept;
  std::span<const std::pair<std::string, Value>> NamedArguments() const noexcept { return named_; }
  // The named argument (ordinal name), or nullptr.
  const Value* Named(std::string_view name) const noexcept;

 private:
  std::string typeName_;
  std::vector<Value> arguments_;
  std::vector<std::pair<std::string, Value>> named_;
};

// How a collection property is read and changed item by item: a snapshot of its items, adding
// one item, and assigning a whole new collection of the member's own type (so a set that compares
// ignoring case keeps comparing ignoring case). Made by the class builder for collection members.
struct CollectionAccessor {
  std::function<std::vector<Value>(const Object& owner)> Snapshot;
  std::function<void(Object& owner, const Value& item)> Add;
  std::function<void(Object& owner, std::span<const Value> items)> Assign;
};

class PropertyDescriptor {
 public:
  using Getter = std::function<Value(const Object& owner)>;
  using Setter = std::function<void(Object& owner, const Value& value)>;

  const std::string& Name() const noexcept { return name_; }
  const TypeInfo& PropertyType() const { return type_(); }
  const TypeInfo& DeclaringType() const noexcept { return *declaringType_; }
  bool CanRead() const noexcept { return static_cast<bool>(getter_); }
  bool CanWrite() const noexcept { return static_cast<bool>(setter_); }
  bool IsIndexed() const noexcept { return indexed_; }
  std::span<const Attribute> Attributes() const noexcept { return attributes_; }
  const Attribute* FindAttribute(std::string_view typeName) const noexcept;

  // The property's value on owner. The getter's own exception passes through; a property that
  // cannot be read is ArgumentException "Property get method not found.", an owner of another
  // class ArgumentException "Object does not match target type.".
  Value GetValue(const Object& owner) const;
  // Stores a value already of the property's type (InvalidCastException otherwise; null for text
  // is ""). The setter's own exception passes through; "Property set method not found." when the
  // property cannot be written.
  void SetValue(Object& owner, const Value& value) const;
  // The collection accessor of a collection property, else nullptr.
  const CollectionAccessor* Collection() const noexcept { return collection_ ? &*collection_ : nullptr; }

 private:
  friend class TypeRegistry;
  template <typename C>
  friend class ClassBuilder;
  PropertyDescriptor(std::string name, TypeFunction type) : name_(std::move(name)), type_(type) {}

  std::string name_;
  TypeFunction type_;
  const TypeInfo* declaringType_ = nullptr;
  Getter getter_;
  Setter setter_;
  bool indexed_ = false;
  std::vector<Attribute> attributes_;
  std::optional<CollectionAccessor> collection_;
};

struct ParameterInfo {
  std::string Name;
  TypeFunction Type;
  std::optional<Value> DefaultValue;  // present exactly for optional parameters

  const TypeInfo& ParameterType() const { return Type(); }
  bool IsOptional() const noexcept { return DefaultValue.has_value(); }
};

class MethodDescriptor {
 public:
  using Invoker = std::function<Value(std::span<const Value> arguments)>;

  const std::string& Name() const noexcept { return name_; }
  bool IsStatic() const noexcept { return static_; }
  std::span<const ParameterInfo> Parameters() const noexcept { return parameters_; }
  const TypeInfo& ReturnType() const { return returnType_(); }
  const TypeInfo& DeclaringType() const noexcept { return *declaringType_; }
  std::span<const Attribute> Attributes() const noexcept { return attributes_; }
  const Attribute* FindAttribute(std::string_view typeName) const noexcept;
  bool CanInvoke() const noexcept { return static_cast<bool>(invoker_); }

  // Calls a static function with one value per parameter (callers fill optional ones from the
  // defaults); its result boxed (null for void). The function's own exception passes through
  // unwrapped. Another number of arguments is ArgumentException "Parameter count mismatch.", an
  // argument of the wrong kind InvalidCastException, and an instance function (registered without
  // an invoker) InvalidOperationException "Non-static method requires a target.".
  Value Invoke(std::span<const Value> arguments) const;

 private:
  friend class TypeRegistry;
  template <typename C>
  friend class ClassBuilder;
  MethodDescriptor(std::string name, TypeFunction returnType) : name_(std::move(name)), returnType_(returnType) {}

  std::string name_;
  bool static_ = false;
  std::vector<ParameterInfo> parameters_;
  TypeFunction returnType_;
  const TypeInfo* declaringType_ = nullptr;
  std::vector<Attribute> attributes_;
  Invoker invoker_;
};

// Conversion hooks, standing in for the original's conversion operators and type converters. A
// hook answers nullopt when it cannot convert that value; a failing conversion raises.
struct TypeConversions {
  // From text to a value of this type (an implicit conversion from text, or a converter's).
  std::function<std::optional<Value>(std::string_view text, const CultureInfo& culture)> FromText;
  // From a value of another kind to a value of this type.
  std::function<std::optional<Value>(const Value& value, const CultureInfo& culture)> FromValue;
  // From a value of this type to a value of the target type.
  std::function<std::optional<Value>(const Value& value, const TypeInfo& target, const CultureInfo& culture)> ToValue;
};

// Everything a TypeInfo holds, filled by the registry, the class builder and TypeOf.h.
struct TypeDescription {
  std::string FullName;
  TypeCategory Category = TypeCategory::Class;
  TypeCode Code = TypeCode::Object;
  bool IsAbstract = false;
  bool IsValueType = false;
  const TypeInfo* BaseType = nullptr;
  std::vector<const TypeInfo*> Interfaces;
  const TypeInfo* ElementType = nullptr;
  const EnumInfo* Enum = nullptr;
  std::function<std::shared_ptr<Object>()> Creator;
  bool (*IsInstance)(const Object&) = nullptr;
  Value DefaultValue;
  std::vector<PropertyDescriptor> Properties;
  std::vector<MethodDescriptor> Methods;
  std::vector<Attribute> Attributes;
  TypeConversions Conversions;
};

class TypeInfo {
 public:
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  // "Inkwell.Layouts.CsvLayout+CsvHeaderLayout": Namespace "Inkwell.Layouts", Name
  // "CsvLayout+CsvHeaderLayout" (nested classes keep "+"), FullName the whole.
  const std::string& FullName() const noexcept { return description_.FullName; }
  std::string_view Name() const noexcept;
  std::string_view Namespace() const noexcept;
  TypeCategory Category() const noexcept { return description_.Category; }
  TypeCode Code() const noexcept { return description_.Code; }
  bool IsAbstract() const noexcept { return description_.IsAbstract; }
  bool IsInterface() const noexcept { return description_.Category == TypeCategory::Interface; }
  bool IsEnum() const noexcept { return description_.Category == TypeCategory::Enumeration; }
  bool IsNullable() const noexcept { return description_.Category == TypeCategory::Nullable; }
  bool IsCollection() const noexcept { return description_.Category == TypeCategory::Collection; }
  // Scalars, enumerations and nullables (values, not references).
  bool IsValueType() const noexcept { return description_.IsValueType; }
  // Whether a module registered this type (Find sees only registered types).
  bool IsRegistered() const noexcept { return module_ != nullptr; }
  const ModuleInfo* Module() const noexcept { return module_; }

  const TypeInfo* BaseType() const noexcept { return description_.BaseType; }
  std::span<const TypeInfo* const> Interfaces() const noexcept { return description_.Interfaces; }
  // The element type of a nullable, a collection or a generic instance.
  const TypeInfo* ElementType() const noexcept { return description_.ElementType; }
  const EnumInfo* Enum() const noexcept { return description_.Enum; }

  // This type is other, derives from it, implements it (also through its bases and the interfaces'
  // own interfaces), is the element type of the nullable other, or other is System.Object.
  bool IsAssignableTo(const TypeInfo& other) const noexcept;
  // Whether the object is an instance of this class or interface.
  bool IsInstance(const Object& object) const;

  bool CanCreateInstance() const noexcept { return static_cast<bool>(description_.Creator); }
  // A new instance from the creator (a public parameterless constructor), or nullptr when the type
  // has none (abstract classes, interfaces, classes registered without one).
  std::shared_ptr<Object> CreateInstance() const;
  // The default instance of a value type (0, false, an empty Guid, the enum value 0, null for a
  // nullable); null for other types.
  const Value& DefaultValue() const noexcept { return description_.DefaultValue; }

  std::span<const PropertyDescriptor> DeclaredProperties() const noexcept { return description_.Properties; }
  // Every property: this class's in declaration order, then its base's, and so on. Built once.
  const std::vector<const PropertyDescriptor*>& AllProperties() const;
  // A property of AllProperties() by name (ordinal, ignoring case unless asked not to); the first
  // in that order wins.
  const PropertyDescriptor* FindProperty(std::string_view name, bool ignoreCase = true) const;

  std::span<const MethodDescriptor> Methods() const noexcept { return description_.Methods; }
  // The first declared method of that name (ordinal), or nullptr.
  const MethodDescriptor* FindMethod(std::string_view name) const noexcept;

  // The attributes declared on the class itself, in declaration order.
  std::span<const Attribute> Attributes() const noexcept { return description_.Attributes; }
  // The attributes of a type name: declared on the class itself, or (inherit) also on its bases,
  // the class's own first.
  std::vector<const Attribute*> GetAttributes(std::string_view typeName, bool inherit) const;
  const Attribute* FindAttribute(std::string_view typeName, bool inherit) const;

  const TypeConversions& Conversions() const noexcept { return description_.Conversions; }

  std::string ToString() const { return description_.FullName; }

 private:
  friend class TypeRegistry;
  explicit TypeInfo(TypeDescription description) : description_(std::move(description)) {}

  TypeDescription description_;
  const ModuleInfo* module_ = nullptr;
  mutable std::once_flag allPropertiesOnce_;
  mutable std::vector<const PropertyDescriptor*> allProperties_;
};

}  // namespace Platform
