/*
 * Keeps the wrapped target and a cached text form, checks configuration at initialisation,
 * forwards flushes, and refuses synchronous writes. ToString reuses the cache while the wrapper's
 * Name is unchanged; SetWrappedTarget clears the cache.
 */
#include "logging/targets/wrappers/WrapperTargetBase.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "platform/Exception.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Targets::Wrappers {

WrapperTargetBase::WrapperTargetBase() = default;

WrapperTargetBase::~WrapperTargetBase() = default;

void WrapperTargetBase::SetWrappedTarget(std::shared_ptr<Target> wrappedTarget) {
  wrappedTarget_.Store(std::move(wrappedTarget));
  // The name check in ToString cannot notice a new wrapped target, so the cache must be cleared
  // here.
  cachedText_.Store(nullptr);
}

std::string WrapperTargetBase::ToString() const {
  const std::string name = Name();
  // The cache is used only if it was built with the current Name; a rename fails this check and
  // rebuilds the text.
  if (const std::shared_ptr<const CachedText> cached = cachedText_.Load(); cached && cached->name == name) {
    return cached->text;
  }
  auto fresh = std::make_shared<const CachedText>(CachedText{name, GenerateWrapperToString(name)});
  cachedText_.Store(fresh);
  return fresh->text;
}

std::string WrapperTargetBase::GenerateWrapperToString(const std::string& name) const {
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  if (!wrapped) return GenerateTargetToString(true);
  // An empty name gives the bare registered name, e.g. "PlainWrapper".
  const std::string shortTypeText = GenerateTargetToString(true, std::string());
  // An unnamed wrapper uses the inner target's own text: "PlainWrapper_ProbeTarget(Name=logfile)".
  if (name.empty()) return shortTypeText + "_" + wrapped->ToString();
  // A named wrapper "w" renders the inner target with its own name:
  // "PlainWrapper_ProbeTarget(Name=w)".
  return shortTypeText + "_" + wrapped->GenerateTargetToString(false, name);
}

void WrapperTargetBase::InitializeTarget() {
  if (!WrappedTarget()) {
    throw InkwellConfigurationException(std::string(GetType().Name()) + "(Name=" + Name() +
                                        "): No wrapped Target configured.");
  }
  Target::InitializeTarget();
}

void WrapperTargetBase::FlushAsync(AsyncContinuation asyncContinuation) {
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  if (!wrapped) {
    // A null error tells the caller the flush succeeded.
    asyncContinuation(nullptr);
    return;
  }
  wrapped->Flush(std::move(asyncContinuation));
}

void WrapperTargetBase::Write(const LogEventInfo&) {
  throw Platform::NotSupportedException("This target must not be invoked in a synchronous way.");
}

}  // namespace Inkwell::Targets::Wrappers
