/*
 * Implements the internal logger's settings and write path. Plain flags are atomics; a State that
 * is never destroyed holds the event, the three output connections and the log file path. The
 * output setters run under the settings lock, and each connects or disconnects one subscription on
 * the event. Write checks the level, fatal exceptions and subscribers, then formats and cuts the
 * message, finds the sender and raises the event handler by handler. The file output reads the
 * published path for each line and appends under its own lock, so SetLogFile can swap the path
 * while lines are written.
 */
#include "logging/InternalLogger.h"

#include <mutex>
#include <utility>

#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "logging/time/TimeSource.h"
#include "platform/Console.h"
#include "platform/CultureInfo.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/FileSystemAccess.h"
#include "platform/Text.h"

namespace Inkwell {

namespace {

// Plain flags live outside State as constinit atomics, so they hold their defaults before any
// static constructor runs, and reading one costs a single relaxed load.
constinit std::atomic<bool> includeTimestamp{true};
constinit std::atomic<bool> logToConsole{false};
constinit std::atomic<bool> logToConsoleError{false};
constinit std::atomic<bool> exceptionThrowWhenWriting{false};

// The state that needs construction: made on first use, never destroyed (outputs may still write
// from exit handlers).
struct State {
  // Subscribers of every written message; the three outputs join it through the connections below.
  InternalLogger::EventType event;
  std::mutex settingsMutex;  // serialises the output setters
  // Each connection is an output's subscription on event, kept so its setter can disconnect it
  // again.
  Platform::EventConnection consoleOutput;
  Platform::EventConnection consoleErrorOutput;
  Platform::EventConnection fileOutput;
  std::mutex logFileMutex;  // guards the published path (an immutable text)
  // Null while the file output is off; replaced whole, never changed in place.
  std::shared_ptr<const std::string> logFile;
  std::mutex fileWriteMutex;  // serialises the appends to the file
};

State& GetState() {
  static State* const state = new State();
  return *state;
}

// Copies the pointer under the lock, so the caller keeps its path alive even if SetLogFile
// replaces it meanwhile.
std::shared_ptr<const std::string> LoadLogFile() {
  State& state = GetState();
  std::lock_guard lock(state.logFileMutex);
  return state.logFile;
}

void StoreLogFile(std::shared_ptr<const std::string> path) {
  State& state = GetState();
  std::shared_ptr<const std::string> previous;  // released outside the lock
  std::lock_guard lock(state.logFileMutex);
  // Locals are destroyed in reverse order, so the lock guard goes first and the old path is freed
  // after unlocking.
  previous = std::exchange(state.logFile, std::move(path));
}

std::string OutputLine(const InternalLogEventArgs& args) {
  return InternalLogger::CreateLogLine(args.Exception(), args.Level(), args.Message());
}

void LogToConsoleSubscription(const Platform::Object*, const InternalLogEventArgs& args) {
  const std::shared_ptr<Platform::ConsoleWriter> out = Platform::Console::Out();
  Targets::ConsoleTargetHelper::WriteLineThreadSafe(*out, OutputLine(args), false);
}

void LogToConsoleErrorSubscription(const Platform::Object*, const InternalLogEventArgs& args) {
  const std::shared_ptr<Platform::ConsoleWriter> error = Platform::Console::Error();
  Targets::ConsoleTargetHelper::WriteLineThreadSafe(*error, OutputLine(args), false);
}

void LogToFileSubscription(const Platform::Object*, const InternalLogEventArgs& args) {
  // The path is read anew for each line; a null one drops the line.
  const std::shared_ptr<const std::string> path = LoadLogFile();
  if (!path) return;
  std::string line = OutputLine(args);
  // Bytes that are not valid UTF-8 are repaired first, so the file receives valid UTF-8 only.
  if (!Platform::IsValidUtf8(line)) line = Platform::ToValidUtf8(line);
  line += Platform::NewLine;
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  State& state = GetState();
  // The lock covers open, write and close, so concurrent messages are appended whole and one at a
  // time within this process.
  std::lock_guard lock(state.fileWriteMutex);
  // ReadWrite sharing lets others open the file meanwhile; closing after each line means no handle
  // stays open between messages.
  Platform::FileStream file(*path, Platform::FileMode::Append, Platform::FileAccess::Write,
                            Platform::FileShare::ReadWrite, 1024);
  file.Write(std::span<const uint8_t>(bytes, line.size()));
  file.Dispose();
}

// Appends `text`, cut to at most InternalLogger::kMaxMessageLength characters: a longer text
// keeps its start, up to the start of a UTF-8 sequence, and ends in "...(N more characters)" (N
// what was left out) within the limit.
void AppendCut(std::string& builder, std::string_view text) {
  // Text within the limit is appended unchanged; exactly 65536 bytes is not cut.
  if (text.size() <= InternalLogger::kMaxMessageLength) {
    builder += text;
    return;
  }
  constexpr std::size_t kMarkRoom = 64;  // the mark with any count fits
  // keep starts at 65472 (65536 - 64), an index inside text, since text is longer than 65536.
  std::size_t keep = InternalLogger::kMaxMessageLength - kMarkRoom;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  // The loop moved keep back past continuation bytes (10xxxxxx), so the kept part stops before a
  // lead byte. Example: 70000 ASCII bytes keep 65472 and end in "...(4528 more characters)", 25
  // bytes, 65497 in all; N counts bytes.
  builder += text.substr(0, keep);
  builder += "...(" + std::to_string(text.size() - keep) + " more characters)";
}

// Switches one output on or off; the caller holds the settings lock.
void SwitchOutput(Platform::EventConnection& connection, bool on, void (*output)(const Platform::Object*, const InternalLogEventArgs&)) {
  // The old subscription is dropped before any new one is added, so an output is subscribed at
  // most once.
  connection.Disconnect();
  if (on) connection = GetState().event.Add(output);
}

// The folder part of a path ("" when it has none).
std::string_view FolderOf(std::string_view path) {
  // Only '/' separates folders: "logs/a/x.log" gives "logs/a", "x.log" gives "", and "/x.log"
  // gives "" as well.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

void CreateDirectoriesIfNeeded(const std::string& path) {
  if (InternalLogger::LogLevel() == LogLevel::Off) return;
  try {
    const std::string_view folder = FolderOf(path);
    if (!folder.empty()) Platform::FileSystemAccess::Current()->CreateDirectories(std::string(folder));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Fatal kinds pass on; any other failure is written at Error, and the path stays stored.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "Cannot create needed directories to '{0}'.", path);
  }
}

// Replaces every occurrence of token (ignoring case) by the folder that folder() gives, followed by
// "/" unless it ends in one (an empty folder replaces the token by nothing). folder() runs only
// when the token occurs.
template <typename Folder>
void ReplaceToken(std::string& path, std::string_view token, Folder folder) {
  std::size_t at = Platform::IndexOfIgnoreCase(path, token);
  if (at == std::string::npos) return;
  std::string replacement = folder();
  if (!replacement.empty() && replacement.back() != '/') replacement += '/';
  while (at != std::string::npos) {
    path.replace(at, token.size(), replacement);
    // The search resumes after the inserted folder, so a folder containing the token is not
    // scanned again. Example: "${TempDir}app.log" with temp folder "/tmp" gives "/tmp/app.log".
    at = Platform::IndexOfIgnoreCase(path, token, at + replacement.size());
  }
}

}  // namespace

bool InternalLogger::IncludeTimestamp() noexcept { return includeTimestamp.load(std::memory_order_relaxed); }

void InternalLogger::SetIncludeTimestamp(bool value) noexcept { includeTimestamp.store(value, std::memory_order_relaxed); }

bool InternalLogger::LogToConsole() noexcept { return logToConsole.load(std::memory_order_relaxed); }

void InternalLogger::SetLogToConsole(bool value) {
  State& state = GetState();
  std::lock_guard lock(state.settingsMutex);
  // The compare and the switch share one lock, so two threads setting true add one subscription,
  // not two; the flag is stored after the switch.
  if (logToConsole.load(std::memory_order_relaxed) == value) return;
  SwitchOutput(state.consoleOutput, value, &LogToConsoleSubscription);
  logToConsole.store(value, std::memory_order_relaxed);
}

bool InternalLogger::LogToConsoleError() noexcept { return logToConsoleError.load(std::memory_order_relaxed); }

void InternalLogger::SetLogToConsoleError(bool value) {
  State& state = GetState();
  std::lock_guard lock(state.settingsMutex);
  if (logToConsoleError.load(std::memory_order_relaxed) == value) return;
  SwitchOutput(state.consoleErrorOutput, value, &LogToConsoleErrorSubscription);
  logToConsoleError.store(value, std::memory_order_relaxed);
}

std::optional<std::string> InternalLogger::LogFile() {
  const std::shared_ptr<const std::string> path = LoadLogFile();
  // Returns a copy of the text, so the caller's string outlives any later SetLogFile.
  if (!path) return std::nullopt;
  return *path;
}

void InternalLogger::SetLogFile(std::string_view path) {
  std::shared_ptr<const std::string> stored;
  {
    State& state = GetState();
    std::lock_guard lock(state.settingsMutex);
    const std::shared_ptr<const std::string> current = LoadLogFile();
    // differs compares the stored path with the path as given; the stored path is replaced on
    // every call, but the output is reconnected only when differs is true.
    const bool differs = current ? *current != path : !path.empty();
    // An empty path stores null, which makes LogFile() none and makes the file output drop lines.
    if (!path.empty()) stored = std::make_shared<const std::string>(ExpandFilePathVariables(path));
    StoreLogFile(stored);
    // The path is stored before switching, so a newly subscribed output already finds it.
    if (differs) SwitchOutput(state.fileOutput, !path.empty(), &LogToFileSubscription);
  }
  // Folder creation runs after the settings lock is released, so its file system calls and any
  // Error it writes hold no setting lock.
  if (stored) CreateDirectoriesIfNeeded(*stored);
}

bool InternalLogger::ExceptionThrowWhenWriting() noexcept {
  return exceptionThrowWhenWriting.load(std::memory_order_relaxed);
}

void InternalLogger::SetExceptionThrowWhenWriting(bool value) noexcept {
  exceptionThrowWhenWriting.store(value, std::memory_order_relaxed);
}

InternalLogger::EventType& InternalLogger::InternalEventOccurred() { return GetState().event; }

bool InternalLogger::HasActiveLoggers() { return GetState().event.HasHandlers(); }

void InternalLogger::Write(const std::exception_ptr& exception, const Inkwell::LogLevel& level, std::string_view message,
                           std::span<const Platform::Value> args) {
  // Cheap checks come first: level, then a fatal exception (which writes nothing), then whether
  // anything listens; Log already made two of them, but Write is public and may be called
  // directly.
  if (!IsLogLevelEnabled(level)) return;
  if (Internal::ExceptionHelper::MustBeRethrownImmediately(exception)) return;
  if (!HasActiveLoggers()) return;
  try {
    std::exception_ptr error = exception;
    Inkwell::LogLevel writtenLevel = level;
    std::string text;
    if (args.empty()) {
      text = message;
    } else {
      try {
        // Composite formatting runs only with arguments, so braces in a message without arguments
        // are kept as written.
        Platform::AppendFormatValues(text, Platform::CultureInfo::InvariantCulture(), message, args);
      } catch (...) {
        const std::exception_ptr formatError = std::current_exception();
        if (Internal::ExceptionHelper::MustBeRethrownImmediately(formatError)) throw;
        // A format failure keeps the raw message and attaches the format error only when no
        // exception was given. It also raises the level to at least Error: a Debug message with a
        // bad placeholder is written at Error.
        text = message;
        if (!error) error = formatError;
        if (writtenLevel < Inkwell::LogLevel::Error) writtenLevel = Inkwell::LogLevel::Error;
      }
    }
    // The record carries the cut text, so every subscriber, not only the outputs, gets at most
    // kMaxMessageLength bytes.
    if (text.size() > kMaxMessageLength) {
      std::string cut;
      AppendCut(cut, text);
      text = std::move(cut);
    }

    // Only the first argument can be the sender, and only when it boxes an Object implementing
    // IInternalLoggerContext; its name, or its ToString() when the name is empty, fills
    // SenderName.
    const Platform::Object* sender = args.empty() ? nullptr : args.front().AsObject().get();
    const auto* context = dynamic_cast<const IInternalLoggerContext*>(sender);
    const Platform::TypeInfo* senderType = nullptr;
    std::optional<std::string> senderName;
    if (context != nullptr) {
      senderType = &sender->GetType();
      std::string name = context->Name();
      senderName = name.empty() ? sender->ToString() : std::move(name);
    }

    // One record is built for all subscribers, so each sees the same text, level and exception.
    const InternalLogEventArgs record(std::move(text), writtenLevel, error, senderType, std::move(senderName));
    // Each subscriber on its own: one output that fails does not keep the line from the others.
    GetState().event.RaiseEach([&record](const EventType::Handler& handler) {
      try {
        // Handlers always get a null sender; the message's sender travels in the record.
        handler(nullptr, record);
      } catch (...) {
        if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
        // A failing handler sets the flag, and the loop goes on to the next handler.
        SetExceptionThrowWhenWriting(true);
      }
    });

    // Only an exception the caller passed is marked, and only after every subscriber ran; a format
    // error is not marked.
    if (exception) Internal::ExceptionHelper::MarkAsLoggedToInternalLogger(exception);
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    // A failure outside the handlers, such as while building the record, also only sets the flag;
    // fatal kinds pass.
    SetExceptionThrowWhenWriting(true);
  }
}

std::string InternalLogger::CreateLogLine(const std::exception_ptr& exception, const Inkwell::LogLevel& level,
                                          std::string_view message) {
  std::string line;
  // The time comes from the current TimeSource, written under the invariant culture with four
  // fraction digits.
  if (IncludeTimestamp()) {
    line = Time::TimeSource::Current()->Time().ToString("yyyy-MM-dd HH:mm:ss.ffff",
                                                       Platform::CultureInfo::InvariantCulture());
    line += ' ';
  }
  line += level.Name();
  line += ' ';
  // Message and exception text are cut separately, so a line can hold two cut parts.
  AppendCut(line, message);
  if (exception) {
    line += " Exception: ";
    AppendCut(line, Platform::ExceptionToString(exception));
  }
  return line;
}

std::string InternalLogger::ExpandFilePathVariables(std::string_view path) {
  try {
    std::string expanded(path);
    // Tokens are replaced in this order, each folder fetched only if its token occurs;
    // "${processdir}" is the folder part of the process path.
    ReplaceToken(expanded, "${currentdir}", [] { return Platform::Environment::CurrentDirectory(); });
    ReplaceToken(expanded, "${basedir}", [] { return Platform::Environment::BaseDirectory(); });
    ReplaceToken(expanded, "${tempdir}", [] { return Platform::Environment::TempPath(); });
    ReplaceToken(expanded, "${processdir}",
                 [] { return std::string(FolderOf(Platform::Environment::ProcessPath())); });
    ReplaceToken(expanded, "${commonApplicationDataDir}",
                 [] { return Platform::Environment::GetFolderPath(Platform::SpecialFolder::CommonApplicationData); });
    ReplaceToken(expanded, "${userApplicationDataDir}",
                 [] { return Platform::Environment::GetFolderPath(Platform::SpecialFolder::ApplicationData); });
    ReplaceToken(expanded, "${userLocalApplicationDataDir}",
                 [] { return Platform::Environment::GetFolderPath(Platform::SpecialFolder::LocalApplicationData); });
    // %NAME% expansion runs only when a '%' is present, after all tokens.
    if (expanded.find('%') != std::string::npos) expanded = Platform::Environment::ExpandEnvironmentVariables(expanded);
    // FixFilePathWithLongUNC runs only on a non-empty path containing a '.'.
    if (!expanded.empty() && expanded.find('.') != std::string::npos) {
      expanded = Internal::AppEnvironmentWrapper::FixFilePathWithLongUNC(expanded);
    }
    return expanded;
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    // Any non-fatal failure returns the path exactly as given, with no token replaced.
    return std::string(path);
  }
}

void InternalLogger::ResetForTesting() {
  State& state = GetState();
  {
    // Disconnecting, clearing the event and dropping the path all happen under the settings lock
    // so no setter interleaves; event.Clear() also removes subscribers added by other code.
    std::lock_guard lock(state.settingsMutex);
    state.consoleOutput.Disconnect();
    state.consoleErrorOutput.Disconnect();
    state.fileOutput.Disconnect();
    state.event.Clear();
    logToConsole.store(false, std::memory_order_relaxed);
    logToConsoleError.store(false, std::memory_order_relaxed);
    StoreLogFile(nullptr);
  }
  // Off makes every later write return at its first check.
  SetLogLevel(Inkwell::LogLevel::Off);
  SetIncludeTimestamp(true);
  SetExceptionThrowWhenWriting(false);
}

}  // namespace Inkwell
