/*
 * Stress-tests the shared log factory's repository under concurrent use. Four reader threads keep
 * fetching the default value formatter and the repository's registered one, and they connect and
 * drop a TypeRegistered handler on each pass. Meanwhile the main thread registers two candidate
 * formatters in turn, 500 times, then puts the original back. The test passes when no reader ever
 * saw a formatter other than the original or a candidate, and the default is the original again at
 * the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "logging/IValueFormatter.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/LogManager.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/message_templates/ValueFormatter.h"

namespace {

using Inkwell::IValueFormatter;
using Inkwell::Config::ServiceRepository;
using Inkwell::Config::ServiceRepositoryExtensions;
using Inkwell::Config::ServiceRepositoryUpdateEventArgs;

// Readers of the shared factory's repository and of the default value formatter while another thread
// replaces the formatter and subscribers come and go.
TEST(ServiceRepositoryConcurrency, ReadersSeeARegisteredFormatterWhileItIsReplaced) {
  const auto library = Inkwell::LogManager::LogFactory()->ServiceRepository();
  const std::shared_ptr<IValueFormatter> original = Inkwell::DefaultValueFormatter();
  std::vector<std::shared_ptr<IValueFormatter>> candidates;
  for (int i = 0; i < 2; ++i) {
    candidates.push_back(std::make_shared<Inkwell::MessageTemplates::ValueFormatter>(
        std::weak_ptr<const Inkwell::IValueFormatterServiceProvider>(), false));
  }
  // Any read must return the original or one of the two candidates. An empty or unexpected pointer
  // fails this check and is counted as unknown.
  const auto known = [&](const std::shared_ptr<IValueFormatter>& formatter) {
    return formatter == original || formatter == candidates[0] || formatter == candidates[1];
  };

  std::atomic<bool> stop{false};
  std::atomic<int> unknown{0};
  std::atomic<int> notices{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (!known(Inkwell::DefaultValueFormatter())) ++unknown;
        if (!known(library->TryGetService<IValueFormatter>())) ++unknown;
        // The connection is dropped at the end of each pass, so handlers come and go while
        // registrations are raising the event. The notices are counted but never checked.
        Platform::ScopedEventConnection connection = library->TypeRegistered().Add(
            [&](ServiceRepository*, const ServiceRepositoryUpdateEventArgs&) { ++notices; });
      }
    });
  }
  // i % 2 alternates the two candidates: even passes register candidates[0] and odd passes
  // candidates[1].
  for (int i = 0; i < 500; ++i) ServiceRepositoryExtensions::RegisterValueFormatter(*library, candidates[i % 2]);
  stop = true;
  for (std::thread& reader : readers) reader.join();
  // Restoring the original after the readers have joined leaves the shared factory as other tests
  // expect; the last expectation checks this.
  ServiceRepositoryExtensions::RegisterValueFormatter(*library, original);

  EXPECT_EQ(unknown.load(), 0);
  EXPECT_EQ(Inkwell::DefaultValueFormatter(), original);
}

}  // namespace
