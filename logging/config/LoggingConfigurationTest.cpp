/*
 * Tests for LoggingConfiguration: case-insensitive target registration and aliases, refusal of
 * missing arguments, rule registration, the order of initialising and closing, retrying targets
 * that wait for a service, unused-target warnings, flushing, text forms, and how the configuration
 * relates to the LogFactory it was made for. Most checks read what the configuration logs through
 * InternalLogCapture, or read the counters and flags of ProbeTarget instances that the tests keep
 * pointers to. The flush tests share a fixture holding a ManualThreadPool, so queued flush work
 * runs only when a test calls RunAll.
 */
#include "logging/config/LoggingConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationCulture.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/ManualThreadPool.h"
#include "testing/ProbeTarget.h"
#include "testing/ScratchFolder.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Config::LoggingRule;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// The tests compare the returned pointer with what the configuration hands back, so each call
// makes a distinct target even for equal names.
std::shared_ptr<ProbeTarget> Probe(const std::string& name) { return std::make_shared<ProbeTarget>(name); }

// The internal-log messages at `level` that start with `prefix`, without the prefix.
std::vector<std::string> Messages(const InternalLogCapture& log, const LogLevel& level, const std::string& prefix) {
  std::vector<std::string> result;
  for (const auto& record : log.Records()) {
    // Level must match exactly and the prefix is cut off, so the record "Initializing
    // ProbeTarget(Name=logfile)" with prefix "Initializing " yields "ProbeTarget(Name=logfile)".
    if (record.level == level && record.message.starts_with(prefix)) result.push_back(record.message.substr(prefix.size()));
  }
  return result;
}

TEST(LoggingConfigurationTest, RegistersTargetsByNameIgnoringCase) {
  LoggingConfiguration configuration;
  // The capture starts at Debug so that the Info registration lines are recorded.
  InternalLogCapture log(LogLevel::Debug);
  auto file = Probe("file");
  configuration.AddTarget(file);
  EXPECT_EQ(configuration.FindTargetByName("File"), file);
  EXPECT_EQ(configuration.FindTargetByName("other"), nullptr);
  EXPECT_THAT(log.Lines(), Contains("Info Registered target ProbeTarget(Name=file)"));

  // The same target again writes nothing; under its own name another target does not displace the
  // first, while an explicit name replaces it.
  log.Clear();
  configuration.AddTarget(file);
  configuration.AddTarget("FILE", file);
  // Empty ElementsAre means the re-add and the "FILE" alias of the same target logged no Info line
  // starting with "Registered".
  EXPECT_THAT(Messages(log, LogLevel::Info, "Registered"), ElementsAre());
  auto replacement = Probe("FILE");
  // The replacement's own name "FILE" equals "file" ignoring case, yet the earlier target keeps
  // the slot.
  configuration.AddTarget(replacement);
  EXPECT_EQ(configuration.FindTargetByName("file"), file);
  configuration.AddTarget("file", replacement);
  EXPECT_EQ(configuration.FindTargetByName("file"), replacement);

  // An alias keeps the target's own name and registers it under the alias too.
  configuration.AddTarget("second", file);
  EXPECT_EQ(configuration.FindTargetByName("SECOND"), file);
  EXPECT_THAT(log.Lines(), Contains("Info Registered target ProbeTarget(Name=file) (Extra alias=second)"));
  // Two entries in this order: the replacement now holds "file", while the first target stays
  // reachable only through its alias "second".
  EXPECT_EQ(configuration.ConfiguredNamedTargets(), (std::vector<std::shared_ptr<Inkwell::Targets::Target>>{
                                                         replacement, file}));
}

