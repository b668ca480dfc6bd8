// ReusableAsyncLogEventList: one list of AsyncLogEventInfo lent again and again to its owner (the
// asynchronous target wrapper, under its own lock). Made with the given capacity; a list comes back
// empty and keeps the capacity it grew to. Not thread-safe (see ReusableObjectCreator.h).
//
// Example:
//   ReusableAsyncLogEventList lists(200);
//   {
//     auto lent = lists.Allocate();
//     lent.Result().push_back(item);
//   }  // cleared and parked again
#pragma once

#include <cstddef>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/internal/ReusableObjectCreator.h"

namespace Inkwell::Internal {

class ReusableAsyncLogEventList : public ReusableObjectCreator<std::vector<AsyncLogEventInfo>> {
 public:
  explicit ReusableAsyncLogEventList(std::size_t capacity);
};

}  // namespace Inkwell::Internal
