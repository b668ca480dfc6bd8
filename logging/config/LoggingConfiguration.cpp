/*
 * Holds one logging configuration: named targets, ordered rules, variables, a thread pool, and the
 * items reachable from them. It builds per-logger target chains, initialises, rebinds and closes
 * items, and flushes targets. Each collection has its own mutex, and every accessor returns a copy
 * taken under its lock, so callers can iterate it without holding any lock. InitializeAll scans
 * the rules and targets into items_ before it initialises them, and Close and FlushAllTargets work
 * from those lists. LogFactoryReference tracks the owning factory weakly when the factory is owned
 * by a shared_ptr, and by a raw pointer otherwise.
 */
#include "logging/config/LoggingConfiguration.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogManager.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/ThreadPool.h"

namespace Inkwell::Config {

namespace {

using TargetPtr = std::shared_ptr<Targets::Target>;

// Keeps the order in which targets are first seen and skips null and repeated targets, compared by
// pointer. The search is linear, so building a list is quadratic in its length.
void AppendOnce(std::vector<TargetPtr>& list, const TargetPtr& target) {
  if (target && std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
}

// The rule's targets, then its child rules' (each right after its rule), as the chain builder
// visits them.
void CollectRuleTargets(const LoggingRule& rule, bool includeChildRules, std::vector<TargetPtr>& list) {
  for (const auto& target : *rule.GetTargetsThreadSafe()) AppendOnce(list, target);
  if (!includeChildRules) return;
  for (const auto& child : *rule.GetChildRulesThreadSafe()) {
    // Depth first: a child's targets, and its children's, come before those of the next child. A
    // null child is skipped.
    if (child) CollectRuleTargets(*child, true, list);
  }
}

std::string TypeNameOf(const Platform::Object& item) { return std::string(item.GetType().Name()); }

// Whether the failure, or an inner failure of the same kind, waits for the service type.
bool WaitsFor(const std::exception_ptr& error, const ServiceType& serviceType) {
  // Walks the chain of inner exceptions. For example, a failure for IJsonConverter wrapping a
  // failure for IServiceProvider waits for IServiceProvider.
  std::exception_ptr current = error;
  while (current) {
    try {
      std::rethrow_exception(current);
    } catch (const InkwellDependencyResolveException& failure) {
      if (failure.ServiceType() == serviceType) return true;
      // A null inner exception ends the loop with false.
      current = failure.InnerException();
    } catch (...) {
      // Any other kind of exception in the chain ends the search, even if a matching dependency
      // failure lies deeper.
      return false;
    }
  }
  return false;
}

// Completion state of one FlushAllTargets call, shared by the work items and the time-out action.
struct FlushState {
  // One FlushState is shared through a shared_ptr by every work item, every flush callback and the
  // time-out action, so it lives as long as the longest of them.
  std::mutex mutex;
  // Targets whose flush has not yet completed. Entries are unique because the list comes from
  // RuleTargets.
  std::vector<TargetPtr> pending;
  std::exception_ptr lastError;
  AsyncContinuation continuation;
};

// Logs the error outside the lock and removes the target from the pending list. Only the call that
// empties the list invokes the continuation, and it does so once, with the last error recorded.
void CompleteFlush(const std::shared_ptr<FlushState>& state, const TargetPtr& target, const std::exception_ptr& error) {
  if (error) {
    InternalLogger::Warn(error, "Flush failed for target {0}(Name={1})", TypeNameOf(*target), target->Name());
  }
  bool complete = false;
  std::exception_ptr lastError;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (error) state->lastError = error;
    const auto found = std::find(state->pending.begin(), state->pending.end(), target);
    // After the time-out action has cleared the list, every late completion returns here, so the
    // continuation is not called from this point.
    if (found == state->pending.end()) return;  // already completed, or forgotten by the time-out
    state->pending.erase(found);
    complete = state->pending.empty();
    lastError = state->lastError;
  }
  if (!complete) return;
  if (lastError) {
    InternalLogger::Warn("Flush completed with errors");
  } else {
    InternalLogger::Debug("Flush completed");
  }
  // The continuation runs outside the lock, so it may start another flush or touch the state
  // without deadlocking.
  state->continuation(lastError);
}

}  // namespace

// ---- LogFactoryReference ----

namespace {

// A shared_ptr that does not own `object` (for objects whose owner guarantees their life).
template <typename T>
std::shared_ptr<T> Unowned(T* object) {
  // The aliasing constructor with an empty owner gives a non-null pointer that has no control
  // block and no deleter, so releasing it never destroys the object.
  return object != nullptr ? std::shared_ptr<T>(std::shared_ptr<void>(), object) : nullptr;
}

}  // namespace

LogFactoryReference::LogFactoryReference(Inkwell::LogFactory* factory) {
  if (factory == nullptr) return;
  // weak_from_this yields an expired pointer when no shared_ptr owns the factory. In that case the
  // raw pointer is kept instead, and weak_ records which mode is in use.
  factory_ = factory->weak_from_this();
  weak_ = !factory_.expired();
  if (!weak_) unownedFactory_ = factory;
}

LogFactoryReference::LogFactoryReference(const ILogFactoryExceptionSettings* settings) {
  if (settings == nullptr) return;
  // Settings that are really a LogFactory are routed to the factory constructor, so they get weak
  // tracking and can be handed out by LockFactory and Get.
  if (const auto* factory = dynamic_cast<const Inkwell::LogFactory*>(settings)) {
    // A factory is never const in use: the reference hands it out for changes as well.
    *this = LogFactoryReference(const_cast<Inkwell::LogFactory*>(factory));
    return;
  }
  unownedSettings_ = settings;
}

// A reference made from null returns Unowned(nullptr), which is null.
std::shared_ptr<const ILogFactoryExceptionSettings> LogFactoryReference::Lock() const {
  if (weak_) return Inkwell::LogFactory::HoldForLibrary(factory_.lock());
  if (unownedFactory_ != nullptr) return Unowned<const ILogFactoryExceptionSettings>(unownedFactory_);
  return Unowned(unownedSettings_);
}

std::shared_ptr<Inkwell::LogFactory> LogFactoryReference::LockFactory() const {
  if (weak_) return Inkwell::LogFactory::HoldForLibrary(factory_.lock());
  return Unowned(unownedFactory_);
}

std::shared_ptr<Inkwell::LogFactory> LogFactoryReference::Get() const {
  if (weak_) {
    std::shared_ptr<Inkwell::LogFactory> factory = factory_.lock();
    // A factory that was owned by a shared_ptr and has since been destroyed is reported as
    // disposed rather than returned as null.
    if (!factory) throw Platform::ObjectDisposedException("LogFactory");
    return Inkwell::LogFactory::HoldForLibrary(std::move(factory));
  }
  // Settings that are not a factory cannot be handed out as one. A reference made from nothing
  // returns null here, and operator-> turns that null into an error.
  if (unownedSettings_ != nullptr) throw Platform::InvalidOperationException("The settings object is no LogFactory.");
  return Unowned(unownedFactory_);
}

std::shared_ptr<Inkwell::LogFactory> LogFactoryReference::operator->() const {
  std::shared_ptr<Inkwell::LogFactory> factory = Get();
  if (!factory) throw Platform::InvalidOperationException("No LogFactory was given.");
  return factory;
}

// ---- LoggingConfiguration ----

LoggingConfiguration::LoggingConfiguration(const ILogFactoryExceptionSettings* logFactory)
    : logFactory_(logFactory), variables_(this), pool_(Platform::IThreadPool::Current()) {}

std::shared_ptr<Inkwell::LogFactory> LoggingConfiguration::OwningLogFactoryIfAlive() const {
  // A configuration built without a factory belongs to the global LogManager's factory.
  if (!logFactory_.IsSet()) return LogManager::LogFactory();
  return logFactory_.LockFactory();
}

LoggingConfiguration::~LoggingConfiguration() = default;

// ---- Targets and rules ----

void LoggingConfiguration::AddTarget(const TargetPtr& target) {
  if (!target) throw Platform::ArgumentNullException("target");
  InternalLogger::Debug("Adding target {0}(Name={1})", TypeNameOf(*target), target->Name());
  // The name is checked only after the debug line, so a rejected target is still logged as being
  // added.
  if (target->Name().empty()) throw Platform::ArgumentException("target.Name cannot be empty", "target");
  // No alias is given, so the target goes under its own name, and an existing entry under that
  // name is kept (see RegisterTarget).
  RegisterTarget(target, std::nullopt);
}

void LoggingConfiguration::AddTarget(std::optional<std::string_view> name, const TargetPtr& target) {
  if (!name) throw Platform::ArgumentNullException("name");
  if (!target) throw Platform::ArgumentNullException("target");
  InternalLogger::Debug("Adding target {0}(Name={1})", TypeNameOf(*target),
                        name->empty() ? target->Name() : std::string(*name));
  // A null name and an empty name are both rejected, each with its own exception.
  if (name->empty()) throw Platform::ArgumentException("Target name cannot be empty", "name");
  RegisterTarget(target, name);
}

// With a non-empty alias, the alias is the key and replaces any target stored under it. Without
// one, the target's name is the key, and an entry already under that name wins silently: adding a
// second target named "file" changes nothing. Logging happens after the lock is released.
void LoggingConfiguration::RegisterTarget(const TargetPtr& target, std::optional<std::string_view> alias) {
  const std::string targetName = target->Name();
  std::string key;
  {
    std::lock_guard<std::mutex> guard(targetsMutex_);
    if (alias && !alias->empty()) {
      key = std::string(*alias);
    } else {
      key = targetName;
      if (targets_.ContainsKey(key)) return;
    }
    // Registering the same target again under the same key changes nothing and logs nothing.
    if (const TargetPtr* existing = targets_.Find(key); existing != nullptr && *existing == target) return;
    targets_.Set(key, target);
  }
  // An alias that differs from the target's name only in letter case is not reported as an extra
  // alias. An unnamed target reached through AddRule is stored under the empty key.
  if (!targetName.empty() && !Platform::OrdinalIgnoreCaseEqual()(targetName, key)) {
    InternalLogger::Info("Registered target {0}(Name={1}) (Extra alias={2})", TypeNameOf(*target), targetName, key);
  } else {
    InternalLogger::Info("Registered target {0}(Name={1})", TypeNameOf(*target), targetName);
  }
}

TargetPtr LoggingConfiguration::FindTargetByName(std::optional<std::string_view> name) const {
  if (!name) throw Platform::ArgumentNullException("name");
  std::lock_guard<std::mutex> guard(targetsMutex_);
  const TargetPtr* found = targets_.Find(std::string(*name));
  return found != nullptr ? *found : nullptr;
}

// A target registered under both its name and an alias appears once for each key.
std::vector<TargetPtr> LoggingConfiguration::ConfiguredNamedTargets() const {
  std::lock_guard<std::mutex> guard(targetsMutex_);
  std::vector<TargetPtr> result;
  result.reserve(targets_.Count());
  for (const auto& [key, target] : targets_) result.push_back(target);
  return result;
}

std::vector<TargetPtr> LoggingConfiguration::AllTargets() const {
  std::vector<TargetPtr> result;
  // Items from the last InitializeAll come first, then named targets that the scan did not reach.
  for (const auto& item : ConfigurationItems()) AppendOnce(result, std::dynamic_pointer_cast<Targets::Target>(item));
  for (const auto& target : ConfiguredNamedTargets()) AppendOnce(result, target);
  return result;
}

void LoggingConfiguration::AddRule(LogLevel minLevel, LogLevel maxLevel, const TargetPtr& target,
                                   std::string_view loggerNamePattern, bool final) {
  if (!target) throw Platform::ArgumentNullException("target");
  // The target is registered under its own name, which does nothing if that name is already taken,
  // before the rule that uses it is appended.
  RegisterTarget(target, std::nullopt);
  auto rule = std::make_shared<LoggingRule>(loggerNamePattern, minLevel, maxLevel, target);
  rule->SetFinal(final);
  AddRule(std::move(rule));
}

void LoggingConfiguration::AddRule(std::shared_ptr<LoggingRule> rule) {
  if (!rule) throw Platform::ArgumentNullException("rule");
  std::lock_guard<std::mutex> guard(rulesMutex_);
  rules_.push_back(std::move(rule));
}

std::size_t LoggingConfiguration::InsertRule(std::size_t position, std::shared_ptr<LoggingRule> rule) {
  if (!rule) throw Platform::ArgumentNullException("rule");
  std::lock_guard<std::mutex> guard(rulesMutex_);
  // An out-of-range position is clamped to the end: with 3 rules, position 10 inserts at 3 and
  // returns 3.
  position = std::min(position, rules_.size());
  rules_.insert(rules_.begin() + static_cast<std::ptrdiff_t>(position), std::move(rule));
  return position;
}

std::size_t LoggingConfiguration::RuleCount() const {
  std::lock_guard<std::mutex> guard(rulesMutex_);
  return rules_.size();
}

std::vector<std::shared_ptr<LoggingRule>> LoggingConfiguration::LoggingRules() const {
  std::lock_guard<std::mutex> guard(rulesMutex_);
  // Returns a copy of the list of shared_ptrs, so later AddRule or InsertRule calls do not change
  // a list a caller is iterating.
  return rules_;
}

std::vector<TargetPtr> LoggingConfiguration::RuleTargets(bool includeChildRules) const {
  std::vector<TargetPtr> result;
  for (const auto& rule : LoggingRules()) {
    // With includeChildRules false, only each top-level rule's own targets are collected.
    if (rule) CollectRuleTargets(*rule, includeChildRules, result);
  }
  return result;
}

// ---- Variables and settings ----

void LoggingConfiguration::InsertParsedConfigVariable(std::string_view name, std::shared_ptr<Layouts::Layout> layout,
                                                      bool keepVariablesOnReload) {
  variables_.InsertParsedConfigVariable(name, std::move(layout), keepVariablesOnReload);
}

std::shared_ptr<Platform::IThreadPool> LoggingConfiguration::ThreadPool() const {
  std::lock_guard<std::mutex> guard(poolMutex_);
  return pool_;
}

void LoggingConfiguration::SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool) {
  std::lock_guard<std::mutex> guard(poolMutex_);
  // A null pool resets the configuration to the current thread pool, so ThreadPool never returns
  // null.
  pool_ = pool ? std::move(pool) : Platform::IThreadPool::Current();
}