TEST(LoggingConfigurationTest, RefusesMissingArguments) {
  LoggingConfiguration configuration;
  // Only Platform::ArgumentException is turned into "param: message"; any other exception leaves
  // the lambda and fails the test, and no exception gives "no error".
  const auto paramName = [](auto&& call) {
    try {
      call();
    } catch (const Platform::ArgumentException& error) {
      return error.ParamName() + ": " + error.Message();
    }
    return std::string("no error");
  };
  // Only the parameter-name prefix is compared, so the message text after "target:" may vary.
  EXPECT_EQ(paramName([&] { configuration.AddTarget(nullptr); }).substr(0, 7), "target:");
  EXPECT_THAT(paramName([&] { configuration.AddTarget(Probe("")); }),
              testing::StartsWith("target: target.Name cannot be empty"));
  EXPECT_THAT(paramName([&] { configuration.AddTarget("", Probe("x")); }),
              testing::StartsWith("name: Target name cannot be empty"));
  // A std::nullopt name is refused under "name" just as an empty one is.
  EXPECT_EQ(paramName([&] { configuration.AddTarget(std::nullopt, Probe("x")); }).substr(0, 5), "name:");
  EXPECT_EQ(paramName([&] { configuration.AddTarget("x", nullptr); }).substr(0, 7), "target:");
  EXPECT_EQ(paramName([&] { configuration.FindTargetByName(std::nullopt); }).substr(0, 5), "name:");
  EXPECT_EQ(paramName([&] { configuration.AddRule(LogLevel::Info, LogLevel::Fatal, nullptr); }).substr(0, 7), "target:");
  // None of the refused calls left a named target behind.
  EXPECT_TRUE(configuration.ConfiguredNamedTargets().empty());
}

TEST(LoggingConfigurationTest, RulesWithUnnamedTargetsRegisterTheFirstOnly) {
  LoggingConfiguration configuration;
  auto first = Probe("");
  auto second = Probe("");
  // The extra arguments give the logger pattern "*" and mark the rule final.
  configuration.AddRule(LogLevel::Info, LogLevel::Fatal, first, "*", true);
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, second);
  // Lookup by the empty name finds the first unnamed target; the second one did not replace it.
  EXPECT_EQ(configuration.FindTargetByName(""), first);
  const auto rules = configuration.LoggingRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_TRUE(rules[0]->Final());
  EXPECT_FALSE(rules[1]->Final());
  // The second target stays reachable only through its own rule's target list.
  EXPECT_EQ(rules[1]->GetTargetsThreadSafe()->at(0), second);
}

TEST(LoggingConfigurationTest, InitializesInnerItemsFirstAndClosesInReverse) {
  LoggingConfiguration configuration;
  auto target = Probe("logfile");
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, target);
  // The capture starts after AddRule, so only the Trace lines of the two passes and of closing are
  // recorded.
  InternalLogCapture log(LogLevel::Trace);
  configuration.InitializeAll();
  configuration.InitializeAll();  // a second pass leaves initialised items as they are
  EXPECT_EQ(target->InitializeCount(), 1);
  EXPECT_TRUE(target->IsInitialized());

  std::vector<std::string> initialized = Messages(log, LogLevel::Trace, "Initializing ");
  // Keeping the first half assumes both passes log the same number of lines, e.g. six messages
  // become the first three.
  initialized.resize(initialized.size() / 2);  // the first pass
  configuration.Close();
  configuration.Close();
  EXPECT_EQ(target->CloseCount(), 1);
  std::vector<std::string> closed = Messages(log, LogLevel::Trace, "Closing ");
  closed.resize(closed.size() / 2);
  ASSERT_GE(initialized.size(), 3u);  // renderers, the layout, the target
  EXPECT_EQ(initialized.back(), "ProbeTarget(Name=logfile)");
  // The first item initialised is a layout renderer, so inner items come before the layout and the
  // target that use them.
  EXPECT_EQ(initialized.front().find("Layout Renderer:"), 0u) << initialized.front();
  std::reverse(closed.begin(), closed.end());
  // Reversing the closing order must reproduce the initialising order exactly.
  EXPECT_EQ(closed, initialized);
  EXPECT_THAT(log.Lines(), Contains("Debug Finished closing logging configuration."));
}

TEST(LoggingConfigurationTest, FailingItemDoesNotStopInitialization) {
  LoggingConfiguration configuration;
  auto failing = Probe("failing");
  failing->SetFailInitialize(true);
  auto healthy = Probe("healthy");
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, healthy);
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, failing);
  configuration.InitializeAll();
  EXPECT_TRUE(healthy->IsInitialized());
  // The initialising failure is kept on the target instead of leaving InitializeAll, and the
  // healthy target is still initialised.
  EXPECT_NE(failing->InitializeException(), nullptr);
}

