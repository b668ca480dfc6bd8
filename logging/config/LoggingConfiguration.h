// LoggingConfiguration: the in-memory model of one logging set-up: targets known by name, the
// ordered rules, the configuration variables and every configuration item reachable from them
// (filled by InitializeAll, in discovery order: a holder before what it holds).
//
// Targets are registered under their own name (AddRule, AddTarget(target)) or an alias
// (AddTarget(name, target)); names ignore case. Registering another target under a taken name
// replaces it; registering the same target again does nothing.
//
// Life cycle: InitializeAll initialises the items in reverse discovery order (renderers before
// layouts before targets); Close closes them in discovery order. A failing item is handed to the
// exception policy with the item as context and the loop goes on unless the policy rethrows. An
// item may belong to two configurations (one built around the targets of another): Close(keptBy)
// leaves open what the other configuration holds, so such an item is opened once and closed with
// the last configuration that holds it.
//
// FlushAllTargets flushes every target of the rules, child rules included, each once, one work
// item per target on the configuration's thread pool (IThreadPool::Current() when constructed,
// unless one is set). The continuation runs once, from the last target to complete, with the last
// error; the returned time-out action reports and forgets the targets still pending, so later
// completions change nothing.
//
// Threads: the named targets and the rules each have their own lock; reads work on snapshots, so
// targets and rules may be added while loggers are configured.
//
// Lifetime: a configuration may outlive the factory it was made for, and the two may be dropped in
// either order, on any threads. It refers to a LogFactory owned by a std::shared_ptr weakly
// (LogFactoryReference), and every accessor hands the factory out as a shared_ptr: a reader keeps
// it whole while it holds the pointer, also when another thread drops the factory's last other
// owner meanwhile (the reader that lets go last then destroys it, and the factory then closes its
// configuration on the thread pool: the reader may be a target inside a write). Once that factory
// is destroyed,
// LogFactory() gives null and the configuration follows the global factory's settings like one
// made without a factory. Any other settings object handed to the constructor (a test double, a
// factory not owned by a shared_ptr) must outlive the configuration.
//
// Example:
//   LoggingConfiguration configuration;
//   configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
//   configuration.InitializeAll();
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/LogLevel.h"
#include "logging/TargetWithFilterChain.h"
#include "logging/config/ConfigVariablesDictionary.h"
#include "logging/config/IServiceProvider.h"
#include "platform/OrderedMap.h"
#include "platform/Text.h"

namespace Platform {
class CultureInfo;
class IThreadPool;
class Object;
}  // namespace Platform

namespace Inkwell {
class ILogFactoryExceptionSettings;
class LogFactory;
}  // namespace Inkwell

namespace Inkwell::Targets {
class Target;
}

namespace Inkwell::Config {

class LoggingRule;

// A reference to a log factory that never dangles. A LogFactory owned by a std::shared_ptr (as every
// factory is meant to be) is held weakly: once it is destroyed the reference reads as gone, and a
// new factory made at the same address is never taken for it. Any other object (a settings test
// double, a factory not owned by a shared_ptr) is held as given and must outlive the reference.
// Every accessor hands out a shared_ptr that owns the factory while the caller holds it, so a
// factory dropped on another thread is never destroyed under its reader; a factory whose last
// owner is such a pointer closes its configuration on the thread pool rather than in the reader's
// frame (LogFactory::HoldForLibrary). Immutable once made; safe to read from any thread.
class LogFactoryReference {
 public:
  LogFactoryReference() noexcept = default;
  // Implicit, so a reference stands where a factory pointer was kept. Null: no factory.
  LogFactoryReference(Inkwell::LogFactory* factory);  // NOLINT(google-explicit-constructor)
  LogFactoryReference(const ILogFactoryExceptionSettings* settings);  // NOLINT(google-explicit-constructor)