namespace {

// Writes one logger's chains at Debug: from the first level with a chain on, one line per level.
bool DumpLoggerChains(std::string_view loggerName, const TargetWithFilterChain::LevelChains& chains) {
  // Chains are indexed by level ordinal 0 to 5. Levels below the first that has a chain are
  // skipped; after that every level gets a line, and an empty one ends with "=>". The result tells
  // whether any chain existed.
  bool started = false;
  for (int32_t ordinal = 0; ordinal < 6; ++ordinal) {
    const TargetWithFilterChain::NodePtr& head = chains[ordinal];
    if (!started && !head) continue;
    const LogLevel level = LogLevel::FromOrdinal(ordinal);
    if (!started) {
      started = true;
      InternalLogger::Debug("Targets configured when LogLevel >= {0} for Logger: {1}", level, std::string(loggerName));
    }
    std::string line = "Logger " + std::string(loggerName) + " [" + std::string(level.Name()) + "] =>";
    for (const TargetWithFilterChain* node = head.get(); node != nullptr; node = node->NextInChain().get()) {
      line += ' ';
      line += node->Target()->Name();
      if (!node->FilterChain()->empty()) {
        line += " (" + std::to_string(node->FilterChain()->size()) + " filters)";
      }
    }
    InternalLogger::Debug(line);
  }
  return started;
}

}  // namespace