// A target that cannot initialise until the JSON converter service is available.
class WaitingTarget final : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;
  // Atomic flag that gates InitializeTarget; the test sets it between the failed and the retried
  // attempt.
  std::atomic<bool> serviceReady{false};

 protected:
  void InitializeTarget() override {
    if (!serviceReady.load()) {
      // The exception names the IJsonConverter service type, which CheckForMissingServiceTypes
      // matches against the service it is given.
      throw Inkwell::Config::InkwellDependencyResolveException(
          "not registered", Inkwell::Config::ServiceType::Of<Inkwell::IJsonConverter>());
    }
    // Delegates only on success, so the probe counters count only the attempt that got through.
    ProbeTarget::InitializeTarget();
  }
};

TEST(LoggingConfigurationTest, RetriesTargetsWaitingForTheRegisteredService) {
  using Inkwell::Config::ServiceType;
  LoggingConfiguration configuration;
  auto waiting = std::make_shared<WaitingTarget>("waiting");
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, waiting);
  configuration.InitializeAll();
  ASSERT_NE(waiting->InitializeException(), nullptr);

  waiting->serviceReady = true;
  // Announcing a service of another type does not retry this target.
  configuration.CheckForMissingServiceTypes(ServiceType::Of<Inkwell::IValueFormatter>());
  EXPECT_NE(waiting->InitializeException(), nullptr);  // another service: still waiting
  configuration.CheckForMissingServiceTypes(ServiceType::Of<Inkwell::IJsonConverter>());
  EXPECT_EQ(waiting->InitializeException(), nullptr);
  // One count: the failed attempt threw before reaching ProbeTarget::InitializeTarget.
  EXPECT_EQ(waiting->InitializeCount(), 1);
}

TEST(LoggingConfigurationTest, WarnsOfUnusedTargetsOnFirstInitialization) {
  LoggingConfiguration configuration;
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, Probe("used"));
  configuration.AddTarget(Probe("spare"));
  InternalLogCapture log(LogLevel::Debug);
  configuration.InitializeAll();
  EXPECT_THAT(Messages(log, LogLevel::Warn, "Unused target detected."),
              ElementsAre(" Add a rule for this target to the configuration. TargetName: spare"));
  // The totals are 1 rule, 2 targets and 1 unused target: "spare" has no rule.
  EXPECT_THAT(log.Lines(), Contains("Debug Unused target checking is completed. Total Rule Count: 1, Total Target "
                                    "Count: 2, Unused Target Count: 1"));
}

TEST(LoggingConfigurationTest, TargetsInsideUsedWrappersAndGroupsAreUsed) {
  // Wrapper and group elements of a file, nested: every target inside one that a rule writes to is
  // used, at any depth; a group that no rule writes to, and everything inside it, is not.
  ScratchFolder folder;
  // Builds a File target element whose file sits in the scratch folder.
  const auto fileTarget = [&folder](const std::string& name) {
    return "<target type='File' name='" + name + "' fileName='" + folder.File(name + ".log") + "'/>";
  };
  // "async" wraps "inner"; "split" holds "buffering" (wrapping "deep") and "member"; "idle" holds
  // "idleWrapper" (wrapping "idleInner"); the only rule writes to "async" and "split".
  const std::string xml =
      "<inkwell><targets>"
      "<target type='AsyncWrapper' name='async'>" + fileTarget("inner") + "</target>"
      "<target type='SplitGroup' name='split'><target type='BufferingWrapper' name='buffering'>" +
      fileTarget("deep") + "</target>" + fileTarget("member") + "</target>"
      "<target type='FallbackGroup' name='idle'><target type='RetryingWrapper' name='idleWrapper'>" +
      fileTarget("idleInner") + "</target></target>"
      "</targets><rules><logger name='*' minlevel='Info' writeTo='async,split'/></rules></inkwell>";
  InternalLogCapture log(LogLevel::Debug);
  Inkwell::Config::XmlLoggingConfiguration configuration(xml, std::nullopt);
  configuration.InitializeAll();
  // Only the three items of the "idle" chain are reported, in any order.
  EXPECT_THAT(Messages(log, LogLevel::Warn, "Unused target detected."),
              testing::UnorderedElementsAre(" Add a rule for this target to the configuration. TargetName: idle",
                                            " Add a rule for this target to the configuration. TargetName: idleWrapper",
                                            " Add a rule for this target to the configuration. TargetName: idleInner"));
  // Closing the configuration closes the file targets it initialised.
  configuration.Close();
}

