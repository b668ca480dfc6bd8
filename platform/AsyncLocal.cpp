#include "platform/AsyncLocal.h"

#include <algorithm>

namespace Platform::FlowInternal {

namespace {

thread_local std::shared_ptr<const Values> tCurrent;

}  // namespace

std::shared_ptr<const Values> Current() noexcept { return tCurrent; }

void Install(std::shared_ptr<const Values> values) noexcept { tCurrent = std::move(values); }

std::shared_ptr<const void> Get(uint64_t slot) noexcept {
  const Values* values = tCurrent.get();
  if (!values) return nullptr;
  auto found = std::lower_bound(values->slots.begin(), values->slots.end(), slot,
                                [](const auto& entry, uint64_t id) { return entry.first < id; });
  if (found == values->slots.end() || found->first != slot) return nullptr;
  return found->second;
}

void Set(uint64_t slot, std::shared_ptr<const void> value) {
  auto next = std::make_shared<Values>();
  if (tCurrent) next->slots = tCurrent->slots;
  auto found = std::lower_bound(next->slots.begin(), next->slots.end(), slot,
                                [](const auto& entry, uint64_t id) { return entry.first < id; });
  if (found != next->slots.end() && found->first == slot) {
    found->second = std::move(value);
  } else {
    next->slots.emplace(found, slot, std::move(value));
  }
  tCurrent = std::move(next);
}

uint64_t NewSlot() noexcept {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace Platform::FlowInternal
