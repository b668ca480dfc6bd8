#include "logging/LogManager.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "logging/internal/StackTraceUsageUtils.h"
#include "platform/StackTrace.h"

namespace Inkwell {

namespace {

// The published factory: a never-destroyed holder, so readers never see it go.
std::atomic<std::shared_ptr<Inkwell::LogFactory>*> gShared{nullptr};

// The class name GetCurrentClassLogger gives for a caller's frame.
std::string CallerClassName(const Platform::StackFrame* caller) {
  using Internal::StackTraceUsageUtils;
  // A class of a namespace no registered module claims has no module to hide it or to name it:
  // it is the caller's own class, named in full ("AuditProbe.Widget", never "Widget").
  if (caller != nullptr && StackTraceUsageUtils::LookupModuleOfFrame(*caller) == nullptr) {
    std::string className = StackTraceUsageUtils::GetStackFrameMethodClassName(*caller, true, true, true);
    if (!className.empty() && !className.starts_with("System.")) return className;
  }
  return StackTraceUsageUtils::GetClassFullName(caller);
}

}  // namespace

std::shared_ptr<Inkwell::LogFactory> LogManager::LogFactory() {
  if (std::shared_ptr<Inkwell::LogFactory>* existing = gShared.load(std::memory_order_acquire)) return *existing;
  auto* created = new std::shared_ptr<Inkwell::LogFactory>(std::make_shared<Inkwell::LogFactory>());
  std::shared_ptr<Inkwell::LogFactory>* expected = nullptr;
  if (gShared.compare_exchange_strong(expected, created, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *created;  // never destroyed
  }
  (*created)->Dispose();  // lost the race: never handed out
  delete created;
  return *expected;
}

Inkwell::LogFactory* LogManager::LogFactoryIfCreated() noexcept {
  std::shared_ptr<Inkwell::LogFactory>* existing = gShared.load(std::memory_order_acquire);
  return existing != nullptr ? existing->get() : nullptr;
}

std::shared_ptr<Logger> LogManager::GetCurrentClassLogger() {
  const Platform::StackTrace trace = Platform::StackTrace::Capture();
  const auto frames = trace.GetFrames(false);
  // Frame 0 is this function; the caller is the next one.
  const Platform::StackFrame* caller = frames.size() > 1 ? &frames[1] : nullptr;
  return LogFactory()->GetLogger(CallerClassName(caller));
}

void LogManager::ResetForTesting() {
  std::shared_ptr<Inkwell::LogFactory>* current = gShared.load(std::memory_order_acquire);
  if (current == nullptr) return;
  const std::shared_ptr<Inkwell::LogFactory>& factory = *current;
  if (!factory->IsDisposing()) {
    // The same factory with its defaults back, so what holds its services (the item factory's
    // Default) stays valid in a process that runs many tests.
    factory->SetConfiguration(nullptr);
    factory->SetThrowExceptions(false);
    factory->SetThrowConfigExceptions(std::nullopt);
    factory->SetKeepVariablesOnReload(false);
    factory->SetDefaultCultureInfo(nullptr);
    factory->SetAutoShutdown(true);
    factory->SetThreadPool(nullptr);
    factory->SetTimerFactory(nullptr);
    factory->ResetCandidateConfigFilePath();
    while (!factory->IsLoggingEnabled()) factory->ResumeLogging();
    factory->SetGlobalThreshold(LogLevel::Trace);
    return;
  }
  // A disposed factory is replaced; the old one is kept alive for the process, since readers that
  // loaded it before may still use it.
  if (!gShared.compare_exchange_strong(current, nullptr, std::memory_order_acq_rel)) return;
  static auto* retiredMutex = new std::mutex();                                 // never destroyed
  static auto* retired = new std::vector<std::shared_ptr<Inkwell::LogFactory>*>();  // never destroyed
  std::lock_guard<std::mutex> guard(*retiredMutex);
  retired->push_back(current);
}

}  // namespace Inkwell