TEST(LoggingConfigurationTest, SeamsReadTheConfiguration) {
  LoggingConfiguration configuration;
  // On a fresh configuration both free functions return null.
  EXPECT_EQ(Inkwell::Config::DefaultCultureInfo(&configuration), nullptr);
  EXPECT_EQ(Inkwell::Config::ConfigurationLogFactory(&configuration), nullptr);
  configuration.SetDefaultCultureInfo(&Platform::CultureInfo::InvariantCulture());
  EXPECT_EQ(Inkwell::Config::DefaultCultureInfo(&configuration), &Platform::CultureInfo::InvariantCulture());
  // A null configuration yields a null culture.
  EXPECT_EQ(Inkwell::Config::DefaultCultureInfo(nullptr), nullptr);
}

// ---- Flushing ----

struct FlushOutcome {
  int calls = 0;
  // The error passed on the most recent call, so a test sees what the last completion reported.
  std::exception_ptr error;
};

Inkwell::AsyncContinuation Recording(const std::shared_ptr<FlushOutcome>& outcome) {
  // The lambda holds the shared outcome, so it stays valid however late the continuation runs.
  return [outcome](const std::exception_ptr& error) {
    ++outcome->calls;
    outcome->error = error;
  };
}

class LoggingConfigurationFlushTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualThreadPool> pool_ = std::make_shared<ManualThreadPool>();
  // Declared after pool_, so the pool already exists when this member is constructed from it.
  ScopedThreadPool installed_{pool_};
  LoggingConfiguration configuration_;
  std::shared_ptr<FlushOutcome> outcome_ = std::make_shared<FlushOutcome>();
};

TEST_F(LoggingConfigurationFlushTest, NoRulesCompletesAtOnce) {
  // With no rules the result is empty (no timeout handler), and the continuation ran at once
  // without error and with nothing queued.
  EXPECT_FALSE(configuration_.FlushAllTargets(Recording(outcome_)));
  EXPECT_EQ(outcome_->calls, 1);
  EXPECT_EQ(outcome_->error, nullptr);
  EXPECT_EQ(pool_->Pending(), 0u);
}

TEST_F(LoggingConfigurationFlushTest, FlushesChildRuleTargetsOnceEach) {
  auto top = Probe("top");
  auto nested = Probe("nested");
  configuration_.AddRule(LogLevel::Debug, LogLevel::Fatal, top);
  // The same target in two rules.
  configuration_.AddRule(LogLevel::Info, LogLevel::Fatal, top);
  auto child = std::make_shared<LoggingRule>("*", LogLevel::Debug, LogLevel::Fatal, nested);
  // A child rule under the first rule brings in a second target.
  configuration_.LoggingRules()[0]->ChildRules().Add(child);
  configuration_.InitializeAll();

  InternalLogCapture log(LogLevel::Trace);
  configuration_.FlushAllTargets(Recording(outcome_));
  // Two targets: the duplicate across rules counts once and the child rule's target counts too.
  EXPECT_THAT(log.Lines(), Contains("Trace Flushing all 2 targets..."));
  // One queued task per distinct target, so each is flushed exactly once.
  EXPECT_EQ(pool_->RunAll(), 2u);
  EXPECT_EQ(top->FlushCount(), 1);
  EXPECT_EQ(nested->FlushCount(), 1);
  EXPECT_EQ(outcome_->calls, 1);
  EXPECT_EQ(outcome_->error, nullptr);
  EXPECT_THAT(log.Lines(), Contains("Debug Flush completed"));
}