TargetWithFilterChain::LevelChainsPtr LoggingConfiguration::BuildLoggerConfiguration(
    std::string_view loggerName, const LogLevel& globalLogLevel) const {
  const std::vector<std::shared_ptr<LoggingRule>> rules = LoggingRules();
  // With no rules, or a global level of Off, the shared empty configuration is returned without
  // building or logging anything.
  if (rules.empty() || globalLogLevel == LogLevel::Off) return TargetWithFilterChain::EmptyConfiguration();
  TargetWithFilterChain::LevelChainsPtr chains =
      TargetWithFilterChain::BuildLoggerConfiguration(loggerName, rules, globalLogLevel);
  if (InternalLogger::IsDebugEnabled()) {
    // "Not configured" is logged both when the builder returns null and when all six level heads
    // are empty.
    if (!chains || !DumpLoggerChains(loggerName, *chains)) {
      InternalLogger::Debug("Targets not configured for Logger: {0}", std::string(loggerName));
    }
  }
  // Never returns null: a null result is replaced by the shared empty configuration.
  return chains ? chains : TargetWithFilterChain::EmptyConfiguration();
}

bool LoggingConfiguration::ThrowExceptionsSetting() const {
  const std::shared_ptr<const ILogFactoryExceptionSettings> own = LogFactory();
  // Exceptions are thrown when either the owning factory or the global factory has ThrowExceptions
  // set.
  if (own != nullptr && own->ThrowExceptions()) return true;
  const ILogFactoryExceptionSettings* global = GlobalLogFactorySettings();
  return global != nullptr && global->ThrowExceptions();
}

