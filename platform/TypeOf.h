// TypeOf<T>(): the TypeInfo of a C++ type, and ValueTraits<T>: the conversion between T and Value.
//
// Supported types (every type a registered property, parameter or result may have):
//   bool, char32_t, every integer width, float, double, Decimal, DateTime, std::string
//       scalars with their own type codes ("System.Boolean", "System.Int32", "System.String", ...)
//   TimeSpan, DateTimeOffset, Guid                 scalars of type code Object
//   declared enums (Enum.h)                        enumerations
//   std::optional<T> of those                      nullables ("System.Nullable`1[System.Int32]")
//   std::shared_ptr<C>                             the class C (registered, or unknown until it is)
//   std::vector<T>, std::set<T>, std::unordered_set<T>   collections of T
//   OrderedMap<K, V, ...>                          dictionaries
//   Value                                          "System.Object" (anything)
//   std::exception_ptr                             "System.Exception"
//   std::shared_ptr<const Encoding>, const CultureInfo*, std::optional<Uri> / Uri, const TypeInfo*
//       the original's reference types, boxed as objects named "System.Text.Encoding",
//       "System.Globalization.CultureInfo", "System.Uri" and "System.Type" (null, nullptr and
//       nullopt are none)
// TypeOf<C>() of a class names the class as registered, or by NameOf<C>() while it is not.
//
// ValueTraits<T>::Box(const T&) boxes a value; Unbox(const Value&) takes it out again and raises
// InvalidCastException "Invalid cast from '<value's type>' to '<T's type>'." for a value of
// another kind ("Null object cannot be converted to a value type." for null to a scalar or enum).
// Unboxing is exact: an Int32 value does not unbox as int64_t (ChangeType.h converts). Null unboxes
// as the empty text, an empty collection, nullopt and null pointers.
//
// NameOf<T>(): the type's qualified C++ name with "." for "::" ("Quillon.MyLog"), from the compiler.
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/OrderedMap.h"
#include "platform/TypeInfo.h"
#include "platform/TypeRegistry.h"
#include "platform/Uri.h"
#include "platform/Value.h"