TEST_F(LoggingConfigurationFlushTest, ContinuationRunsOnceFromTheLastCompletion) {
  std::vector<std::shared_ptr<ProbeTarget>> targets{Probe("a"), Probe("b"), Probe("c")};
  for (const auto& target : targets) {
    target->SetNeverCallBack(true);
    configuration_.AddRule(LogLevel::Debug, LogLevel::Fatal, target);
  }
  targets[1]->SetFailFlush(true);
  // Only "b" calls back, and it reports a failure; "a" and "c" hold their flush until the test
  // completes it.
  targets[1]->SetNeverCallBack(false);
  configuration_.InitializeAll();
  InternalLogCapture log(LogLevel::Debug);
  configuration_.FlushAllTargets(Recording(outcome_));
  pool_->RunAll();
  // After the queued work runs, only "b" has reported, with a Warn line naming it.
  EXPECT_THAT(Messages(log, LogLevel::Warn, "Flush failed for target "), ElementsAre("ProbeTarget(Name=b)"));
  targets[2]->CompletePendingFlushes();
  // "a" is still pending, so the continuation has not run.
  EXPECT_EQ(outcome_->calls, 0);
  targets[0]->CompletePendingFlushes();
  EXPECT_EQ(outcome_->calls, 1);
  // The last completion invokes the continuation with an error carried over from the failure of
  // "b".
  ASSERT_NE(outcome_->error, nullptr);
  EXPECT_THAT(log.Lines(), Contains("Warn Flush completed with errors"));
  targets[0]->CompletePendingFlushes();
  // A repeated completion does not invoke the continuation again.
  EXPECT_EQ(outcome_->calls, 1);
}

TEST_F(LoggingConfigurationFlushTest, TimeoutForgetsPendingTargets) {
  auto hanging = Probe("hanging");
  hanging->SetNeverCallBack(true);
  auto quick = Probe("quick");
  configuration_.AddRule(LogLevel::Debug, LogLevel::Fatal, hanging);
  configuration_.AddRule(LogLevel::Debug, LogLevel::Fatal, quick);
  configuration_.InitializeAll();
  InternalLogCapture log(LogLevel::Debug);
  // The returned callable is the timeout handler; with targets to flush it is non-empty.
  auto onTimeout = configuration_.FlushAllTargets(Recording(outcome_));
  pool_->RunAll();
  ASSERT_TRUE(onTimeout);
  onTimeout();
  // The timeout names only the target still pending; "quick" had completed.
  EXPECT_THAT(Messages(log, LogLevel::Warn, "Flush timeout for target "), ElementsAre("ProbeTarget(Name=hanging)"));
  hanging->CompletePendingFlushes();
  // After the timeout, the late completion of "hanging" does not invoke the continuation.
  EXPECT_EQ(outcome_->calls, 0);
}

// ---- Text forms ----

TEST(LoggingConfigurationTest, ToStringNamesUpToFourTargets) {
  LoggingConfiguration two;
  two.AddRule(LogLevel::Debug, LogLevel::Fatal, Probe("one"));
  two.AddRule(LogLevel::Debug, LogLevel::Fatal, Probe("two"));
  // Two targets are named in rule order, joined by ", ".
  EXPECT_EQ(two.ToString(), "TargetNames=one, two, ConfigItems=0");

  LoggingConfiguration five;
  for (const char* name : {"a", "b", "c", "d", "e"}) five.AddRule(LogLevel::Debug, LogLevel::Fatal, Probe(name));
  // Five targets exceed the four that are named, so only the count is shown.
  EXPECT_EQ(five.ToString(), "Targets=5, ConfigItems=0");

  LoggingConfiguration namedOnly;
  namedOnly.AddTarget(Probe("spare"));
  // A target registered only by name counts as well, without any rule.
  EXPECT_EQ(namedOnly.ToString(), "TargetNames=spare, ConfigItems=0");
}

TEST(LoggingConfigurationTest, DumpListsTargetsAndRules) {
  LoggingConfiguration configuration;
  configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, Probe("logfile"));
  InternalLogCapture log(LogLevel::Debug);
  configuration.Dump();
  // The empty prefix returns every Debug message in full, in the order logged.
  EXPECT_THAT(Messages(log, LogLevel::Debug, ""),
              ElementsAre("--- Inkwell configuration dump ---", "Targets:", "ProbeTarget(Name=logfile)", "Rules:",
                          "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile ]",
                          "--- End of Inkwell configuration dump ---"));
}

TEST(LoggingConfigurationTest, ReportsAssignmentToAnotherFactory) {
  // Stub exception settings whose only role here is its address, which tells one factory from
  // another.
  class Settings final : public Inkwell::ILogFactoryExceptionSettings {
   public:
    bool ThrowExceptions() const override { return false; }
    std::optional<bool> ThrowConfigExceptions() const override { return std::nullopt; }
  };
  Settings mine;
  Settings other;
  InternalLogCapture log(LogLevel::Info);
  LoggingConfiguration global;
  // A configuration built without a factory; the four assignments below yield exactly two Info
  // messages, in this order.
  global.OnConfigurationAssigned(nullptr);
  global.OnConfigurationAssigned(&other);
  LoggingConfiguration local(&mine);
  // The seam returns the factory settings passed to the constructor.
  EXPECT_EQ(Inkwell::Config::ConfigurationLogFactory(&local).get(), &mine);
  local.OnConfigurationAssigned(&mine);
  local.OnConfigurationAssigned(&other);
  EXPECT_THAT(Messages(log, LogLevel::Info, "Configuration assigned to "),
              ElementsAre("local LogFactory, but constructed using global LogFactory",
                          "LogFactory, but constructed using other LogFactory"));
}