// ---- Life cycle ----

void LoggingConfiguration::OnConfigurationAssigned(const ILogFactoryExceptionSettings* logFactory) {
  // A destroyed owner is another factory than any live one.
  const std::shared_ptr<const ILogFactoryExceptionSettings> own = LogFactory();
  // Nothing is logged when the configuration is assigned to the factory it was built with, or to
  // no factory.
  if (logFactory == nullptr || logFactory == own.get()) return;
  // "Local" is used when the configuration was built without a factory or with the global one; any
  // other owner gives "other".
  if (!logFactory_.IsSet() || (own != nullptr && own.get() == GlobalLogFactorySettings())) {
    InternalLogger::Info("Configuration assigned to local LogFactory, but constructed using global LogFactory");
  } else {
    InternalLogger::Info("Configuration assigned to LogFactory, but constructed using other LogFactory");
  }
}

std::vector<std::shared_ptr<Platform::Object>> LoggingConfiguration::ConfigurationItems() const {
  std::lock_guard<std::mutex> guard(itemsMutex_);
  return items_;
}

void LoggingConfiguration::InitializeAll() {
  // The configuration counts as being initialised for the first time while its item list is empty,
  // which includes a previous scan that found nothing.
  const bool firstInitialization = ConfigurationItems().empty();
  if (firstInitialization && ThrowExceptionsSetting()) {
    InternalLogger::Info(
        "LogManager.ThrowExceptions = true can crash the application! Use only for unit-testing and last resort "
        "troubleshooting.");
  }

  // Roots: the rules, their targets (also when the rule class is not searched), the named targets.
  std::vector<std::shared_ptr<Platform::Object>> roots;
  for (const auto& rule : LoggingRules()) roots.push_back(rule);
  for (const auto& target : RuleTargets(true)) roots.push_back(target);
  for (const auto& target : ConfiguredNamedTargets()) roots.push_back(target);
  // The roots are rules first, then rule targets including child rules, then named targets. The
  // scan result replaces items_ before any item is initialised.
  auto items = ObjectGraphScanner::FindReachableObjects<Platform::Object>(ConfigurationItemFactory::Default(), true,
                                                                          std::span(roots));
  {
    std::lock_guard<std::mutex> guard(itemsMutex_);
    items_ = items;
  }

  if (firstInitialization) {
    bool hasNamedTargets = false;
    {
      std::lock_guard<std::mutex> guard(targetsMutex_);
      hasNamedTargets = !targets_.Empty();
    }
    // The unused-target warning runs only on the first initialisation, and only when some target
    // is named.
    if (hasNamedTargets) CheckUnusedTargets();
  }

  // Items are initialised from the last one found to the first.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const std::shared_ptr<Platform::Object>& item = *it;
    auto* initializable = dynamic_cast<Internal::ISupportsInitialize*>(item.get());
    if (initializable == nullptr) continue;
    InternalLogger::Trace("Initializing {0}", item->ToString());
    try {
      initializable->Initialize(this);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // Fatal failures are rethrown at once. The others are rethrown only under the item's own
      // context, or under this configuration's settings, and otherwise the loop goes on to the
      // next item.
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      // An item that names no factory of its own (a layout, a renderer) follows this configuration's.
      const auto* context = dynamic_cast<const IInternalLoggerContext*>(item.get());
      if (context != nullptr ? Internal::ExceptionHelper::MustBeRethrown(error, context)
                             : MustBeRethrownUnderConfiguration(error, this)) {
        throw;
      }
    }
    if (const auto* target = dynamic_cast<const Targets::Target*>(item.get())) {
      // A target that recorded a dependency failure sets the flag that CheckForMissingServiceTypes
      // tests, whether or not Initialize threw here.
      if (Platform::ExceptionIs<InkwellDependencyResolveException>(target->InitializeException())) missingServiceTypes_.store(true);
    }
  }
}

