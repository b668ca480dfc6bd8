/*
 * Implements the lookups of runtime type metadata. Attributes are scanned linearly by exact type
 * name. Property and method descriptors forward to stored getter, setter and invoker functions
 * after checking that they exist. TypeInfo derives its name parts from the full name and walks the
 * base chain for assignability, properties and inherited attributes.
 */
#include "platform/TypeInfo.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "platform/Wordings.h"

namespace Platform {

const Value& Attribute::Argument(std::size_t index) const noexcept {
  static const auto* const none = new Value();  // never destroyed: read while the process exits
  // An index past the end yields a default Value instead of throwing.
  return index < arguments_.size() ? arguments_[index] : *none;
}

// A linear scan returning the first match, so with repeated names the earliest wins.
const Value* Attribute::Named(std::string_view name) const noexcept {
  for (const auto& [key, value] : named_) {
    if (key == name) return &value;
  }
  return nullptr;
}

namespace {

const Attribute* FindIn(std::span<const Attribute> attributes, std::string_view typeName) noexcept {
  for (const Attribute& attribute : attributes) {
    if (attribute.TypeName() == typeName) return &attribute;
  }
  return nullptr;
}

}  // namespace

const Attribute* PropertyDescriptor::FindAttribute(std::string_view typeName) const noexcept {
  return FindIn(attributes_, typeName);
}

Value PropertyDescriptor::GetValue(const Object& owner) const {
  // A property without a getter (or setter below) raises ArgumentException instead of calling an
  // empty function.
  if (!getter_) throw ArgumentException(Wordings::PropertyNoGetter);
  return getter_(owner);
}

void PropertyDescriptor::SetValue(Object& owner, const Value& value) const {
  if (!setter_) throw ArgumentException(Wordings::PropertyNoSetter);
  setter_(owner, value);
}

const Attribute* MethodDescriptor::FindAttribute(std::string_view typeName) const noexcept {
  return FindIn(attributes_, typeName);
}

Value MethodDescriptor::Invoke(std::span<const Value> arguments) const {
  if (!invoker_) throw InvalidOperationException(Wordings::MethodNeedsTarget);
  // The argument count must equal the parameter count exactly, so the invoker never sees too few
  // or too many values.
  if (arguments.size() != parameters_.size()) throw ArgumentException(Wordings::ParameterCountMismatch);
  return invoker_(arguments);
}

namespace {

// The end of the namespace-and-name part: before generic arguments and nested names.
std::size_t NameCut(std::string_view fullName) {
  // find gives npos when a character is absent, so min picks whichever occurs first; with neither
  // present the whole name is used.
  return std::min(fullName.find('['), fullName.find('+'));
}

}  // namespace

std::string_view TypeInfo::Name() const noexcept {
  const std::string_view full = description_.FullName;
  // For "A.B.List[C.D]" the cut is at '[', the last dot before it is at 3, so Name is "List[C.D]"
  // and Namespace "A.B".
  const std::size_t dot = full.substr(0, NameCut(full)).rfind('.');
  return dot == std::string_view::npos ? full : full.substr(dot + 1);
}

std::string_view TypeInfo::Namespace() const noexcept {
  const std::string_view full = description_.FullName;
  const std::size_t dot = full.substr(0, NameCut(full)).rfind('.');
  return dot == std::string_view::npos ? std::string_view() : full.substr(0, dot);
}

bool TypeInfo::IsAssignableTo(const TypeInfo& other) const noexcept {
  if (this == &other) return true;
  if (&other == &TypeOf<Object>()) return true;
  // A nullable type accepts its own element type.
  if (other.IsNullable() && other.ElementType() == this) return true;
  for (const TypeInfo* type = this; type != nullptr; type = type->BaseType()) {
    if (type == &other) return true;
    for (const TypeInfo* implemented : type->Interfaces()) {
      // Interfaces are checked recursively, so interfaces inherited by interfaces count too.
      if (implemented->IsAssignableTo(other)) return true;
    }
  }
  return false;
}

bool TypeInfo::IsInstance(const Object& object) const {
  return description_.IsInstance != nullptr && description_.IsInstance(object);
}

std::shared_ptr<Object> TypeInfo::CreateInstance() const {
  return description_.Creator ? description_.Creator() : nullptr;
}

const std::vector<const PropertyDescriptor*>& TypeInfo::AllProperties() const {
  // Built once even under concurrent calls; the type's own properties come before its base's.
  std::call_once(allPropertiesOnce_, [this] {
    for (const TypeInfo* type = this; type != nullptr; type = type->BaseType()) {
      for (const PropertyDescriptor& property : type->DeclaredProperties()) allProperties_.push_back(&property);
    }
  });
  return allProperties_;
}

const PropertyDescriptor* TypeInfo::FindProperty(std::string_view name, bool ignoreCase) const {
  for (const PropertyDescriptor* property : AllProperties()) {
    // Because derived properties are listed first, a name declared again in a derived type finds
    // the derived one.
    if (ignoreCase ? EqualsOrdinalIgnoreCase(property->Name(), name) : property->Name() == name) return property;
  }
  return nullptr;
}

const MethodDescriptor* TypeInfo::FindMethod(std::string_view name) const noexcept {
  // Only this type's methods are searched, not those of its base types.
  for (const MethodDescriptor& method : description_.Methods) {
    if (method.Name() == name) return &method;
  }
  return nullptr;
}

std::vector<const Attribute*> TypeInfo::GetAttributes(std::string_view typeName, bool inherit) const {
  std::vector<const Attribute*> found;
  // With inherit false the loop visits only this type; otherwise results run from this type to its
  // bases.
  for (const TypeInfo* type = this; type != nullptr; type = inherit ? type->BaseType() : nullptr) {
    for (const Attribute& attribute : type->Attributes()) {
      if (attribute.TypeName() == typeName) found.push_back(&attribute);
    }
  }
  return found;
}

const Attribute* TypeInfo::FindAttribute(std::string_view typeName, bool inherit) const {
  for (const TypeInfo* type = this; type != nullptr; type = inherit ? type->BaseType() : nullptr) {
    if (const Attribute* attribute = FindIn(type->Attributes(), typeName)) return attribute;
  }
  return nullptr;
}

}  // namespace Platform