  // Whether a factory was given (it may be gone since).
  bool IsSet() const noexcept { return weak_ || unownedFactory_ != nullptr || unownedSettings_ != nullptr; }
  // Whether the factory was held weakly and has been destroyed.
  bool IsGone() const noexcept { return weak_ && factory_.expired(); }
  // The factory's settings; null when none was given or it is gone. Owns the factory while held.
  std::shared_ptr<const ILogFactoryExceptionSettings> Lock() const;
  // The factory; null when none was given, it is gone, or the object is no LogFactory.
  std::shared_ptr<Inkwell::LogFactory> LockFactory() const;

  // The factory, for code that works on the factory itself: null when none was given;
  // ObjectDisposedException ("LogFactory") when it is gone; InvalidOperationException when the
  // object given is no LogFactory. Hold the pointer for as long as the factory is used.
  std::shared_ptr<Inkwell::LogFactory> Get() const;
  // reference->Member(): the factory stays alive until the member returns. As Get(), and
  // InvalidOperationException ("No LogFactory was given.") when none was given.
  std::shared_ptr<Inkwell::LogFactory> operator->() const;

 private:
  std::weak_ptr<Inkwell::LogFactory> factory_;
  bool weak_ = false;
  Inkwell::LogFactory* unownedFactory_ = nullptr;
  const ILogFactoryExceptionSettings* unownedSettings_ = nullptr;
};

class LoggingConfiguration {
 public:
  // `logFactory` (may be null) is the owning factory, referred to as LogFactoryReference says;
  // null stands for the global one.
  explicit LoggingConfiguration(const ILogFactoryExceptionSettings* logFactory = nullptr);
  virtual ~LoggingConfiguration();
  LoggingConfiguration(const LoggingConfiguration&) = delete;
  LoggingConfiguration& operator=(const LoggingConfiguration&) = delete;

  // The owning factory's settings while it lives; null when the configuration was made without one
  // (the global factory) or the factory has been destroyed.
  std::shared_ptr<const ILogFactoryExceptionSettings> LogFactory() const { return logFactory_.Lock(); }
  // The owning factory itself: the one given while it lives, else (made without one) the global
  // factory, made on first use. Null when the given factory has been destroyed or is no LogFactory.
  std::shared_ptr<Inkwell::LogFactory> OwningLogFactoryIfAlive() const;

  // ---- Targets and rules ----

  // Registers the target under its own name. ArgumentNullException ("target") for null;
  // ArgumentException "target.Name cannot be empty" when it has no name.
  void AddTarget(const std::shared_ptr<Targets::Target>& target);
  // Registers the target under `name` (an alias when it differs from the target's name).
  // ArgumentNullException ("name", "target"); ArgumentException "Target name cannot be empty".
  void AddTarget(std::optional<std::string_view> name, const std::shared_ptr<Targets::Target>& target);
  // The target registered under the name (ignoring case), or null. ArgumentNullException ("name").
  std::shared_ptr<Targets::Target> FindTargetByName(std::optional<std::string_view> name) const;
  // The named targets, in registration order.
  std::vector<std::shared_ptr<Targets::Target>> ConfiguredNamedTargets() const;
  // The targets among the configuration items, then the named targets, each once.
  std::vector<std::shared_ptr<Targets::Target>> AllTargets() const;

  // Registers the target under its own name and appends a rule (pattern, min, max, target).
  // ArgumentNullException ("target").
  void AddRule(LogLevel minLevel, LogLevel maxLevel, const std::shared_ptr<Targets::Target>& target,
               std::string_view loggerNamePattern = "*", bool final = false);
  // Appends a rule as it is.
  void AddRule(std::shared_ptr<LoggingRule> rule);
  // Inserts the rule at the position (at most the rule count) under the rule list's lock; returns
  // the position used. ArgumentNullException ("rule").
  std::size_t InsertRule(std::size_t position, std::shared_ptr<LoggingRule> rule);
  std::size_t RuleCount() const;
  // A snapshot of the rules, in evaluation order.
  std::vector<std::shared_ptr<LoggingRule>> LoggingRules() const;