namespace Platform {

PLATFORM_DECLARE_ENUM(DateTimeKind, "System.DateTimeKind", Unspecified, Utc, Local)
PLATFORM_DECLARE_ENUM(DayOfWeek, "System.DayOfWeek", Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday)
PLATFORM_DECLARE_ENUM(TypeCode, "System.TypeCode", Empty, Object, DBNull, Boolean, Char, SByte, Byte, Int16, UInt16,
                      Int32, UInt32, Int64, UInt64, Single, Double, Decimal, DateTime, String)

namespace TypeOfInternal {

// "Ns::Outer::Inner" from a __PRETTY_FUNCTION__ text "... [with T = Ns::Outer::Inner; ...]", as
// "Ns.Outer.Inner".
std::string DottedName(std::string_view prettyFunction);

// The text of __PRETTY_FUNCTION__ for this instantiation contains "T = <type>", which DottedName
// cuts out; each T gives a different text.
template <typename T>
constexpr std::string_view PrettyName() {
  return __PRETTY_FUNCTION__;
}

// [[noreturn]] lets the Unbox functions end on this call without a return statement after it.
[[noreturn]] void ThrowInvalidCast(const Value& value, const TypeInfo& target);

// When C is Object or one of its bases, every object qualifies and no cast is made; otherwise
// dynamic_cast tests the object's dynamic type.
template <typename C>
bool IsInstanceOf(const Object& object) {
  if constexpr (std::is_base_of_v<C, Object>) {
    (void)object;
    return true;  // every object is one
  } else {
    return dynamic_cast<const C*>(&object) != nullptr;
  }
}

}  // namespace TypeOfInternal

// Computed once per type on the first call; the function-local static makes that first
// initialisation thread-safe.
template <typename T>
const std::string& NameOf() {
  // Never destroyed: type names are read while the process exits.
  static const auto* const name = new std::string(TypeOfInternal::DottedName(TypeOfInternal::PrettyName<T>()));
  return *name;
}

template <typename T>
const TypeInfo& TypeOf();

namespace TypeOfInternal {

// Sets only the name, category, abstractness and instance test; base class, interfaces,
// properties, methods and creator stay empty in this description.
template <typename C>
TypeDescription DescribeClass() {
  TypeDescription description;
  description.FullName = NameOf<C>();
  description.Category = TypeCategory::Class;
  description.IsAbstract = std::is_abstract_v<C>;
  // Non-polymorphic classes get no instance test: IsInstance stays nullptr.
  if constexpr (std::is_polymorphic_v<C>) description.IsInstance = &IsInstanceOf<C>;
  return description;
}

// The TypeInfo of a class (registered or not).
template <typename C>
const TypeInfo& TypeOfClass() {
  // Outside the guarded initialisation below: registering the platform's module interns classes.
  TypeRegistry::Instance().EnsurePlatformModule();
  // Interned under typeid(C), so each C++ class has one TypeInfo; the static reference lets later
  // calls skip the registry lookup.
  static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(C), &DescribeClass<C>);
  return info;
}

// Compile-time table from each scalar C++ type to its full name, type code and value-type flag; a
// type without a specialisation here does not compile in DescribeScalar.
template <typename T>
struct ScalarName;
#define PLATFORM_SCALAR_NAME_(T, Name, CodeValue, IsValue)      \
  template <>                                                   \
  struct ScalarName<T> {                                        \
    static constexpr const char* FullName = Name;               \
    static constexpr TypeCode Code = TypeCode::CodeValue;       \
    static constexpr bool ValueType = IsValue;                  \
  };
// TimeSpan, DateTimeOffset and Guid share code Object; std::string and DBNullValue are the only
// entries that are not value types.
PLATFORM_SCALAR_NAME_(bool, "System.Boolean", Boolean, true)
PLATFORM_SCALAR_NAME_(char32_t, "System.Char", Char, true)
PLATFORM_SCALAR_NAME_(int8_t, "System.SByte", SByte, true)
PLATFORM_SCALAR_NAME_(uint8_t, "System.Byte", Byte, true)
PLATFORM_SCALAR_NAME_(int16_t, "System.Int16", Int16, true)
PLATFORM_SCALAR_NAME_(uint16_t, "System.UInt16", UInt16, true)
PLATFORM_SCALAR_NAME_(int32_t, "System.Int32", Int32, true)
PLATFORM_SCALAR_NAME_(uint32_t, "System.UInt32", UInt32, true)
PLATFORM_SCALAR_NAME_(int64_t, "System.Int64", Int64, true)
PLATFORM_SCALAR_NAME_(uint64_t, "System.UInt64", UInt64, true)
PLATFORM_SCALAR_NAME_(float, "System.Single", Single, true)
PLATFORM_SCALAR_NAME_(double, "System.Double", Double, true)
PLATFORM_SCALAR_NAME_(Decimal, "System.Decimal", Decimal, true)
PLATFORM_SCALAR_NAME_(DateTime, "System.DateTime", DateTime, true)
PLATFORM_SCALAR_NAME_(std::string, "System.String", String, false)
PLATFORM_SCALAR_NAME_(TimeSpan, "System.TimeSpan", Object, true)
PLATFORM_SCALAR_NAME_(DateTimeOffset, "System.DateTimeOffset", Object, true)
PLATFORM_SCALAR_NAME_(Guid, "System.Guid", Object, true)
PLATFORM_SCALAR_NAME_(DBNullValue, "System.DBNull", DBNull, false)
#undef PLATFORM_SCALAR_NAME_

template <typename T>
TypeDescription DescribeScalar() {
  // The default value is chosen in order: DBNull's own marker first, then T{} boxed for value
  // types (Value(int32_t{}) is 0, false for bool), while std::string keeps the null default.
  TypeDescription description;
  description.FullName = ScalarName<T>::FullName;
  description.Category = TypeCategory::Scalar;
  description.Code = ScalarName<T>::Code;
  description.IsValueType = ScalarName<T>::ValueType;
  if constexpr (std::is_same_v<T, DBNullValue>) {
    description.DefaultValue = Value::DBNull();
  } else if constexpr (ScalarName<T>::ValueType) {
    description.DefaultValue = Value(T{});
  }
  return description;
}

// Type, Box and Unbox shared by every scalar through PLATFORM_SCALAR_TRAITS_ below.
template <typename T>
struct ScalarTraits {
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(T), &DescribeScalar<T>);
    return info;
  }
  static Value Box(const T& value) {
    if constexpr (std::is_same_v<T, DBNullValue>) {
      return Value::DBNull();
    } else {
      return Value(value);
    }
  }
  static T Unbox(const Value& value) {
    // Exact match on the stored C++ type: a Value holding int32_t is not found by TryGet<int64_t>.
    if (const T* stored = value.TryGet<T>()) return *stored;
    // Only text accepts null, as ""; a null number, bool or date reaches ThrowInvalidCast and its
    // null message.
    if constexpr (std::is_same_v<T, std::string>) {
      if (value.IsNull()) return std::string();
    }
    ThrowInvalidCast(value, Type());
  }
};

