#include "platform/AsyncLocal.h"

#include <algorithm>

namespace Platform::FlowInternal {

namespace {

// The thread's values live in tSlot; tCurrent points at them while tSlot lives. exit() destroys
// the exiting thread's thread-local objects before the exit handlers run, and those still queue
// work (which captures the flow): so the values are reached only through tCurrent, a plain pointer
// that outlives them and reads as "no values" once the thread's objects are gone. Values set on
// the thread after that are dropped.
struct Slot {
  std::shared_ptr<const Values> values;
  ~Slot();
};

thread_local Slot tSlot;
thread_local std::shared_ptr<const Values>* tCurrent = nullptr;
thread_local bool tSlotGone = false;

Slot::~Slot() {
  tCurrent = nullptr;
  tSlotGone = true;
}

// The thread's slot, bound on first use; null once it is gone.
std::shared_ptr<const Values>* OwnSlot() noexcept {
  if (!tCurrent && !tSlotGone) tCurrent = &tSlot.values;
  return tCurrent;
}

}  // namespace

std::shared_ptr<const Values> Current() noexcept { return tCurrent ? *tCurrent : nullptr; }

void Install(std::shared_ptr<const Values> values) noexcept {
  if (auto* slot = OwnSlot()) *slot = std::move(values);
}

std::shared_ptr<const void> Get(uint64_t slot) noexcept {
  const Values* values = tCurrent ? tCurrent->get() : nullptr;
  if (!values) return nullptr;
  auto found = std::lower_bound(values->slots.begin(), values->slots.end(), slot,
                                [](const auto& entry, uint64_t id) { return entry.first < id; });
  if (found == values->slots.end() || found->first != slot) return nullptr;
  return found->second;
}

void Set(uint64_t slot, std::shared_ptr<const void> value) {
  std::shared_ptr<const Values>* own = OwnSlot();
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
