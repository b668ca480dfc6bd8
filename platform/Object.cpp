/*
 * Gives Object its default behavior: the type is looked up in the TypeRegistry singleton, the text
 * is that type's full name, the hash comes from the object's address, and no ordering exists.
 */
#include "platform/Object.h"

#include <functional>

#include "platform/TypeInfo.h"
#include "platform/TypeRegistry.h"

namespace Platform {

const TypeInfo& Object::GetType() const { return TypeRegistry::Instance().TypeOfObject(*this); }

std::string Object::ToString() const { return GetType().FullName(); }

std::size_t Object::GetHashCode() const noexcept { return std::hash<const void*>()(this); }

std::optional<int> Object::CompareTo(const Object&) const { return std::nullopt; }

}  // namespace Platform