// The eight fixed-width integers, which have their own ScalarName entries.
template <typename T>
concept CanonicalInteger =
    std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t> || std::same_as<T, uint16_t> ||
    std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, int64_t> || std::same_as<T, uint64_t>;

// Maps an integer to the fixed-width type of the same size and signedness; with an 8-byte long
// long, long long gives int64_t and unsigned long long gives uint64_t. Sizes other than 1, 2 and 4
// fall to the 64-bit types.
template <typename T>
using CanonicalOf = std::conditional_t<
    sizeof(T) == 1, std::conditional_t<std::is_signed_v<T>, int8_t, uint8_t>,
    std::conditional_t<sizeof(T) == 2, std::conditional_t<std::is_signed_v<T>, int16_t, uint16_t>,
                       std::conditional_t<sizeof(T) == 4, std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>,
                                          std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>>>;

// Integers that are not themselves fixed-width aliases; bool and the character types are excluded
// so they are not treated as numbers.
template <typename T>
concept OtherInteger = std::integral<T> && !CanonicalInteger<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                       !std::same_as<T, char32_t>;

// Lets Boxed and BoxedTraits tell shared_ptr holders apart from raw pointers and plain values.
template <typename T>
struct IsSharedPointer : std::false_type {};
template <typename T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

// A boxed value of one of the original's reference types that are no Objects here.
template <typename T>
class Boxed final : public Object {
 public:
  explicit Boxed(T value) : value_(std::move(value)) {}
  const T& Get() const noexcept { return value_; }
  const TypeInfo& GetType() const override { return TypeOf<T>(); }
  // Pointer kinds dereference value_; BoxedTraits::Box never wraps a null pointer, returning a
  // null Value instead.
  std::string ToString() const override {
    if constexpr (std::is_same_v<T, std::shared_ptr<const Encoding>>) {
      return value_->WebName();
    } else if constexpr (std::is_same_v<T, const CultureInfo*>) {
      return value_->Name();
    } else if constexpr (std::is_same_v<T, const TypeInfo*>) {
      return value_->FullName();
    } else {
      return value_.ToString();
    }
  }
  // Compares the held values: for shared_ptr and raw pointers that means the same object, for Uri
  // its own operator==.
  bool Equals(const Object& other) const noexcept override {
    const auto* boxed = dynamic_cast<const Boxed*>(&other);
    return boxed != nullptr && boxed->value_ == value_;
  }
  // Hashing follows Equals: Uri by its own hash, pointer kinds by the address they hold.
  std::size_t GetHashCode() const noexcept override {
    if constexpr (std::is_same_v<T, Uri>) {
      return std::hash<Uri>()(value_);
    } else if constexpr (IsSharedPointer<T>::value) {
      return std::hash<const void*>()(value_.get());
    } else {
      return std::hash<const void*>()(value_);
    }
  }

 private:
  T value_;
};

// The traits of a reference type boxed as Boxed<T>; `key` is the type the TypeInfo is kept under.
template <typename T, typename Key, const char* Name>
struct BoxedTraits {
  static TypeDescription Describe() {
    TypeDescription description;
    description.FullName = Name;
    description.Category = TypeCategory::Class;
    // The instances of these types are the Boxed<T> wrappers, not objects of the underlying class.
    description.IsInstance = &IsInstanceOf<Boxed<T>>;
    return description;
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(Key), &Describe);
    return info;
  }
  static Value Box(const T& value) {
    if constexpr (IsSharedPointer<T>::value || std::is_pointer_v<T>) {
      // A null pointer boxes as a null Value, not as a Boxed holding null.
      if (!value) return Value();
    }
    return Value(std::make_shared<Boxed<T>>(value));
  }
  static T Unbox(const Value& value) {
    if (value.IsNull()) {
      // Null unboxes as a null pointer only for pointer kinds; for Uri it falls through to the
      // checks below.
      if constexpr (IsSharedPointer<T>::value || std::is_pointer_v<T>) return T();
    }
    if (auto boxed = value.AsObjectOf<Boxed<T>>()) return boxed->Get();
    ThrowInvalidCast(value, Type());
  }
};

