// ObjectGraphScanner: every object of a kind reachable from root objects through the configurable
// properties of configuration items (PropertyHelper's tables), in discovery order: a parent comes
// before its children.
//
// An object is listed each time it is reached, unless it was already marked visited; objects are
// marked when they have at least one present configuration-item property value, and collections
// when they are listed. So a leaf shared by two properties is listed twice, while an object on a
// cycle is examined once. Without aggressive search the insides of a found object are not
// searched. A collection whose first element is no configuration item (a list of texts) is
// skipped. A getter that fails is written as the warning "Failed scanning property: {0}.{1}" and
// read as absent (out of memory passes).
//
// Example:
//   auto layouts = ObjectGraphScanner::FindReachableObjects<Layout>(registry, false, {target});
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Object.h"
#include "platform/TypeOf.h"

namespace Inkwell::Config {

class ConfigurationItemFactory;

class ObjectGraphScanner {
 public:
  ObjectGraphScanner() = delete;

  // The reachable objects of kind T (tested with dynamic_cast), in discovery order.
  template <typename T>
  static std::vector<std::shared_ptr<T>> FindReachableObjects(ConfigurationItemFactory& registry, bool aggressiveSearch,
                                                              std::span<const std::shared_ptr<Platform::Object>> roots) {
    std::vector<std::shared_ptr<T>> result;
    const auto isKind = [](const Platform::Object& object) {
      if constexpr (std::is_base_of_v<T, Platform::Object>) {
        return true;  // every object is of this kind (a cast to it would test a reference for null)
      } else {
        return dynamic_cast<const T*>(&object) != nullptr;
      }
    };
    for (const auto& found : FindReachable(registry, aggressiveSearch, roots, isKind, Platform::NameOf<T>())) {
      if constexpr (std::is_base_of_v<T, Platform::Object>) {
        result.push_back(found);
      } else {
        result.push_back(std::dynamic_pointer_cast<T>(found));
      }
    }
    return result;
  }
  template <typename T>
  static std::vector<std::shared_ptr<T>> FindReachableObjects(
      ConfigurationItemFactory& registry, bool aggressiveSearch,
      std::initializer_list<std::shared_ptr<Platform::Object>> roots) {
    return FindReachableObjects<T>(registry, aggressiveSearch,
                                   std::span<const std::shared_ptr<Platform::Object>>(roots.begin(), roots.size()));
  }

 private:
  static std::vector<std::shared_ptr<Platform::Object>> FindReachable(
      ConfigurationItemFactory& registry, bool aggressiveSearch, std::span<const std::shared_ptr<Platform::Object>> roots,
      const std::function<bool(const Platform::Object&)>& isKind, const std::string& kindName);
};

}  // namespace Inkwell::Config
