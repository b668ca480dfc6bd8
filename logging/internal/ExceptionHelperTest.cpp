/*
 * Drives ExceptionHelper with FactorySettings objects the test fills in, installed either as the
 * global factory through the global accessor or as an Item's own factory. A captured internal log
 * lets each case check both the answer and the exact line written, and calling MustBeRethrown
 * twice checks that the mark in Data() holds back the second line. The last test runs HandleCaught
 * inside a real catch block to see which exceptions reach the report and which escape.
 */
#include "logging/internal/ExceptionHelper.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "platform/Exception.h"
#include "platform/ExceptionData.h"
#include "testing/InternalLogCapture.h"

namespace {

using Inkwell::ILogFactoryExceptionSettings;
using Inkwell::LogLevel;
using Inkwell::Internal::ExceptionHelper;

// Both answers are plain public fields so a table row can set them; an empty throwConfigExceptions
// means no setting, letting MustBeRethrown move on to the global factory or to throwAll.
class FactorySettings final : public ILogFactoryExceptionSettings {
 public:
  bool ThrowExceptions() const override { return throwExceptions; }
  std::optional<bool> ThrowConfigExceptions() const override { return throwConfigExceptions; }
  bool throwExceptions = false;
  std::optional<bool> throwConfigExceptions;
};

// The global factory as the log manager will plug it in.
FactorySettings globalFactory;
// Always returns the one static object, so ExceptionHelper reads whatever ScopedGlobalFactory
// copied in last.
const ILogFactoryExceptionSettings* GlobalFactory() { return &globalFactory; }

class ScopedGlobalFactory {
 public:
  // Installs the accessor first, keeping the one it replaced, then copies the row's settings into
  // the static object; the destructor restores only the earlier accessor, leaving the static
  // settings as last copied.
  explicit ScopedGlobalFactory(FactorySettings settings)
      : previous_(Inkwell::SetGlobalLogFactoryAccessor(&GlobalFactory)) {
    globalFactory = settings;
  }
  ~ScopedGlobalFactory() { Inkwell::SetGlobalLogFactoryAccessor(previous_); }

 private:
  Inkwell::GlobalLogFactoryAccessor previous_;
};

// Because the context is also a Platform::Object, the expected lines read "Item[item]" (its
// ToString) rather than its Name() "item".
class Item final : public Platform::Object, public Inkwell::IInternalLoggerContext {
 public:
  explicit Item(const ILogFactoryExceptionSettings* factory) : factory_(factory) {}
  std::string Name() const override { return "item"; }
  std::shared_ptr<const ILogFactoryExceptionSettings> LogFactory() const override {
    // The aliasing constructor with an empty owner gives a pointer to factory_ that never deletes
    // it; with a null factory_ it compares equal to nullptr, which is what MustBeRethrown checks.
    return {std::shared_ptr<void>(), factory_};  // the test's own settings, not owned
  }
  std::string ToString() const override { return "Item[item]"; }