void LoggingConfiguration::CheckForMissingServiceTypes(const ServiceType& serviceType) {
  // The flag is false when no target failed for a missing service, so the common case skips the
  // scan of targets.
  if (!missingServiceTypes_.load()) return;
  bool stillMissing = false;
  const bool isProvider = serviceType == ServiceType::Of<IServiceProvider>();
  for (const auto& target : AllTargets()) {
    const std::exception_ptr error = target->InitializeException();
    if (!Platform::ExceptionIs<InkwellDependencyResolveException>(error)) continue;
    stillMissing = true;
    // IServiceProvider may answer any request, so every waiting target is closed. For any other
    // type, only targets whose failure chain waits for that type are closed.
    if (isProvider || WaitsFor(error, serviceType)) target->Close();
  }
  missingServiceTypes_.store(stillMissing);
  // The flag stays set while any target still has a dependency failure, and InitializeAll then
  // runs again. It is no longer a first initialisation, so the unused-target check is skipped.
  if (stillMissing) InitializeAll();
}

namespace {

// The configuration a layout or a renderer was initialised with (null: none); nothing for other items.
std::optional<LoggingConfiguration*> LayoutItemConfiguration(const Platform::Object& item) {
  // There are three outcomes: nullopt for items that are neither layouts nor renderers, a null
  // pointer for an unbound layout or renderer, and otherwise the configuration it is bound to.
  if (const auto* layout = dynamic_cast<const Layouts::Layout*>(&item)) return layout->LoggingConfiguration();
  if (const auto* renderer = dynamic_cast<const LayoutRenderers::LayoutRenderer*>(&item)) {
    return renderer->LoggingConfiguration();
  }
  return std::nullopt;
}

// Binds an item that `from` initialised and `to` keeps to `to`, without a moment bound to none: a
// target takes the configuration pointer, a layout or renderer renders with `to` from now on (all
// of them stay open).
void Rebind(Platform::Object& item, const LoggingConfiguration* from, LoggingConfiguration* to) {
  if (auto* target = dynamic_cast<Targets::Target*>(&item)) {
    // A target moves only if `from` initialised it. Initialize(to) binds it to `to` without
    // closing it first.
    if (target->LoggingConfiguration() == from) target->Initialize(to);
  } else if (LayoutItemConfiguration(item) == from) {
    if (auto* layout = dynamic_cast<Layouts::Layout*>(&item)) {
      layout->Rebind(to);
    } else if (auto* renderer = dynamic_cast<LayoutRenderers::LayoutRenderer*>(&item)) {
      renderer->Rebind(to);
    }
  }
}

}  // namespace

