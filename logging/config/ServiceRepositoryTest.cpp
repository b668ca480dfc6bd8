/*
 * Tests the library's service repository and its typed operations. They cover what Create
 * registers, and how the self entry avoids owning the repository. They also check when
 * TypeRegistered fires and how missing, wrongly boxed and null services fail. Further tests check
 * how provider failures become resolve errors of the requested type and how ResolveService
 * consults and stores an outside provider. The last ones cover the three message-template modes
 * and how the shared factory's repository backs the global lookups and default formatters. Tests
 * that change the shared factory put back what they changed.
 */
#include "logging/config/ServiceRepository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/LogManager.h"
#include "logging/LogLevel.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/Exception.h"
#include "platform/Value.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "logging/layouts/DefaultJsonSerializer.h"
#include "testing/LogFormattingDoubles.h"

namespace TestSupport {

// A service the repository has no default for.
class IUnregisteredService {
 public:
  virtual ~IUnregisteredService() = default;
};
class UnregisteredService final : public IUnregisteredService {};

}  // namespace TestSupport

namespace {

using Inkwell::IJsonConverter;
using Inkwell::ILogMessageFormatter;
using Inkwell::IValueFormatter;
using Inkwell::Config::InkwellDependencyResolveException;
using Inkwell::Config::IServiceProvider;
using Inkwell::Config::ServiceInstance;
using Inkwell::Config::ServiceRepository;
using Inkwell::Config::ServiceRepositoryExtensions;
using Inkwell::Config::ServiceRepositoryInternal;
using Inkwell::Config::ServiceRepositoryUpdateEventArgs;
using Inkwell::Config::ServiceType;
using TestSupport::ExpectedError;
using TestSupport::Raises;

// The full kind name the expected-error helper compares for resolve errors.
constexpr const char* kResolveError = "Inkwell.Config.InkwellDependencyResolveException";

// The full message for a missing type is the exception's prefix naming the type, followed by
// GetService's fixed text.
std::string NotRegistered(const std::string& typeName) {
  return "Cannot resolve the type: '" + typeName + "'. Type not registered in Service Provider";
}

// An outside provider: answers with a fixed instance, or runs a failing action, and counts calls.
class StubProvider final : public IServiceProvider {
 public:
  // fail runs before the answer is returned, so a throwing action stands in for a failing
  // provider. calls and lastType show whether the provider was asked and for which type.
  ServiceInstance GetService(const ServiceType& serviceType) override {
    ++calls;
    lastType = serviceType.Name();
    if (fail) fail();
    return answer;
  }
  ServiceInstance answer;
  std::function<void()> fail;
  int calls = 0;
  std::string lastType;
};

// Formats 42 with the Serialize capture. With the stub converter registered, the tests expect
// json(42).
std::string Serialized(IValueFormatter& formatter) {
  std::string text;
  formatter.FormatValue(Platform::Value(42), "", Inkwell::MessageTemplates::CaptureType::Serialize, nullptr, text);
  return text;
}

TEST(ServiceRepository, AFreshRepositoryServesItselfWithoutOwningItself) {
  std::shared_ptr<ServiceRepositoryInternal> repository = ServiceRepositoryInternal::Create();
  // The weak pointer watches the repository's lifetime without extending it.
  std::weak_ptr<ServiceRepositoryInternal> watch = repository;

  // Compared through the IServiceProvider base pointer, because the repository has more than one
  // base and the raw addresses can differ.
  EXPECT_EQ(repository->TryGetService<IServiceProvider>().get(), static_cast<IServiceProvider*>(repository.get()));
  EXPECT_EQ(ServiceRepositoryExtensions::GetService<IServiceProvider>(repository.get()).get(),
            static_cast<IServiceProvider*>(repository.get()));

  // Defaults: a template formatter deciding per message, and a value formatter without quoting
  // whose JSON converter is the repository's.
  const auto formatter = repository->TryGetService<const ILogMessageFormatter>();
  ASSERT_NE(dynamic_cast<const Inkwell::MessageTemplates::LogMessageTemplateFormatter*>(formatter.get()), nullptr);
  // The default formatter decides per message, which reads back as no setting.
  EXPECT_EQ(ServiceRepositoryExtensions::ResolveParseMessageTemplates(*repository), std::nullopt);
  const auto values = std::dynamic_pointer_cast<Inkwell::MessageTemplates::ValueFormatter>(
      repository->TryGetService<IValueFormatter>());
  ASSERT_NE(values, nullptr);
  EXPECT_FALSE(values->LegacyStringQuotes());
  // The library's serializer is the default converter; the value formatter keeps the first one
  // it finds, so the replacement below is registered before its first use.
  EXPECT_NE(std::dynamic_pointer_cast<Inkwell::Layouts::DefaultJsonSerializer>(repository->TryGetService<IJsonConverter>()),
            nullptr);
  ServiceRepositoryExtensions::RegisterJsonConverter(*repository, std::make_shared<TestSupport::StubJsonConverter>());
  // The stub's text shows that the value formatter reached the converter through the repository.
  EXPECT_EQ(Serialized(*values), "json(42)");
  EXPECT_EQ(repository->TryGetService<IJsonConverter>(), repository->JsonConverter());

  // The services live on while held (with the converter they found); the repository itself goes
  // with its last owner.
  repository.reset();
  // The repository is freed even though its table lists it and its services refer back to it,
  // because those links are weak.
  EXPECT_TRUE(watch.expired());
  // values still formats with the stub converter it found earlier, after the repository is gone.
  EXPECT_EQ(Serialized(*values), "json(42)");
}

TEST(ServiceRepository, RegisteringRaisesTypeRegisteredOnceAfterTheEntryIsReplaced) {
  auto repository = ServiceRepositoryInternal::Create();
  auto first = std::make_shared<TestSupport::StubJsonConverter>();
  auto second = std::make_shared<TestSupport::StubJsonConverter>();
  // The first registration happens before the handler is connected, so only the second one is
  // recorded.
  ServiceRepositoryExtensions::RegisterJsonConverter(*repository, first);

  std::vector<std::string> raised;
  std::shared_ptr<IJsonConverter> seen;
  Platform::ScopedEventConnection connection = repository->TypeRegistered().Add(
      [&](ServiceRepository* sender, const ServiceRepositoryUpdateEventArgs& args) {
        EXPECT_EQ(sender, repository.get());
        raised.push_back(args.ServiceType().Name());
        seen = sender->TryGetService<IJsonConverter>();  // the handler runs outside the repository's lock
      });
  ServiceRepository& returned = ServiceRepositoryExtensions::RegisterJsonConverter(*repository, second);

  EXPECT_EQ(&returned, repository.get());
  // Exactly one notice is recorded, carrying the full name of the registered type.
  EXPECT_THAT(raised, testing::ElementsAre("Inkwell.IJsonConverter"));
  // The handler already sees the new converter, which shows the event follows the replacement.
  EXPECT_EQ(seen, second);
}

TEST(ServiceRepository, MissingServicesAndAbsentInstancesAreErrors) {
  auto repository = ServiceRepositoryInternal::Create();
  const ServiceType missing = ServiceType::Of<TestSupport::IUnregisteredService>();
  const ServiceType json = ServiceType::Of<IJsonConverter>();

  // TryGetService gives an empty instance for an unknown type, while GetService raises.
  EXPECT_FALSE(repository->TryGetService(missing));
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("TestSupport.IUnregisteredService")}, [&] { repository->GetService(missing); }));
  // Checked directly as well, to confirm the error carries the requested type and not just the
  // right message.
  try {
    repository->GetService(missing);
  } catch (const InkwellDependencyResolveException& error) {
    EXPECT_EQ(error.ServiceType(), missing);
  }
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("TestSupport.IUnregisteredService")},
                     [&] { ServiceRepositoryExtensions::GetService<TestSupport::IUnregisteredService>(repository.get()); }));
  // An instance boxed as another type is not an instance of the requested one.
  repository->RegisterService(missing, ServiceInstance::Of<IValueFormatter>(repository->TryGetService<IValueFormatter>()));
  // The typed TryGetService gives null for an entry boxed as another type.
  EXPECT_EQ(repository->TryGetService<TestSupport::IUnregisteredService>(), nullptr);
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("TestSupport.IUnregisteredService")},
                     [&] { ServiceRepositoryExtensions::GetService<TestSupport::IUnregisteredService>(repository.get()); }));

  // The kind is registered with the library; the message is trimmed.
  Inkwell::Internal::RegisterLibrary();
  const Platform::Value failure(std::make_exception_ptr(InkwellDependencyResolveException("x", json)));
  EXPECT_EQ(failure.GetType()->FullName(), "Inkwell.Config.InkwellDependencyResolveException");
  // A blank message is trimmed away, leaving only the sentence that names the type.
  EXPECT_EQ(InkwellDependencyResolveException("  ", json).Message(), "Cannot resolve the type: 'Inkwell.IJsonConverter'.");

  // Each entry pairs a parameter name with a call that passes a null instance. RegisterService
  // checks its own argument, and each typed helper checks its own.
  const std::vector<std::pair<std::string, std::function<void()>>> nulls = {
      {"instance", [&] { repository->RegisterService(json, nullptr); }},
      {"valueFormatter", [&] { ServiceRepositoryExtensions::RegisterValueFormatter(*repository, nullptr); }},
      {"jsonConverter", [&] { ServiceRepositoryExtensions::RegisterJsonConverter(*repository, nullptr); }},
      {"converter", [&] { ServiceRepositoryExtensions::RegisterPropertyTypeConverter(*repository, nullptr); }},
      {"transformer", [&] { ServiceRepositoryExtensions::RegisterObjectTypeTransformer(*repository, nullptr); }},
  };
  for (const auto& [name, action] : nulls) {
    // Streaming the name labels a failing case with the parameter it was testing.
    EXPECT_TRUE(Raises({"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", name)},
                       action))
        << name;
  }
}