// inline constexpr arrays give each name one definition across translation units, usable as
// BoxedTraits arguments.
inline constexpr char kEncodingName[] = "System.Text.Encoding";
inline constexpr char kCultureName[] = "System.Globalization.CultureInfo";
inline constexpr char kUriName[] = "System.Uri";
inline constexpr char kTypeName[] = "System.Type";

// Collections: the element type, the name and the interface.
template <typename Container>
TypeDescription DescribeCollection(std::string_view genericName) {
  using Element = typename Container::value_type;
  TypeDescription description;
  // std::vector<int32_t> gives "System.Collections.Generic.List`1[System.Int32]"; std::set and
  // std::unordered_set both use the HashSet`1 name but get separate TypeInfos, since they are
  // interned under different typeids.
  description.FullName = std::string(genericName) + "[" + TypeOf<Element>().FullName() + "]";
  description.Category = TypeCategory::Collection;
  // TypeOf<Element>() interns the element type too, recursively for nested collections.
  description.ElementType = &TypeOf<Element>();
  description.Interfaces.push_back(&TypeOfClass<IEnumerable>());
  return description;
}

template <typename Container>
void InsertItem(Container& container, typename Container::value_type item) {
  // push_back for vectors, insert for sets; a set drops duplicates, so unboxing the items [a, a]
  // into a std::set keeps one.
  if constexpr (requires { container.push_back(std::move(item)); }) {
    container.push_back(std::move(item));
  } else {
    container.insert(std::move(item));
  }
}

// An empty container of the same type that compares as `like` does (sets keep their comparer).
template <typename Container>
Container EmptyLike(const Container& like) {
  // Ordered sets copy their comparer, hashed sets their hash and equality functors (with 0
  // buckets), so an empty copy of a case-insensitive set still ignores case.
  if constexpr (requires { like.key_comp(); }) {
    return Container(like.key_comp(), like.get_allocator());
  } else if constexpr (requires { like.hash_function(); }) {
    return Container(0, like.hash_function(), like.key_eq(), like.get_allocator());
  } else {
    return Container();
  }
}

}  // namespace TypeOfInternal

// ---- Adapters over C++ containers ----------------------------------------------------------------

// A collection object owning a std::vector or set; its items are boxed when listed.
template <typename Container>
class CollectionObject final : public Object, public IEnumerable {
 public:
  explicit CollectionObject(Container items) : items_(std::move(items)) {}
  const Container& Items() const noexcept { return items_; }
  const TypeInfo& GetType() const override { return TypeOf<Container>(); }
  std::vector<Value> GetItems() const override {
    std::vector<Value> items;
    items.reserve(items_.size());
    // Each item is boxed with the element's own traits, so nested vectors become nested
    // CollectionObjects and shared pointers become object values.
    for (const auto& item : items_) items.push_back(ValueTraits<typename Container::value_type>::Box(item));
    return items;
  }
  std::optional<std::size_t> Count() const override { return items_.size(); }

 private:
  Container items_;
};

// Takes the container by value, so CollectionTraits::Box copies the caller's container into the
// object.
template <typename Container>
std::shared_ptr<CollectionObject<Container>> MakeCollection(Container items) {
  return std::make_shared<CollectionObject<Container>>(std::move(items));
}

// A dictionary object owning an OrderedMap; its entries are boxed when listed.
template <typename Map>
class MapObject final : public Object, public IDictionary {
 public:
  explicit MapObject(Map entries) : entries_(std::move(entries)) {}
  const Map& Entries() const noexcept { return entries_; }
  const TypeInfo& GetType() const override { return TypeOf<Map>(); }
  std::vector<std::pair<Value, Value>> GetEntries() const override {
    std::vector<std::pair<Value, Value>> entries;
    entries.reserve(entries_.Count());
    for (const auto& [key, value] : entries_) {
      entries.emplace_back(ValueTraits<typename Map::key_type>::Box(key),
                           ValueTraits<typename Map::mapped_type>::Box(value));
    }
    return entries;
  }
  // Text keys only when the key type is exactly std::string.
  bool HasTextKeys() const override { return std::is_same_v<typename Map::key_type, std::string>; }
  std::optional<std::size_t> Count() const override { return entries_.Count(); }