void LoggingConfiguration::BindSharedItems() {
  for (const auto& item : ConfigurationItems()) {
    auto* initializable = dynamic_cast<Internal::ISupportsInitialize*>(item.get());
    if (initializable == nullptr) continue;
    // Layouts and renderers that another configuration initialised (targets take this one's
    // pointer as it initialises them).
    const std::optional<LoggingConfiguration*> bound = LayoutItemConfiguration(*item);
    // Targets give nullopt and are skipped, as are unbound items and items already bound to this
    // configuration.
    if (!bound || *bound == nullptr || *bound == this) continue;
    try {
      Rebind(*item, *bound, this);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      if (MustBeRethrownUnderConfiguration(error, this)) throw;
    }
  }
}

void LoggingConfiguration::Close() { Close(nullptr); }

void LoggingConfiguration::Close(LoggingConfiguration* keptBy) {
  // A configuration that keeps all of its own items closes nothing.
  if (keptBy == this) return;  // it holds everything
  InternalLogger::Debug("Closing logging configuration...");
  std::vector<const Platform::Object*> kept;
  if (keptBy != nullptr) {
    for (const auto& item : keptBy->ConfigurationItems()) kept.push_back(item.get());
    // The kept items' addresses are sorted so that each item below is found by binary search.
    std::sort(kept.begin(), kept.end());
  }
  for (const auto& item : ConfigurationItems()) {
    auto* initializable = dynamic_cast<Internal::ISupportsInitialize*>(item.get());
    if (initializable == nullptr) continue;
    // Items that keptBy also holds are handed over, not closed. Rebind moves only the items still
    // bound to this configuration and leaves the rest as they are.
    if (std::binary_search(kept.begin(), kept.end(), item.get())) {
      try {
        Rebind(*item, this, keptBy);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        InternalLogger::Warn(error, "Exception while closing.");
        if (Internal::ExceptionHelper::MustBeRethrown(error)) throw;
      }
      continue;
    }
    // Items that only this configuration holds are closed. A failure is logged as a warning and
    // the loop goes on unless it must be rethrown.
    InternalLogger::Trace("Closing {0}", item->ToString());
    try {
      initializable->Close();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Warn(error, "Exception while closing.");
      if (Internal::ExceptionHelper::MustBeRethrown(error)) throw;
    }
  }
  InternalLogger::Debug("Finished closing logging configuration.");
}