TEST(ServiceRepository, GetServiceTurnsProviderFailuresIntoResolveErrorsOfTheRequestedType) {
  const ServiceType json = ServiceType::Of<IJsonConverter>();
  struct Case {
    std::function<void()> fail;
    ExpectedError expected;
  };
  // The three kinds of failure. A resolve error for the requested type keeps its message. One for
  // another type is nested after a new prefix. Any other error gets the provider-failure wording
  // with its own message.
  const std::vector<Case> cases = {
      {[&] { throw InkwellDependencyResolveException("inner", json); },
       {kResolveError, "Cannot resolve the type: 'Inkwell.IJsonConverter'. inner"}},
      {[] { throw InkwellDependencyResolveException("inner", ServiceType::Of<IValueFormatter>()); },
       {kResolveError,
        "Cannot resolve the type: 'Inkwell.IJsonConverter'. Cannot resolve the type: 'Inkwell.IValueFormatter'. inner"}},
      {[] { throw Platform::IOException("disk full"); },
       {kResolveError, "Cannot resolve the type: 'Inkwell.IJsonConverter'. Service Provider failed with exception - disk full"}},
  };
  for (const Case& c : cases) {
    // A fresh provider for each case keeps one case's call count and action out of the next.
    StubProvider provider;
    provider.fail = c.fail;
    EXPECT_TRUE(Raises(c.expected, [&] { ServiceRepositoryExtensions::GetService<IJsonConverter>(&provider); }))
        << c.expected.message;
  }

  // Out of memory passes unchanged.
  StubProvider starving;
  starving.fail = [] { throw std::bad_alloc(); };
  // bad_alloc reaches the caller as it is, not wrapped in a resolve error.
  EXPECT_THROW(ServiceRepositoryExtensions::GetService<IJsonConverter>(&starving), std::bad_alloc);
}