TEST(LoggingConfigurationTest, OutlivesTheFactoryItWasMadeFor) {
  auto factory = std::make_shared<Inkwell::LogFactory>();
  factory->SetThrowExceptions(true);
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
  auto target = Probe("file");
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target);
  // The factory holds the configuration by shared_ptr, while the configuration was constructed
  // from the factory's raw pointer.
  factory->SetConfiguration(configuration);
  EXPECT_EQ(Inkwell::Config::ConfigurationLogFactory(configuration.get()), factory);
  // Both the configuration and the target it initialised report the same live factory.
  EXPECT_EQ(target->LogFactory(), factory);
  EXPECT_EQ(configuration->OwningLogFactoryIfAlive(), factory);

  const std::weak_ptr<Inkwell::LogFactory> gone = factory;
  factory.reset();  // closes the configuration, which lives on
  ASSERT_TRUE(gone.expired());
  EXPECT_EQ(Inkwell::Config::ConfigurationLogFactory(configuration.get()), nullptr);
  EXPECT_EQ(configuration->LogFactory(), nullptr);
  // Once the factory is destroyed, all three accessors return null instead of touching it.
  EXPECT_EQ(configuration->OwningLogFactoryIfAlive(), nullptr);
  // Its items follow the global factory's settings now.
  target->Initialize(configuration.get());
  EXPECT_EQ(target->LogFactory(), nullptr);
  configuration->InitializeAll();
  configuration->Close();

  // Handed to a live factory, it reports one other than the one it was made for.
  auto other = std::make_shared<Inkwell::LogFactory>();
  InternalLogCapture log(LogLevel::Info);
  // Assigning to a factory that is alive but not the one it was made for logs one Info message.
  configuration->OnConfigurationAssigned(other.get());
  EXPECT_THAT(Messages(log, LogLevel::Info, "Configuration assigned to "),
              ElementsAre("LogFactory, but constructed using other LogFactory"));
  // The second factory is disposed explicitly before the test ends.
  other->Dispose();
}

TEST(LoggingConfigurationTest, AnXmlConfigurationRefusesToReloadForADestroyedFactory) {
  ScratchFolder folder;
  const std::string path = folder.File("Inkwell.config");
  {
    std::ofstream file(path);
    // The stream is closed at the end of this block, so the text is written before the file is
    // loaded.
    file << "<inkwell globalThreshold='Info'/>";
  }
  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto configuration = std::make_shared<Inkwell::Config::XmlLoggingConfiguration>(factory.get());
  configuration->LoadFromXmlFile(path);
  // The globalThreshold attribute is applied to the factory the configuration was made for.
  EXPECT_EQ(factory->GlobalThreshold(), LogLevel::Info);
  // While the factory lives, reloading produces a new configuration.
  ASSERT_NE(configuration->ReloadConfiguration(), nullptr);

  factory->SetConfiguration(configuration);
  InternalLogCapture log(LogLevel::Warn);
  factory.reset();
  // Closed while its factory went away: nothing to report.
  EXPECT_THAT(log.Lines(), Not(Contains(testing::HasSubstr("AutoReload Config File Monitor failed")))) << log.Text();
  // With the factory gone, reloading throws ObjectDisposedException, as does asking for the owning
  // factory.
  EXPECT_THROW(configuration->ReloadConfiguration(), Platform::ObjectDisposedException);
  EXPECT_THROW(configuration->OwningLogFactory(), Platform::ObjectDisposedException);
  configuration->OnConfigurationAssigned(nullptr);
  // Assigning to a null factory is accepted, and LogFactory stays null.
  EXPECT_EQ(configuration->LogFactory(), nullptr);
}

}  // namespace
}  // namespace TestSupport
