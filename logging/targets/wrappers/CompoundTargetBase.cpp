/*
 * Keeps the member targets as an immutable list behind a published pointer. Readers take a
 * snapshot, and writers replace the whole list. ToString caches a bracketed description, and
 * SetTargets and AddTarget clear the cache. A synchronous single-event Write is refused.
 * FlushAsync flushes the snapshot's members through ForEachItemInParallel with the one
 * continuation.
 */
#include "logging/targets/wrappers/CompoundTargetBase.h"

#include <utility>

#include "logging/internal/AsyncHelpers.h"
#include "platform/Exception.h"

namespace Inkwell::Targets::Wrappers {

CompoundTargetBase::CompoundTargetBase() : targets_(std::make_shared<const TargetList>()) {}

CompoundTargetBase::CompoundTargetBase(TargetList targets)
    : targets_(std::make_shared<const TargetList>(std::move(targets))) {}

std::shared_ptr<const CompoundTargetBase::TargetList> CompoundTargetBase::TargetsSnapshot() const {
  return targets_.Load();
}

void CompoundTargetBase::SetTargets(TargetList targets) {
  targets_.Store(std::make_shared<const TargetList>(std::move(targets)));
  bracketText_.Store(nullptr);
}

void CompoundTargetBase::AddTarget(std::shared_ptr<Target> target) {
  // Copy-and-swap: the list is copied and extended, then swapped in. If another writer replaced it
  // first, the copy is rebuilt and tried again.
  std::shared_ptr<const TargetList> expected = targets_.Load();
  for (;;) {
    auto extended = std::make_shared<TargetList>(*expected);
    extended->push_back(target);
    if (targets_.CompareExchange(expected, std::move(extended))) break;
  }
  bracketText_.Store(nullptr);
}

std::string CompoundTargetBase::ToString() const {
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  // A named or empty compound uses the base description instead of the bracketed list.
  if (!Name().empty() || members->empty()) return Target::ToString();
  if (const std::shared_ptr<const std::string> text = bracketText_.Load()) return *text;
  // With members whose texts are "A" and "B", the result is the generated prefix followed by "[A,
  // B]". A null member adds an empty string.
  std::string text = GenerateTargetToString(true, std::string());
  text += '[';
  for (std::size_t index = 0; index < members->size(); ++index) {
    if (index > 0) text += ", ";
    text += (*members)[index] ? (*members)[index]->ToString() : std::string();
  }
  text += ']';
  // If another thread published first, its text is kept and returned.
  return *bracketText_.PublishIfEmpty(std::make_shared<const std::string>(std::move(text)));
}

void CompoundTargetBase::Write(const LogEventInfo&) {
  throw Platform::NotSupportedException("This target must not be invoked in a synchronous way.");
}

void CompoundTargetBase::FlushAsync(AsyncContinuation asyncContinuation) {
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  // The snapshot is taken before the call, so targets added during the flush are not flushed by
  // it.
  Internal::AsyncHelpers::ForEachItemInParallel<std::shared_ptr<Target>>(
      *members, std::move(asyncContinuation),
      [](const std::shared_ptr<Target>& member, AsyncContinuation next) { member->Flush(std::move(next)); });
}

}  // namespace Inkwell::Targets::Wrappers
