// Object: the root of every class that takes part in reflection (the type registry, boxed values).
//
// GetType() answers the registered description of the object's most-derived registered class: a
// class that is not registered itself reads as its nearest registered base (see TypeRegistry.h).
// Equality is identity unless a class overrides Equals and GetHashCode together; CompareTo gives
// an ordering only where a class defines one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Platform {

class TypeInfo;

class Object {
 public:
  virtual ~Object() = default;

  // The registered description of this object's class (nearest registered base when its own class
  // is not registered; the description of Platform::Object when none is).
  virtual const TypeInfo& GetType() const;
  // The object's text; by default its type's full name.
  virtual std::string ToString() const;
  // Equality and hash: identity by default. Override both or neither.
  virtual bool Equals(const Object& other) const noexcept { return this == &other; }
  virtual std::size_t GetHashCode() const noexcept;
  // An ordering against another object: negative, zero or positive; nullopt when the two are not
  // comparable (the default).
  virtual std::optional<int> CompareTo(const Object& other) const;

 protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

}  // namespace Platform