TEST(ServiceRepository, ResolveServiceAsksTheOutsideProviderOnceAndKeepsItsAnswer) {
  auto repository = ServiceRepositoryInternal::Create();

  // Without an outside provider a missing service is an error.
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("TestSupport.IUnregisteredService")},
                     [&] { ServiceRepositoryExtensions::ResolveService<TestSupport::IUnregisteredService>(*repository, false); }));

  // outside answers every request with the same instance, whatever type is asked for.
  auto outside = std::make_shared<StubProvider>();
  auto converter = std::make_shared<TestSupport::UnregisteredService>();
  outside->answer = ServiceInstance::Of<TestSupport::IUnregisteredService>(converter);
  // Registering under IServiceProvider replaces the repository's self entry, which makes outside
  // the provider that ResolveService falls back to.
  ServiceRepositoryExtensions::RegisterSingleton<IServiceProvider>(*repository, outside);

  // Once the configuration is initialised, only the repository itself is asked.
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("TestSupport.IUnregisteredService")},
                     [&] { ServiceRepositoryExtensions::ResolveService<TestSupport::IUnregisteredService>(*repository, true); }));
  // calls stays 0, because with the flag set only the repository is asked.
  EXPECT_EQ(outside->calls, 0);

  EXPECT_EQ(ServiceRepositoryExtensions::ResolveService<TestSupport::IUnregisteredService>(*repository, false), converter);
  EXPECT_EQ(ServiceRepositoryExtensions::ResolveService<TestSupport::IUnregisteredService>(*repository, false), converter);
  // Two resolves but one call: the first answer was stored in the repository, so the second
  // resolve found it there.
  EXPECT_EQ(outside->calls, 1);
  EXPECT_EQ(outside->lastType, "TestSupport.IUnregisteredService");
  EXPECT_EQ(repository->TryGetService<TestSupport::IUnregisteredService>(), converter);
  // The initialised path now finds the service too, because it is an ordinary repository entry.
  EXPECT_EQ(ServiceRepositoryExtensions::ResolveService<TestSupport::IUnregisteredService>(*repository, true), converter);

  // What the outside provider lacks is its error, named for the requested type.
  EXPECT_TRUE(Raises({kResolveError, NotRegistered("Inkwell.IValueFormatter")}, [&] {
    // The IValueFormatter entry is boxed as another type, so it is skipped. The outside provider's
    // answer is also boxed as IUnregisteredService, so the requested type is reported as not
    // registered.
    repository->RegisterService(ServiceType::Of<IValueFormatter>(),
                                ServiceInstance::Of<TestSupport::IUnregisteredService>(converter));
    ServiceRepositoryExtensions::ResolveService<IValueFormatter>(*repository, false);
  }));
}