 private:
  Map entries_;
};

// ---- ValueTraits ----------------------------------------------------------------------------------

#define PLATFORM_SCALAR_TRAITS_(T) \
  template <>                      \
  struct ValueTraits<T> : TypeOfInternal::ScalarTraits<T> {};
// Each scalar's ValueTraits is ScalarTraits, the exact-match boxing above.
PLATFORM_SCALAR_TRAITS_(bool)
PLATFORM_SCALAR_TRAITS_(char32_t)
PLATFORM_SCALAR_TRAITS_(int8_t)
PLATFORM_SCALAR_TRAITS_(uint8_t)
PLATFORM_SCALAR_TRAITS_(int16_t)
PLATFORM_SCALAR_TRAITS_(uint16_t)
PLATFORM_SCALAR_TRAITS_(int32_t)
PLATFORM_SCALAR_TRAITS_(uint32_t)
PLATFORM_SCALAR_TRAITS_(int64_t)
PLATFORM_SCALAR_TRAITS_(uint64_t)
PLATFORM_SCALAR_TRAITS_(float)
PLATFORM_SCALAR_TRAITS_(double)
PLATFORM_SCALAR_TRAITS_(Decimal)
PLATFORM_SCALAR_TRAITS_(DateTime)
PLATFORM_SCALAR_TRAITS_(std::string)
PLATFORM_SCALAR_TRAITS_(TimeSpan)
PLATFORM_SCALAR_TRAITS_(DateTimeOffset)
PLATFORM_SCALAR_TRAITS_(Guid)
PLATFORM_SCALAR_TRAITS_(DBNullValue)
#undef PLATFORM_SCALAR_TRAITS_

// long long and the like: as the integer of their width.
template <TypeOfInternal::OtherInteger T>
struct ValueTraits<T> {
  using Canonical = TypeOfInternal::CanonicalOf<T>;
  // Type and Unbox go through the fixed-width type of the same width, so long long shares that
  // type's TypeInfo and unboxes only from a value of it; the cast back is lossless as widths
  // match.
  static const TypeInfo& Type() { return ValueTraits<Canonical>::Type(); }
  static Value Box(const T& value) { return Value(static_cast<Canonical>(value)); }
  static T Unbox(const Value& value) { return static_cast<T>(ValueTraits<Canonical>::Unbox(value)); }
};

template <DeclaredEnum E>
struct ValueTraits<E> {
  static const TypeInfo& Type() { return EnumOf<E>().Type(); }
  static Value Box(const E& value) { return Value(value); }
  static E Unbox(const Value& value) {
    // Both the stored EnumValue and its EnumInfo must match, so a value of another enumeration
    // with the same bits is rejected.
    if (const EnumValue* stored = value.TryGet<EnumValue>(); stored != nullptr && stored->Info == &EnumOf<E>()) {
      return EnumFromBits<E>(stored->Bits);
    }
    TypeOfInternal::ThrowInvalidCast(value, Type());
  }
};

template <>
struct ValueTraits<Value> {
  // Value passes through unchanged both ways; its type is that of the class Object.
  static const TypeInfo& Type() { return TypeOfInternal::TypeOfClass<Object>(); }
  static Value Box(const Value& value) { return value; }
  static Value Unbox(const Value& value) { return value; }
};

template <>
struct ValueTraits<std::exception_ptr> {
  static const TypeInfo& Type() { return TypeOfInternal::TypeOfClass<Exception>(); }
  static Value Box(const std::exception_ptr& value) { return Value(value); }
  static std::exception_ptr Unbox(const Value& value) {
    // Null unboxes as an empty exception_ptr; any other value must hold an exception_ptr.
    if (value.IsNull()) return nullptr;
    if (const std::exception_ptr* stored = value.TryGet<std::exception_ptr>()) return *stored;
    TypeOfInternal::ThrowInvalidCast(value, Type());
  }
};