  // The per-level target chains for a logger of that name under the threshold; the shared empty
  // configuration without rules, under Off or when no rule matches. With Debug on in the internal
  // log, the chains are written there, one line per level.
  TargetWithFilterChain::LevelChainsPtr BuildLoggerConfiguration(std::string_view loggerName,
                                                                 const LogLevel& globalLogLevel) const;

  // ---- Variables and settings ----

  ConfigVariablesDictionary& Variables() noexcept { return variables_; }
  const ConfigVariablesDictionary& Variables() const noexcept { return variables_; }
  void InsertParsedConfigVariable(std::string_view name, std::shared_ptr<Layouts::Layout> layout,
                                  bool keepVariablesOnReload);
  std::string ExpandSimpleVariables(std::optional<std::string_view> text,
                                    std::optional<std::string>& matchingVariableName) const {
    return variables_.ExpandSimpleVariables(text, matchingVariableName);
  }

  // The culture layouts format under when nothing else names one (null: none).
  const Platform::CultureInfo* DefaultCultureInfo() const noexcept { return defaultCulture_.load(); }
  void SetDefaultCultureInfo(const Platform::CultureInfo* culture) noexcept { defaultCulture_.store(culture); }

  // The pool FlushAllTargets queues on.
  std::shared_ptr<Platform::IThreadPool> ThreadPool() const;
  void SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool);

  // ---- Life cycle ----

  // The configuration to use after a reload: this one.
  virtual LoggingConfiguration* Reload() { return this; }
  // Reports a configuration adopted by another factory than the one it was made for.
  virtual void OnConfigurationAssigned(const ILogFactoryExceptionSettings* logFactory);

  void InitializeAll();
  // Items of this configuration that are still bound to another configuration (layouts and
  // renderers the configuration it replaces initialised) are bound to this one, each in one step
  // (a render meanwhile uses the one or the other). Targets rebind themselves in InitializeAll.
  void BindSharedItems();
  // Closes every item, in discovery order.
  void Close();
  // Closes every item that `keptBy` (null: none) does not hold too; those stay open, and the ones
  // still bound to this configuration are bound to `keptBy`.
  void Close(LoggingConfiguration* keptBy);
  void Dump() const;
  // Re-initialises targets that waited for a service once a matching one is registered.
  void CheckForMissingServiceTypes(const ServiceType& serviceType);
  // The configuration items of the last InitializeAll, in discovery order.
  std::vector<std::shared_ptr<Platform::Object>> ConfigurationItems() const;

  using TimeoutAction = std::function<void()>;
  // Flushes the rules' targets; returns the action to run when the caller's wait times out (empty
  // when there was nothing to flush and the continuation already ran).
  TimeoutAction FlushAllTargets(AsyncContinuation asyncContinuation);

  virtual std::string ToString() const;

 private:
  void RegisterTarget(const std::shared_ptr<Targets::Target>& target, std::optional<std::string_view> alias);
  // The targets of the rules and their child rules, each once, in rule order.
  std::vector<std::shared_ptr<Targets::Target>> RuleTargets(bool includeChildRules) const;
  void CheckUnusedTargets();
  bool ThrowExceptionsSetting() const;

  LogFactoryReference logFactory_;
  ConfigVariablesDictionary variables_;
  std::atomic<const Platform::CultureInfo*> defaultCulture_{nullptr};
  std::atomic<bool> missingServiceTypes_{false};

  mutable std::mutex targetsMutex_;
  Platform::OrderedMap<std::string, std::shared_ptr<Targets::Target>, Platform::OrdinalIgnoreCaseHash,
                       Platform::OrdinalIgnoreCaseEqual>
      targets_;

  mutable std::mutex rulesMutex_;
  std::vector<std::shared_ptr<LoggingRule>> rules_;

  mutable std::mutex itemsMutex_;
  std::vector<std::shared_ptr<Platform::Object>> items_;

  mutable std::mutex poolMutex_;
  std::shared_ptr<Platform::IThreadPool> pool_;
};

}  // namespace Inkwell::Config
