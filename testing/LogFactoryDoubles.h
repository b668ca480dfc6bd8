// Doubles and hooks for tests of log factories and the log manager.
//
// FakeConfigurationLoader: a configuration loader that hands out the configuration the test set
// (null: none found) and counts how often it was asked.
//
// ScopedLogManagerReset: puts the shared factory back to its defaults (no configuration, default
// settings; a new factory when it was disposed) when made and again when destroyed, so a test that
// configures the shared factory leaves nothing behind for the next test run in the same process.
//
// ScopedDisposeLockTimeout / ScopedShutdownFlushTimeout: shorten the factory's waits for a scope.
//
// Example:
//   auto loader = std::make_shared<TestSupport::FakeConfigurationLoader>(configuration);
//   auto factory = std::make_shared<Inkwell::LogFactory>(loader);
//   factory->GetLogger("A");
//   EXPECT_EQ(loader->Loads(), 1);
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogFactory.h"

namespace TestSupport {

class FakeConfigurationLoader final : public Inkwell::ILoggingConfigurationLoader {
 public:
  explicit FakeConfigurationLoader(std::shared_ptr<Inkwell::Config::LoggingConfiguration> configuration = nullptr)
      : configuration_(std::move(configuration)) {}

  // What later loads hand out.
  void SetConfiguration(std::shared_ptr<Inkwell::Config::LoggingConfiguration> configuration);
  int Loads() const noexcept { return loads_.load(); }

  std::shared_ptr<Inkwell::Config::LoggingConfiguration> Load(Inkwell::LogFactory& logFactory) override;
  std::vector<std::string> GetDefaultCandidateConfigFilePaths(std::optional<std::string_view> fileName) override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Inkwell::Config::LoggingConfiguration> configuration_;
  std::atomic<int> loads_{0};
};

class ScopedLogManagerReset {
 public:
  ScopedLogManagerReset();
  ~ScopedLogManagerReset();
  ScopedLogManagerReset(const ScopedLogManagerReset&) = delete;
  ScopedLogManagerReset& operator=(const ScopedLogManagerReset&) = delete;
};

class ScopedDisposeLockTimeout {
 public:
  explicit ScopedDisposeLockTimeout(std::chrono::milliseconds timeout);
  ~ScopedDisposeLockTimeout();
  ScopedDisposeLockTimeout(const ScopedDisposeLockTimeout&) = delete;
  ScopedDisposeLockTimeout& operator=(const ScopedDisposeLockTimeout&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

class ScopedShutdownFlushTimeout {
 public:
  explicit ScopedShutdownFlushTimeout(std::chrono::milliseconds timeout);
  ~ScopedShutdownFlushTimeout();
  ScopedShutdownFlushTimeout(const ScopedShutdownFlushTimeout&) = delete;
  ScopedShutdownFlushTimeout& operator=(const ScopedShutdownFlushTimeout&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace TestSupport