// Each of these reference types is interned under the typeid of its class, not of the pointer.
template <>
struct ValueTraits<std::shared_ptr<const Encoding>>
    : TypeOfInternal::BoxedTraits<std::shared_ptr<const Encoding>, Encoding, TypeOfInternal::kEncodingName> {};
template <>
struct ValueTraits<const CultureInfo*>
    : TypeOfInternal::BoxedTraits<const CultureInfo*, CultureInfo, TypeOfInternal::kCultureName> {};
template <>
struct ValueTraits<Uri> : TypeOfInternal::BoxedTraits<Uri, Uri, TypeOfInternal::kUriName> {};
template <>
struct ValueTraits<const TypeInfo*> : TypeOfInternal::BoxedTraits<const TypeInfo*, TypeInfo, TypeOfInternal::kTypeName> {};

// std::optional<Uri>: the URI type itself, nullopt being none.
template <>
struct ValueTraits<std::optional<Uri>> {
  // Kept apart from the general std::optional<T> below so that Uri, a class here, is not described
  // as a Nullable; nullopt boxes and unboxes as null.
  static const TypeInfo& Type() { return ValueTraits<Uri>::Type(); }
  static Value Box(const std::optional<Uri>& value) { return value ? ValueTraits<Uri>::Box(*value) : Value(); }
  static std::optional<Uri> Unbox(const Value& value) {
    if (value.IsNull()) return std::nullopt;
    return ValueTraits<Uri>::Unbox(value);
  }
};

template <typename T>
struct ValueTraits<std::optional<T>> {
  static TypeDescription Describe() {
    TypeDescription description;
    // std::optional<int32_t> gives "System.Nullable`1[System.Int32]" with code Int32; the code and
    // element type are copied from T.
    description.FullName = "System.Nullable`1[" + TypeOf<T>().FullName() + "]";
    description.Category = TypeCategory::Nullable;
    description.Code = TypeOf<T>().Code();
    description.IsValueType = true;
    description.ElementType = &TypeOf<T>();
    return description;
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(std::optional<T>), &Describe);
    return info;
  }
  // A present value boxes exactly as T does, so a boxed optional<T> and a boxed T are the same
  // Value.
  static Value Box(const std::optional<T>& value) { return value ? ValueTraits<T>::Box(*value) : Value(); }
  static std::optional<T> Unbox(const Value& value) {
    if (value.IsNull()) return std::nullopt;
    return ValueTraits<T>::Unbox(value);
  }
};

template <typename C>
struct ValueTraits<std::shared_ptr<C>> {
  using Class = std::remove_const_t<C>;
  // const is stripped, so shared_ptr<const C> and shared_ptr<C> share one TypeInfo.
  static const TypeInfo& Type() { return TypeOf<Class>(); }
  static Value Box(const std::shared_ptr<C>& value) {
    if (!value) return Value();
    // const is cast away because the Value is built from a shared_ptr<Object>.
    auto mutableValue = std::const_pointer_cast<Class>(value);
    if constexpr (std::derived_from<Class, Object>) {
      return Value(std::shared_ptr<Object>(std::move(mutableValue)));
    } else {
      // A class not derived from Object, such as an interface, must be an Object at run time;
      // otherwise InvalidCastException with its default message.
      if (auto object = std::dynamic_pointer_cast<Object>(mutableValue)) return Value(std::move(object));
      throw InvalidCastException();
    }
  }
  static std::shared_ptr<C> Unbox(const Value& value) {
    if (value.IsNull()) return nullptr;
    if (auto object = value.AsObjectOf<Class>()) return object;
    TypeOfInternal::ThrowInvalidCast(value, Type());
  }
};

// A CollectionObject of exactly this container type is copied out directly; any other IEnumerable
// is rebuilt item by item through the element's Unbox, which raises on the first item of another
// kind, into a default-constructed container.
template <typename Container, typename Element>
struct CollectionTraits {
  static Value Box(const Container& value) { return Value(MakeCollection(value)); }
  static Container Unbox(const Value& value) {
    Container result;
    if (value.IsNull()) return result;
    if (const auto* list = dynamic_cast<const CollectionObject<Container>*>(value.AsObject().get())) {
      return list->Items();
    }
    const auto* items = dynamic_cast<const IEnumerable*>(value.AsObject().get());
    if (items == nullptr) TypeOfInternal::ThrowInvalidCast(value, TypeOf<Container>());
    for (const Value& item : items->GetItems()) TypeOfInternal::InsertItem(result, ValueTraits<Element>::Unbox(item));
    return result;
  }
};

