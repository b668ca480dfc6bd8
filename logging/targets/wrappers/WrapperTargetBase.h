// WrapperTargetBase: the base of every target that owns one other target (WrappedTarget) and
// changes how events reach it (filters, limits, groups, buffers, repeats, retries, flushes after
// them, or queues them for a background writer). Wrappers nest; the innermost target does the output.
//
// What the base gives:
// - Initialisation fails without a wrapped target: InkwellConfigurationException
//   "<ClassName>(Name=<name>): No wrapped Target configured." (the target then reports writes as
//   failed to initialise, as every target does).
// - FlushAsync flushes the wrapped target with the same continuation (at once with no error when
//   there is none).
// - The synchronous Write(LogEventInfo) is NotSupportedException "This target must not be invoked
//   in a synchronous way.": wrappers only handle events with their continuations.
// - Text form, computed once (again after SetWrappedTarget or a new Name): without a wrapped target
//   the wrapper's registered name ("AsyncWrapper(Name=x)", or "AsyncWrapper" unnamed); with one,
//   the registered name, "_", and the wrapped target's text form, built with the wrapper's Name in
//   place of its own when the wrapper has one: "AsyncWrapper_FileTarget(Name=logfile)".
//
// Derived wrappers pass events on with WrappedTarget()->WriteAsyncLogEvent(s) and never write when
// the wrapped target is missing.
//
// Threads: WrappedTarget is published atomically (set while the configuration is built, read on
// every write).
//
// Example:
//   auto wrapper = std::make_shared<FilteringTargetWrapper>();
//   wrapper->SetWrappedTarget(fileTarget);
//   wrapper->SetName("logfile");
//   wrapper->ToString();  // "FilteringWrapper_FileTarget(Name=logfile)"
#pragma once

#include <memory>
#include <string>

#include "logging/AsyncContinuation.h"
#include "logging/LogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/targets/Target.h"

namespace Inkwell::Targets::Wrappers {

class WrapperTargetBase : public Target {
 public:
  ~WrapperTargetBase() override;

  std::shared_ptr<Target> WrappedTarget() const { return wrappedTarget_.Load(); }
  // Also forgets the cached text form.
  void SetWrappedTarget(std::shared_ptr<Target> wrappedTarget);

  std::string ToString() const override;

 protected:
  WrapperTargetBase();

  void InitializeTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const LogEventInfo& logEvent) override;
  using Target::Write;

 private:
  struct CachedText {
    std::string name;  // the wrapper's Name the text was built with
    std::string text;
  };
  std::string GenerateWrapperToString(const std::string& name) const;

  Internal::PublishedPointer<Target> wrappedTarget_;
  mutable Internal::PublishedPointer<const CachedText> cachedText_;
};

}  // namespace Inkwell::Targets::Wrappers
