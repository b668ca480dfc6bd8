// The pieces the item registry (ConfigurationItemFactory) and its kind factories share: the per-class
// ItemFactory (property table + creator), the property table itself, the registration function a
// kind is filled with, and IFactory, the interface of the seven kind factories.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Object.h"
#include "platform/OrderedMap.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Config {

// A class's settable properties by name (ordinal, ignoring case), in the class's declaration order
// (its own, then its bases').
using PropertyTable = Platform::OrderedMap<std::string, const Platform::PropertyDescriptor*,
                                           Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// Makes a new blank item, or nullptr when the class cannot be created that way.
using ItemCreatorFunction = std::function<std::shared_ptr<Platform::Object>()>;
// The property table of a class (never null).
using ItemPropertiesFunction = std::function<std::shared_ptr<const PropertyTable>()>;

// What the registry knows of one class: its properties and how to make a blank instance.
struct ItemFactory {
  ItemPropertiesFunction ItemProperties;
  ItemCreatorFunction ItemCreator;
};

// Fills one kind of item; skipCheckExists is true when the kind's table was empty, so a registration
// need not test each alias before adding it.
using RegistrationFunction = std::function<void(bool skipCheckExists)>;

// The interface of the seven kind factories.
class IFactory {
 public:
  virtual ~IFactory() = default;
  // Runs the kind's built-in registration once (under ConfigurationItemFactory::SyncRoot()).
  virtual void Initialize(const RegistrationFunction& registration) = 0;
  // Registers the names a class declares for this kind (extension classes), each prefixed.
  virtual void RegisterType(const Platform::TypeInfo& type, std::string_view itemNamePrefix) = 0;
};

}  // namespace Inkwell::Config
