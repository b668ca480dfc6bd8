/*
 * Supplies the create and clear actions for reused event lists; clearing empties a list but keeps
 * its storage.
 */
#include "logging/internal/ReusableAsyncLogEventList.h"

#include <memory>

namespace Inkwell::Internal {

ReusableAsyncLogEventList::ReusableAsyncLogEventList(std::size_t capacity)
    : ReusableObjectCreator(
          [capacity] {
            auto list = std::make_unique<std::vector<AsyncLogEventInfo>>();
            // Reserved up front, a list holding up to capacity items never reallocates.
            list->reserve(capacity);
            return list;
          },
          [](std::unique_ptr<std::vector<AsyncLogEventInfo>>& list) { list->clear(); }) {}

}  // namespace Inkwell::Internal