 private:
  const ILogFactoryExceptionSettings* factory_;
};

FactorySettings Settings(bool throwAll, std::optional<bool> throwConfig = std::nullopt) {
  FactorySettings settings;
  settings.throwExceptions = throwAll;
  settings.throwConfigExceptions = throwConfig;
  return settings;
}

// Rows hold these makers rather than shared exceptions, so each row gets a fresh exception; one
// carried over would already carry the mark from an earlier row and log nothing.
std::exception_ptr Plain() { return std::make_exception_ptr(Platform::InvalidOperationException("plain")); }
std::exception_ptr Config() { return std::make_exception_ptr(Inkwell::InkwellConfigurationException("config")); }

TEST(ExceptionHelper, OnlyOutOfMemoryMustBeRethrownImmediately) {
  EXPECT_FALSE(ExceptionHelper::MustBeRethrownImmediately(nullptr));
  EXPECT_TRUE(ExceptionHelper::MustBeRethrownImmediately(std::make_exception_ptr(std::bad_alloc())));
  EXPECT_TRUE(ExceptionHelper::MustBeRethrownImmediately(std::make_exception_ptr(std::bad_array_new_length())));
  EXPECT_TRUE(ExceptionHelper::MustBeRethrownImmediately(std::make_exception_ptr(Platform::OutOfMemoryException())));
  EXPECT_FALSE(ExceptionHelper::MustBeRethrownImmediately(Plain()));
  EXPECT_FALSE(ExceptionHelper::MustBeRethrownImmediately(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(ExceptionHelper, MustBeRethrownFollowsTheFactorySettingsAndWritesOnce) {
  struct Row {
    const char* name;
    std::exception_ptr (*exception)();
    bool withContext;
    std::optional<FactorySettings> contextFactory;  // none: the context has no factory
    std::optional<FactorySettings> global;          // none: no global factory plugged in
    const char* member;
    bool expected;
    const char* line;  // the internal log line, "" for none
  };
  // Example: "config: context's false beats global throw-all" gives throwAll true from the global
  // factory, but the context's ThrowConfigExceptions false is taken first, so the answer is false
  // and the line is at Warn.
  const Row rows[] = {
      {"no context", Plain, false, {}, {}, "", false, "Warn Error has been raised."},
      {"global throws", Plain, false, {}, Settings(true), "", true, "Error Error has been raised."},
      {"context with member", Plain, true, {}, {}, "Write", false, "Warn Item[item]: Exception in Write"},
      {"context factory throws", Plain, true, Settings(true), Settings(false), "", true,
       "Error Item[item]: Error has been raised."},
      {"context factory silent, global throws", Plain, true, Settings(false), Settings(true), "", true,
       "Error Item[item]: Error has been raised."},
      {"plain ignores ThrowConfigExceptions", Plain, true, Settings(false, true), {}, "", false,
       "Warn Item[item]: Error has been raised."},
      {"config: context's setting", Config, true, Settings(false, true), {}, "", true,
       "Error Item[item]: Error has been raised."},
      {"config: context's false beats global throw-all", Config, true, Settings(false, false), Settings(true), "",
       false, "Warn Item[item]: Error has been raised."},
      {"config: global's setting", Config, true, Settings(false), Settings(false, true), "", true,
       "Error Item[item]: Error has been raised."},
      {"config: falls back to throw-all", Config, false, {}, Settings(true), "", true, "Error Error has been raised."},
      {"config: nothing set", Config, false, {}, {}, "", false, "Warn Error has been raised."},
      {"bad_alloc", [] { return std::make_exception_ptr(std::bad_alloc()); }, true, {}, {}, "", true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestSupport::InternalLogCapture log(LogLevel::Trace);
    // The global factory is installed only for rows that have one and is removed when the
    // iteration ends; other rows keep whatever accessor was already in place.
    std::optional<ScopedGlobalFactory> global;
    if (row.global) global.emplace(*row.global);
    // The Item keeps only a raw pointer, so the settings it points at live in this local, which is
    // declared before the item and outlives it.
    const std::optional<FactorySettings> contextFactory = row.contextFactory;
    const Item item(contextFactory ? &*contextFactory : nullptr);
    const std::exception_ptr error = row.exception();

    // The first call writes the line and the second, identical one must give the same answer while
    // finding the mark already set.
    EXPECT_EQ(ExceptionHelper::MustBeRethrown(error, row.withContext ? &item : nullptr, row.member), row.expected);
    EXPECT_EQ(ExceptionHelper::MustBeRethrown(error, row.withContext ? &item : nullptr, row.member), row.expected);
    const auto records = log.Records();
    // An empty expected line means nothing at all may be written, which holds for the bad_alloc
    // row because fatal kinds return before logging.
    if (*row.line == '\0') {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);  // the second call finds the mark
      EXPECT_EQ(std::string(records[0].level.Name()) + " " + records[0].message, row.line);
      // The logged record carries the very exception_ptr that was passed in.
      EXPECT_EQ(records[0].exception, error);
    }
  }
}

TEST(ExceptionHelper, TheMarkLivesInTheExceptionsData) {
  const std::exception_ptr error = Plain();
  EXPECT_FALSE(ExceptionHelper::IsLoggedToInternalLogger(error));
  ExceptionHelper::MarkAsLoggedToInternalLogger(error);
  EXPECT_TRUE(ExceptionHelper::IsLoggedToInternalLogger(error));
  EXPECT_EQ(Platform::AsPlatformException(error)->Data().TryGetValue(Platform::Value("Inkwell.ExceptionLoggedToInternalLogger")),
            Platform::Value(true));

  // A mark that is not the boolean true does not count; exceptions without Data() are never marked.
  const std::exception_ptr other = Plain();
  // A key holding the string "true" instead of the boolean fails the TryGet<bool> check in
  // IsLoggedToInternalLogger.
  Platform::AsPlatformException(other)->Data().Set(Platform::Value("Inkwell.ExceptionLoggedToInternalLogger"),
                                                   Platform::Value("true"));
  EXPECT_FALSE(ExceptionHelper::IsLoggedToInternalLogger(other));
  const std::exception_ptr foreign = std::make_exception_ptr(std::runtime_error("x"));
  // std::runtime_error is not a platform exception, so there is no Data() to write the mark into.
  ExceptionHelper::MarkAsLoggedToInternalLogger(foreign);
  EXPECT_FALSE(ExceptionHelper::IsLoggedToInternalLogger(foreign));
  EXPECT_FALSE(ExceptionHelper::IsLoggedToInternalLogger(nullptr));

  // Already marked: nothing is written, the answer stands.
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  EXPECT_FALSE(ExceptionHelper::MustBeRethrown(error));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ExceptionHelper, HandleCaughtReportsAndRethrowsOnlyWhatThePolicySays) {
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  const FactorySettings throwing = Settings(true);
  const Item quiet(nullptr);
  const Item loud(&throwing);
  // The failure is taken by value with a deduced type, so throw rethrows the concrete type and the
  // catch sees a platform exception or std::bad_alloc as such.
  auto run = [](const Item& item, auto failure, std::vector<std::string>& reports) {
    try {
      throw failure;
    } catch (...) {
      ExceptionHelper::HandleCaught(&item, [&](const std::exception_ptr& error) {
        reports.push_back(Platform::ExceptionMessage(error));
        Inkwell::InternalLogger::Error(error, "{0}: failed", item);
      });
    }
  };

  std::vector<std::string> reports;
  EXPECT_NO_THROW(run(quiet, Platform::InvalidOperationException("swallowed"), reports));
  // The loud item's factory has ThrowExceptions true, so HandleCaught reports first and then
  // rethrows.
  EXPECT_THROW(run(loud, Platform::InvalidOperationException("thrown on"), reports), Platform::InvalidOperationException);
  // bad_alloc is rethrown before the report runs, so reports keeps only two entries and no log
  // line is written for it.
  EXPECT_THROW(run(quiet, std::bad_alloc(), reports), std::bad_alloc);
  EXPECT_EQ(reports, (std::vector<std::string>{"swallowed", "thrown on"}));
  // The report marked each exception, so the policy wrote nothing more.
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("Error Item[item]: failed Exception: ")) << line;
}

}  // namespace