void LoggingConfiguration::Dump() const {
  // Nothing is collected unless Debug is enabled, so calling this costs little in normal runs.
  if (!InternalLogger::IsDebugEnabled()) return;
  InternalLogger::Debug("--- Inkwell configuration dump ---");
  InternalLogger::Debug("Targets:");
  for (const auto& target : ConfiguredNamedTargets()) InternalLogger::Debug(target->ToString());
  InternalLogger::Debug("Rules:");
  for (const auto& rule : LoggingRules()) InternalLogger::Debug(rule->ToString());
  InternalLogger::Debug("--- End of Inkwell configuration dump ---");
}

void LoggingConfiguration::CheckUnusedTargets() {
  if (!InternalLogger::IsWarnEnabled()) return;
  const std::vector<TargetPtr> named = ConfiguredNamedTargets();
  const std::vector<std::shared_ptr<LoggingRule>> rules = LoggingRules();
  InternalLogger::Debug("Unused target checking is started... Rule Count: {0}, Target Count: {1}", rules.size(),
                        named.size());

  // Used: the targets the rules write to (by name) and every target they hold, wrapped or in a
  // group, at any depth. The scan searches inside what it finds: each root is a target itself.
  const std::vector<TargetPtr> written = RuleTargets(false);
  std::vector<std::string> referenced;
  for (const auto& target : written) referenced.push_back(target->Name());
  const std::vector<std::shared_ptr<Platform::Object>> roots(written.begin(), written.end());
  const std::vector<TargetPtr> reached =
      ObjectGraphScanner::FindReachableObjects<Targets::Target>(ConfigurationItemFactory::Default(), true, roots);

  std::size_t unused = 0;
  for (const auto& target : named) {
    // A target counts as used when its name equals a direct rule target's name (case-sensitive
    // string compare) or the scan reached it. For example, a named "file" held inside a wrapper
    // that a rule writes to is reached by the scan and is not reported.
    const bool used = std::find(referenced.begin(), referenced.end(), target->Name()) != referenced.end() ||
                      std::find(reached.begin(), reached.end(), target) != reached.end();
    if (!used) {
      ++unused;
      InternalLogger::Warn(
          "Unused target detected. Add a rule for this target to the configuration. TargetName: {0}", target->Name());
    }
  }
  InternalLogger::Debug(
      "Unused target checking is completed. Total Rule Count: {0}, Total Target Count: {1}, Unused Target Count: {2}",
      rules.size(), named.size(), unused);
}