TEST(ServiceRepository, MessageTemplateModesRegisterTheirFormatterAndWriteTheirDebugLine) {
  struct Case {
    std::optional<bool> enable;
    std::string line;
    bool isTemplateFormatter;
    std::optional<bool> resolved;
  };
  // Each mode lists its Debug line with the level prefix the capture adds, whether a template
  // formatter ends up registered, and what ResolveParseMessageTemplates reads back.
  const std::vector<Case> cases = {
      {false, "Debug Message Template String Format always enabled", false, false},
      {true, "Debug Message Template Format always enabled", true, true},
      {std::nullopt, "Debug Message Template Auto Format enabled", true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto repository = ServiceRepositoryInternal::Create();
    // Captures internal log lines at Debug and above while log is alive, so each case sees only
    // its own line.
    TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
    // An empty weak factory: the formatter is built without a log factory.
    ServiceRepositoryExtensions::ParseMessageTemplates(*repository, {}, c.enable);

    EXPECT_THAT(log.Lines(), testing::ElementsAre(c.line));
    const auto formatter = repository->TryGetService<const ILogMessageFormatter>();
    EXPECT_EQ(dynamic_cast<const Inkwell::MessageTemplates::LogMessageTemplateFormatter*>(formatter.get()) != nullptr,
              c.isTemplateFormatter);
    if (!c.isTemplateFormatter) {
      // The string mode registers the shared default string formatter rather than a new one.
      EXPECT_EQ(formatter, Inkwell::MessageTemplates::LogMessageStringFormatter::Default());
    }
    EXPECT_EQ(ServiceRepositoryExtensions::ResolveParseMessageTemplates(*repository), c.resolved);
  }
}

TEST(ServiceRepository, TheSharedFactoryRepositoryServesTheDefaultFormattersAndTheGlobalLookups) {
  // The shared factory's repository is the same object the global lookups and a null provider
  // resolve to.
  const std::shared_ptr<ServiceRepository> library = Inkwell::LogManager::LogFactory()->ServiceRepository();
  EXPECT_EQ(Inkwell::Config::GlobalServiceRepository(), library);
  EXPECT_EQ(ServiceRepositoryExtensions::GetServiceProvider(nullptr), library);
  EXPECT_EQ(Inkwell::DefaultMessageFormatter(), library->TryGetService<const ILogMessageFormatter>());
  EXPECT_EQ(Inkwell::DefaultValueFormatter(), library->TryGetService<IValueFormatter>());
  // A null provider means the global repository.
  EXPECT_EQ(ServiceRepositoryExtensions::GetService<IValueFormatter>(nullptr), Inkwell::DefaultValueFormatter());

  // A registration there replaces the default at once; the previous one comes back the same way.
  const std::shared_ptr<IValueFormatter> original = Inkwell::DefaultValueFormatter();
  // A new formatter with no service provider, used only to tell it apart from the default.
  auto replacement = std::make_shared<Inkwell::MessageTemplates::ValueFormatter>(
      std::weak_ptr<const Inkwell::IValueFormatterServiceProvider>(), true);
  ServiceRepositoryExtensions::RegisterValueFormatter(*library, replacement);
  // DefaultValueFormatter follows the registration at once, so it reads the repository rather than
  // a copy taken earlier.
  EXPECT_EQ(Inkwell::DefaultValueFormatter(), replacement);
  ServiceRepositoryExtensions::RegisterValueFormatter(*library, original);
  EXPECT_EQ(Inkwell::DefaultValueFormatter(), original);

  // An installed accessor takes over the global lookups.
  static std::shared_ptr<ServiceRepository> installed;
  installed = ServiceRepositoryInternal::Create();
  // The previous accessor is kept so it can be restored. installed is reset afterwards so the
  // extra repository does not outlive the test.
  const auto previous = Inkwell::Config::SetGlobalServiceRepositoryAccessor([] { return installed; });
  EXPECT_EQ(Inkwell::Config::GlobalServiceRepository(), installed);
  EXPECT_EQ(ServiceRepositoryExtensions::GetServiceProvider(nullptr), installed);
  Inkwell::Config::SetGlobalServiceRepositoryAccessor(previous);
  installed.reset();
  // With the accessor restored, the global lookups return the shared factory's repository again.
  EXPECT_EQ(Inkwell::Config::GlobalServiceRepository(), library);
}

}  // namespace