// The allocator is part of the typeid, so vectors with different allocators get separate
// TypeInfos.
template <typename T, typename A>
struct ValueTraits<std::vector<T, A>> : CollectionTraits<std::vector<T, A>, T> {
  static TypeDescription Describe() {
    return TypeOfInternal::DescribeCollection<std::vector<T, A>>("System.Collections.Generic.List`1");
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(std::vector<T, A>), &Describe);
    return info;
  }
};

template <typename T, typename Compare, typename A>
struct ValueTraits<std::set<T, Compare, A>> : CollectionTraits<std::set<T, Compare, A>, T> {
  static TypeDescription Describe() {
    return TypeOfInternal::DescribeCollection<std::set<T, Compare, A>>("System.Collections.Generic.HashSet`1");
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(std::set<T, Compare, A>), &Describe);
    return info;
  }
};

template <typename T, typename Hash, typename Eq, typename A>
struct ValueTraits<std::unordered_set<T, Hash, Eq, A>> : CollectionTraits<std::unordered_set<T, Hash, Eq, A>, T> {
  static TypeDescription Describe() {
    return TypeOfInternal::DescribeCollection<std::unordered_set<T, Hash, Eq, A>>(
        "System.Collections.Generic.HashSet`1");
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(std::unordered_set<T, Hash, Eq, A>), &Describe);
    return info;
  }
};

template <typename K, typename V, typename Hash, typename Eq>
struct ValueTraits<OrderedMap<K, V, Hash, Eq>> {
  using Map = OrderedMap<K, V, Hash, Eq>;
  static TypeDescription Describe() {
    TypeDescription description;
    // OrderedMap<std::string, int32_t> gives
    // "System.Collections.Generic.Dictionary`2[System.String,System.Int32]"; it is a Class
    // implementing IDictionary, not a Collection.
    description.FullName =
        "System.Collections.Generic.Dictionary`2[" + TypeOf<K>().FullName() + "," + TypeOf<V>().FullName() + "]";
    description.Category = TypeCategory::Class;
    description.Interfaces.push_back(&TypeOfInternal::TypeOfClass<IDictionary>());
    description.IsInstance = &TypeOfInternal::IsInstanceOf<MapObject<Map>>;
    return description;
  }
  static const TypeInfo& Type() {
    static const TypeInfo& info = TypeRegistry::Instance().Intern(typeid(Map), &Describe);
    return info;
  }
  static Value Box(const Map& value) { return Value(std::make_shared<MapObject<Map>>(value)); }
  // Null unboxes as an empty map; any IDictionary is accepted, with each key and value unboxed by
  // its own traits into result.
  static Map Unbox(const Value& value) {
    Map result;
    if (value.IsNull()) return result;
    const auto* entries = dynamic_cast<const IDictionary*>(value.AsObject().get());
    if (entries == nullptr) TypeOfInternal::ThrowInvalidCast(value, Type());
    for (const auto& [key, item] : entries->GetEntries()) {
      result.Set(ValueTraits<K>::Unbox(key), ValueTraits<V>::Unbox(item));
    }
    return result;
  }
};

// Whether ValueTraits support T.
template <typename T>
concept Boxable = requires(const T& value, const Value& boxed) {
  { ValueTraits<std::remove_cvref_t<T>>::Box(value) } -> std::same_as<Value>;
  ValueTraits<std::remove_cvref_t<T>>::Unbox(boxed);
};

template <typename T>
const TypeInfo& TypeOf() {
  using U = std::remove_cvref_t<T>;
  // Types with traits answer through them; any other class goes to TypeOfClass, and anything else
  // fails the static_assert at compile time.
  if constexpr (requires { ValueTraits<U>::Type(); }) {
    return ValueTraits<U>::Type();
  } else {
    static_assert(std::is_class_v<U>, "TypeOf: unsupported type");
    return TypeOfInternal::TypeOfClass<U>();
  }
}

}  // namespace Platform
