/*
 * Implements the console helpers that the console targets share. A process-wide recursive lock is
 * taken by the line and buffer writers around each write and its optional flush. An installable
 * pair of console facts is guarded by its own mutex, and the detection and output-encoding rules
 * are built on those facts. SetConsoleFacts swaps the facts slot and CurrentFacts copies it under
 * that same mutex, so IsConsoleAvailable works on one consistent pair even while a test replaces
 * it. Every static here is heap-allocated on first use and not deleted in this file, so each one
 * stays usable during static destruction.
 */
#include "logging/targets/ConsoleTargetHelper.h"

#include <utility>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/TypedLayout.h"
#include "platform/Exception.h"

namespace Inkwell::Targets {

namespace {

// Built once. The slot below starts from this object, and SetConsoleFacts(nullptr) reinstalls this
// same object.
std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts> PlatformFacts() {
  static const auto* const facts = new std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts>(
      std::make_shared<const ConsoleTargetHelper::ConsoleFacts>(ConsoleTargetHelper::ConsoleFacts{
          &Platform::Console::IsUserInteractive, &Platform::Console::IsStandardInputAvailable}));
  return *facts;
}

std::mutex& FactsMutex() {
  static auto* const mutex = new std::mutex();
  return *mutex;
}

// Lazily initialised from PlatformFacts on first access. In this file it is read and replaced only
// under FactsMutex, by CurrentFacts and SetConsoleFacts.
std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts>& FactsSlot() {
  static auto* const slot = new std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts>(PlatformFacts());
  return *slot;
}

// Returns a copy of the shared pointer, so the facts stay alive for the caller even if
// SetConsoleFacts replaces them as soon as the lock is released.
std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts> CurrentFacts() {
  std::lock_guard lock(FactsMutex());
  return FactsSlot();
}

}  // namespace

std::recursive_mutex& ConsoleTargetHelper::ConsoleLock() noexcept {
  static std::recursive_mutex* const lock = new std::recursive_mutex();
  return *lock;
}

// The flush runs inside the lock as well, so another thread's write cannot land between this line
// and its flush.
void ConsoleTargetHelper::WriteLineThreadSafe(Platform::ConsoleWriter& writer, std::string_view text, bool flush) {
  ScopedConsoleLock lock;
  writer.WriteLine(text);
  if (flush) writer.Flush();
}

void ConsoleTargetHelper::WriteBufferThreadSafe(Platform::ConsoleWriter& writer, std::string_view buffer, bool flush) {
  ScopedConsoleLock lock;
  writer.Write(buffer);
  if (flush) writer.Flush();
}

std::shared_ptr<const ConsoleTargetHelper::ConsoleFacts> ConsoleTargetHelper::SetConsoleFacts(
    std::shared_ptr<const ConsoleFacts> facts) {
  // A null argument is replaced by the platform facts before locking. The slot therefore starts
  // non-null and is never given null.
  if (facts == nullptr) facts = PlatformFacts();
  std::lock_guard lock(FactsMutex());
  // After the swap, facts holds the previously installed value, which is what the caller gets
  // back.
  std::swap(FactsSlot(), facts);
  return facts;
}

bool ConsoleTargetHelper::IsConsoleAvailable(std::string& reason) {
  // Cleared first, so a true result always leaves an empty reason.
  reason.clear();
  try {
    const std::shared_ptr<const ConsoleFacts> facts = CurrentFacts();
    // Interactivity is checked first, and standard input is not queried when it fails. For
    // example, the facts interactive=false, input=true give "Environment.UserInteractive = False".
    if (!facts->IsUserInteractive()) {
      reason = "Environment.UserInteractive = False";
      return false;
    }
    if (!facts->IsStandardInputAvailable()) {
      reason = "Console.OpenStandardInput = Null";
      return false;
    }
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // For example, an InvalidOperationException with message "no tty" gives "Unexpected exception:
    // System.InvalidOperationException:no tty", with no space after the second colon.
    reason = "Unexpected exception: " + Platform::ExceptionTypeName(error) + ":" + Platform::ExceptionMessage(error);
    InternalLogger::Warn(error, "Failed to detect whether console is available.");
    return false;
  }
}

std::shared_ptr<const Platform::Encoding> ConsoleTargetHelper::GetConsoleOutputEncoding(
    const std::shared_ptr<const Platform::Encoding>& currentEncoding, bool isInitialized, bool pauseLogging) {
  if (currentEncoding != nullptr) return currentEncoding;
  std::string reason;
  // An initialised, unpaused target takes the console's encoding without running detection. The ||
  // short-circuits, so IsConsoleAvailable runs only otherwise, and its reason is discarded.
  if ((isInitialized && !pauseLogging) || IsConsoleAvailable(reason)) return Platform::Console::OutputEncoding();
  return Platform::Encoding::Default();
}

bool ConsoleTargetHelper::SetConsoleOutputEncoding(const std::shared_ptr<const Platform::Encoding>& newEncoding,
                                                   bool isInitialized, bool pauseLogging) {
  // The console is left untouched here. ConsoleTargetTest shows an encoding set before
  // initialisation reaching the console only at Initialize.
  if (!isInitialized) return true;
  if (pauseLogging) return false;
  try {
    Platform::Console::SetOutputEncoding(newEncoding);
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "Failed changing Console.OutputEncoding to {0}",
                         newEncoding != nullptr ? newEncoding->WebName() : std::string());
    return false;
  }
}

std::shared_ptr<Platform::ConsoleWriter> ConsoleTargetHelper::OutputFor(bool stdErr) {
  return stdErr ? Platform::Console::Error() : Platform::Console::Out();
}

void ConsoleTargetHelper::FlushOutputs(const Layouts::TypedLayout<bool>* stdErr) {
  // A layout rendered per event may have sent writes to either stream, so both are flushed. With
  // no option, FixedValue is not consulted and standard output is flushed.
  if (stdErr != nullptr && !stdErr->IsFixed()) {
    Platform::Console::Out()->Flush();
    Platform::Console::Error()->Flush();
  } else {
    OutputFor(stdErr != nullptr && stdErr->FixedValue())->Flush();
  }
}

bool ConsoleTargetHelper::IsConsoleRaceFailure(const std::exception_ptr& error) noexcept {
  if (error == nullptr) return false;
  try {
    // Rethrowing is how the dynamic type behind an exception_ptr is tested. Every catch returns,
    // so nothing escapes the noexcept.
    std::rethrow_exception(error);
  } catch (const Platform::OverflowException&) {
    return true;
  } catch (const Platform::IndexOutOfRangeException&) {
    return true;
  } catch (const Platform::ArgumentOutOfRangeException&) {
    return true;
  } catch (...) {
    return false;
  }
}

void ConsoleTargetHelper::PauseOnRaceFailure(const Platform::Object& target, std::atomic<bool>& pauseLogging,
                                             const std::exception_ptr& error) {
  // Any other failure propagates unchanged and leaves pauseLogging as it was.
  if (!IsConsoleRaceFailure(error)) std::rethrow_exception(error);
  // The flag is stored before the warning is written.
  pauseLogging.store(true);
  InternalLogger::Warn(error,
                       "{0}: {1} has been thrown and this is probably due to a race condition."
                       "Logging to the console will be paused. Enable by reloading the config or re-initialize the targets",
                       target, Platform::ExceptionTypeName(error));
}

}  // namespace Inkwell::Targets
