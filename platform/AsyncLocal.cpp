#include "platform/AsyncLocal.h"

#include <algorithm>

#include "platform/ThreadLocalSlot.h"

namespace Platform::FlowInternal {

namespace {

// exit() destroys the exiting thread's thread-local objects before the exit handlers run, and those
// still queue work (which captures the flow): the values then read as "no values", and values set
// on the thread after that are dropped.
struct ValuesTag;
using ValuesSlot = ThreadLocalSlot<std::shared_ptr<const Values>, ValuesTag>;

}  // namespace

std::shared_ptr<const Values> Current() noexcept {
  const std::shared_ptr<const Values>* own = ValuesSlot::Find();
  return own ? *own : nullptr;
}

void Install(std::shared_ptr<const Values> values) noexcept {
  if (auto* own = ValuesSlot::Get()) *own = std::move(values);
}

std::shared_ptr<const void> Get(uint64_t slot) noexcept {
  const std::shared_ptr<const Values>* own = ValuesSlot::Find();
  const Values* values = own ? own->get() : nullptr;
  if (!values) return nullptr;
  auto found = std::lower_bound(values->slots.begin(), values->slots.end(), slot,
                                [](const auto& entry, uint64_t id) { return entry.first < id; });
  if (found == values->slots.end() || found->first != slot) return nullptr;
  return found->second;
}

void Set(uint64_t slot, std::shared_ptr<const void> value) {
  std::shared_ptr<const Values>* own = ValuesSlot::Get();
  if (!own) return;
  auto next = std::make_shared<Values>();
  if (*own) next->slots = (*own)->slots;
  auto found = std::lower_bound(next->slots.begin(), next->slots.end(), slot,
                                [](const auto& entry, uint64_t id) { return entry.first < id; });
  if (found != next->slots.end() && found->first == slot) {
    found->second = std::move(value);
  } else {
    next->slots.emplace(found, slot, std::move(value));
  }
  *own = std::move(next);
}

uint64_t NewSlot() noexcept {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace Platform::FlowInternal