LoggingConfiguration::TimeoutAction LoggingConfiguration::FlushAllTargets(AsyncContinuation asyncContinuation) {
  // Flushes every target that a rule or child rule writes to. Named targets used by no rule are
  // not flushed.
  std::vector<TargetPtr> pending = RuleTargets(true);
  if (pending.empty()) {
    // With nothing to flush, the continuation runs at once on the caller's thread with no error,
    // and an empty action is returned.
    asyncContinuation(nullptr);
    return {};
  }
  InternalLogger::Trace("Flushing all {0} targets...", pending.size());

  auto state = std::make_shared<FlushState>();
  state->pending = pending;
  state->continuation = std::move(asyncContinuation);
  const std::shared_ptr<Platform::IThreadPool> pool = ThreadPool();
  for (const auto& target : pending) {
    // Each work item holds the shared state and its own target, so both stay alive until that
    // flush completes.
    pool->QueueUserWorkItem([state, target] {
      try {
        target->Flush([state, target](const std::exception_ptr& error) { CompleteFlush(state, target, error); });
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        // A flush that throws before it calls back counts as completed with that error, so the
        // continuation still runs once every target has finished.
        CompleteFlush(state, target, error);
      }
    });
  }

  // When called, the returned action warns about the targets still pending and forgets them.
  // Completions after that do not call the continuation, and a second call finds the list empty.
  return [state] {
    std::lock_guard<std::mutex> guard(state->mutex);
    for (const auto& target : state->pending) {
      InternalLogger::Warn("Flush timeout for target {0}(Name={1})", TypeNameOf(*target), target->Name());
    }
    state->pending.clear();
  };
}

std::string LoggingConfiguration::ToString() const {
  std::vector<TargetPtr> targets = RuleTargets(false);
  // Falls back from rule targets to named targets, then to all reached items, so the text shows
  // something for a configuration that has no rules.
  if (targets.empty()) targets = ConfiguredNamedTargets();
  if (targets.empty()) targets = AllTargets();
  const std::size_t items = ConfigurationItems().size();
  // With no targets, or more than four, only counts are shown, e.g. "Targets=6, ConfigItems=12".
  if (targets.empty() || targets.size() > 4) {
    return "Targets=" + std::to_string(targets.size()) + ", ConfigItems=" + std::to_string(items);
  }
  std::string names;
  for (const auto& target : targets) {
    const std::string name = target->Name();
    // Unnamed targets are left out of the list, so two rule targets "file" and "console" with 7
    // items give "TargetNames=file, console, ConfigItems=7".
    if (name.empty()) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return "TargetNames=" + names + ", ConfigItems=" + std::to_string(items);
}

}  // namespace Inkwell::Config
