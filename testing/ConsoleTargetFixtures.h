// Fixtures for the console target tests:
// - RecordingConsoleWriter keeps every Write as its own piece (so a test sees how text was grouped
//   into writes), answers IsRedirected as asked, and fails on request with a given exception.
// - ScopedConsoleWriters installs an output and an error writer for one scope.
// - ScopedConsoleFacts installs the facts console detection reads, for one scope.
// Completions are counted with testing/ContinuationCounter.h, included here for the console tests.
//
// Example:
//   auto out = std::make_shared<TestSupport::RecordingConsoleWriter>();
//   TestSupport::ScopedConsoleWriters installed(out, nullptr);
//   target->WriteAsyncLogEvents(events);
//   EXPECT_EQ(out->Writes(), (std::vector<std::string>{"a\nb\n"}));
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "testing/ContinuationCounter.h"

namespace TestSupport {

class RecordingConsoleWriter final : public Platform::ConsoleWriter {
 public:
  explicit RecordingConsoleWriter(bool redirected = true) : redirected_(redirected) {}

  void Write(std::string_view text) override {
    std::function<void()> fail;
    {
      std::lock_guard lock(mutex_);
      fail = failure_;
    }
    if (fail) fail();
    std::lock_guard lock(mutex_);
    writes_.emplace_back(text);
  }
  bool IsRedirected() const override { return redirected_; }
  void Flush() override {
    std::lock_guard lock(mutex_);
    ++flushes_;
  }

  // Every later Write calls `failure` first (which throws); null stops failing.
  void FailWith(std::function<void()> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::string Text() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& piece : writes_) text += piece;
    return text;
  }
  int Flushes() const {
    std::lock_guard lock(mutex_);
    return flushes_;
  }

 private:
  const bool redirected_;
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
  std::function<void()> failure_;
  int flushes_ = 0;
};

// Installs the writers (null leaves that stream as it is) and puts the previous ones back.
class ScopedConsoleWriters {
 public:
  ScopedConsoleWriters(std::shared_ptr<Platform::ConsoleWriter> out, std::shared_ptr<Platform::ConsoleWriter> error) {
    if (out) {
      previousOut_ = Platform::Console::SetOut(std::move(out));
      restoreOut_ = true;
    }
    if (error) {
      previousError_ = Platform::Console::SetError(std::move(error));
      restoreError_ = true;
    }
  }
  ~ScopedConsoleWriters() {
    if (restoreOut_) Platform::Console::SetOut(previousOut_);
    if (restoreError_) Platform::Console::SetError(previousError_);
  }
  ScopedConsoleWriters(const ScopedConsoleWriters&) = delete;
  ScopedConsoleWriters& operator=(const ScopedConsoleWriters&) = delete;

 private:
  std::shared_ptr<Platform::ConsoleWriter> previousOut_;
  std::shared_ptr<Platform::ConsoleWriter> previousError_;
  bool restoreOut_ = false;
  bool restoreError_ = false;
};

class ScopedConsoleFacts {
 public:
  ScopedConsoleFacts(std::function<bool()> isUserInteractive, std::function<bool()> isStandardInputAvailable)
      : previous_(Inkwell::Targets::ConsoleTargetHelper::SetConsoleFacts(
            std::make_shared<const Inkwell::Targets::ConsoleTargetHelper::ConsoleFacts>(
                Inkwell::Targets::ConsoleTargetHelper::ConsoleFacts{std::move(isUserInteractive),
                                                                    std::move(isStandardInputAvailable)}))) {}
  ~ScopedConsoleFacts() { Inkwell::Targets::ConsoleTargetHelper::SetConsoleFacts(previous_); }
  ScopedConsoleFacts(const ScopedConsoleFacts&) = delete;
  ScopedConsoleFacts& operator=(const ScopedConsoleFacts&) = delete;

 private:
  std::shared_ptr<const Inkwell::Targets::ConsoleTargetHelper::ConsoleFacts> previous_;
};

}  // namespace TestSupport
