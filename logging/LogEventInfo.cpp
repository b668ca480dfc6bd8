/*
 * Holds one log event: its level, logger name, message and parameters, exception, format provider
 * and timestamp. It builds derived state only when asked, and without locks. The formatted message
 * is published once by compare-exchange, and every text the event hands out is pushed onto a list
 * that lives until the destructor. The properties dictionary is never edited once published: each
 * change builds a copy and swaps it in. The layout cache and the call-site record are created on
 * first use by compare-exchange, and the sequence number is taken from a global counter on first
 * request.
 */
#include "logging/LogEventInfo.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/ExceptionMessageFormatProvider.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/time/TimeSource.h"
#include "platform/TypeCode.h"

namespace Inkwell {

namespace {

// Zero marks an event with no sequence number yet, so the first number handed out is 1.
std::atomic<int32_t> g_sequenceCounter{0};
// Layout identities also start at 1 once incremented.
std::atomic<uint64_t> g_layoutIdentity{0};

// Only messages shorter than this many bytes switch to the single-target formatter in
// SetMessageFormatter.
constexpr std::size_t kSingleTargetMessageLimit = 256;
// More parameters than this always make the message be formatted at once.
constexpr std::size_t kMaxParametersWithoutPreformat = 5;
// An event with more properties than this is never reported as thread-agnostic and immutable.
constexpr std::size_t kMaxPropertiesForImmutable = 5;

// Any value whose type code is not Object counts as simple here.
bool IsSimpleKind(const Platform::Value& value) noexcept { return value.Code() != Platform::TypeCode::Object; }

bool SameProvider(const Platform::FormatProvider* left, const Platform::FormatProvider* right) noexcept {
  // Two null providers are equal, and one null with one set are not; otherwise the culture is
  // compared by address and the custom formatter by equality.
  if (left == nullptr || right == nullptr) return left == right;
  return &left->Culture() == &right->Culture() && left->CustomFormatter() == right->CustomFormatter();
}

}  // namespace

// One text the event keeps alive until it dies (messages and formatted messages it has held).
struct LogEventInfo::Text {
  explicit Text(std::string value) noexcept : value(std::move(value)) {}
  std::string value;
  // Links to the text retained before this one; new texts are pushed at the head.
  Text* next = nullptr;
};

// Maps each layout identity to the value that layout produced for this event. A mutex guards the
// map, and a second Add for the same identity replaces the first value.
class LogEventInfo::LayoutCache {
 public:
  void Add(uint64_t layoutIdentity, Platform::Value value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    values_.insert_or_assign(layoutIdentity, std::move(value));
  }
  bool TryGet(uint64_t layoutIdentity, Platform::Value& value) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = values_.find(layoutIdentity);
    if (found == values_.end()) return false;
    value = found->second;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, Platform::Value> values_;
};

// ---- Construction ---------------------------------------------------------------------------------

LogEventInfo::LogEventInfo() : level_(LogLevel::Off) { Init({}); }

// The timestamp is taken inside Init, after the level and logger name are set.
LogEventInfo::LogEventInfo(const LogLevel& level, std::string loggerName, std::string message)
    : level_(level), loggerName_(std::move(loggerName)) {
  Init(std::move(message));
}

LogEventInfo::LogEventInfo(const LogLevel& level, std::string loggerName, std::string message,
                           ParameterList templateParameters)
    : LogEventInfo(level, std::move(loggerName), std::move(message)) {
  // Empty parameters leave the dictionary null, so properties are created only when needed.
  if (!templateParameters.empty()) {
    properties_.Store(std::make_shared<PropertiesDictionary>(std::move(templateParameters)));
  }
}

// The provider is copied into the event, so the caller's object need not outlive it.
LogEventInfo::LogEventInfo(const LogLevel& level, std::string loggerName,
                           const Platform::FormatProvider* formatProvider, std::string message,
                           std::vector<Platform::Value> parameters, std::exception_ptr exception)
    : level_(level),
      loggerName_(std::move(loggerName)),
      exception_(std::move(exception)),
      parameters_(std::move(parameters)) {
  // A null provider leaves the event with none.
  if (formatProvider != nullptr) formatProvider_.emplace(*formatProvider);
  Init(std::move(message));
}

// ZeroDate is called here so that its value is fixed no later than the first event constructed.
// The timestamp is read from whatever time source is current at that moment.
void LogEventInfo::Init(std::string message) {
  (void)ZeroDate();
  initialMessage_ = std::move(message);
  timeStamp_ = Time::TimeSource::Current()->Time();
}

// Frees every text ever retained, plus the layout cache and call-site record if either was
// created. Pointers handed out by Retain are valid until this runs.
LogEventInfo::~LogEventInfo() {
  for (Text* text = retained_.load(std::memory_order_acquire); text != nullptr;) {
    Text* next = text->next;
    delete text;
    text = next;
  }
  delete layoutCache_.load(std::memory_order_acquire);
  delete callSite_.load(std::memory_order_acquire);
}

std::shared_ptr<LogEventInfo> LogEventInfo::CreateNullEvent() { return std::make_shared<LogEventInfo>(); }

// A value that is already an event, and not an exception, is reused: the level is always set,
// while the logger name and provider change only when given. Any other value becomes the sole
// parameter of a "{0}" template. An exception value is also stored as the event's exception, with
// the exception message provider used when no provider was passed.
std::shared_ptr<LogEventInfo> LogEventInfo::Create(const LogLevel& level, std::optional<std::string_view> loggerName,
                                                   const Platform::FormatProvider* formatProvider,
                                                   const Platform::Value& value) {
  const std::exception_ptr* exception = value.TryGet<std::exception_ptr>();
  if (exception == nullptr) {
    if (std::shared_ptr<LogEventInfo> existing = value.AsObjectOf<LogEventInfo>()) {
      if (loggerName) existing->SetLoggerName(std::string(*loggerName));
      existing->SetLevel(level);
      if (formatProvider != nullptr) existing->SetFormatProvider(formatProvider);
      return existing;
    }
  }
  // This local provider is only read during construction, where the event copies it.
  Platform::FormatProvider exceptionProvider;
  if (formatProvider == nullptr && exception != nullptr) {
    exceptionProvider = Internal::ExceptionMessageFormatProvider::Provider();
    formatProvider = &exceptionProvider;
  }
  return std::make_shared<LogEventInfo>(level, std::string(loggerName.value_or(std::string_view())), formatProvider,
                                        "{0}", std::vector<Platform::Value>{value},
                                        exception != nullptr ? *exception : nullptr);
}

// ---- Plain facts ----------------------------------------------------------------------------------

int32_t LogEventInfo::SequenceID() const noexcept {
  // The number is assigned on first call. If two threads race, only one compare-exchange succeeds;
  // the loser gets the winner's number through current, and the counter value it drew goes unused.
  int32_t current = sequenceId_.load(std::memory_order_acquire);
  if (current == 0) {
    // Wraps round like the original's 32-bit counter; atomic arithmetic wraps without overflow.
    const int32_t next = g_sequenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // On failure compare_exchange_strong loads the stored number into current, which is then
    // returned.
    if (sequenceId_.compare_exchange_strong(current, next, std::memory_order_acq_rel)) return next;
  }
  return current;
}

// Captured once, on first call, and the same value is returned for the life of the process.
Platform::DateTime LogEventInfo::ZeroDate() {
  static const Platform::DateTime zeroDate = Platform::DateTime::UtcNow();
  return zeroDate;
}

// ---- Texts kept alive -----------------------------------------------------------------------------

const std::string* LogEventInfo::Retain(std::string text) const {
  // Pushes the text onto a lock-free stack and returns a pointer that stays valid until the event
  // is destroyed. Texts are never removed, so each new message or formatted result adds to the
  // event's memory.
  Text* node = new Text(std::move(text));
  Text* head = retained_.load(std::memory_order_relaxed);
  // When the compare-exchange fails, head holds the new top, and the node is linked to it again
  // before retrying.
  do {
    node->next = head;
  } while (!retained_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
  return &node->value;
}

// Only the first text published stays; a later caller gets that earlier text back instead of its
// own.
const std::string* LogEventInfo::PublishFormatted(const std::string* text) const {
  const std::string* expected = nullptr;
  if (formatted_.compare_exchange_strong(expected, text, std::memory_order_acq_rel)) return text;
  return expected;
}

// ---- Message --------------------------------------------------------------------------------------

void LogEventInfo::SetMessage(std::string message) {
  // Message template parameters are dropped before the new message is stored, so they cannot
  // describe the old template.
  const bool rebuild = ResetMessageTemplateParameters();
  message_.store(Retain(std::move(message)), std::memory_order_release);
  ResetFormattedMessage(rebuild);
}

// Same order as SetMessage: drop the template parameters, replace the parameters, then clear the
// formatted result.
void LogEventInfo::SetParameters(std::vector<Platform::Value> parameters) {
  const bool rebuild = ResetMessageTemplateParameters();
  parameters_ = std::move(parameters);
  ResetFormattedMessage(rebuild);
}

void LogEventInfo::SetFormatProvider(const Platform::FormatProvider* formatProvider) {
  // An equal provider keeps the formatted message already built.
  if (SameProvider(FormatProvider(), formatProvider)) return;
  if (formatProvider != nullptr) {
    formatProvider_.emplace(*formatProvider);
  } else {
    formatProvider_.reset();
  }
  ResetFormattedMessage(false);
}

// Falls back to the default formatter while none has been set.
LogEventInfo::MessageFormatterPtr LogEventInfo::MessageFormatter() const {
  if (MessageFormatterPtr formatter = messageFormatter_.Load()) return formatter;
  return DefaultMessageFormatter();
}

bool LogEventInfo::IsLibraryFormatter(const ILogMessageFormatter* formatter) noexcept {
  return dynamic_cast<const MessageTemplates::LogMessageTemplateFormatter*>(formatter) != nullptr ||
         dynamic_cast<const MessageTemplates::LogMessageStringFormatter*>(formatter) != nullptr;
}

// Only the first call installs a formatter. If the parameters can wait, formatting stays lazy, and
// the single-target formatter replaces the first one when there are parameters and the message is
// under 256 bytes. In every other case the message is formatted now, for example with six
// parameters, or with one that is not a simple kind, or on a later call.
void LogEventInfo::SetMessageFormatter(MessageFormatterPtr formatter, MessageFormatterPtr singleTargetFormatter) {
  if (!messageFormatter_.Load()) {
    messageFormatter_.Store(std::move(formatter));
    if (!NeedToPreformatMessage(parameters_)) {
      if (singleTargetFormatter && !parameters_.empty() && Message().size() < kSingleTargetMessageLimit) {
        messageFormatter_.Store(std::move(singleTargetFormatter));
      }
      return;
    }
  }
  if (!HasFormattedMessage()) CalcFormattedMessage();
}

const std::string& LogEventInfo::FormattedMessage() const {
  for (;;) {
    if (const std::string* formatted = formatted_.load(std::memory_order_acquire)) return *formatted;
    // With no parameters, a library formatter would return the message itself, so nothing is
    // formatted or retained.
    if (parameters_.empty() && IsLibraryFormatter(MessageFormatter().get())) return Message();
    // Another thread may replace the message while this one formats: the result is then withdrawn
    // and the new message formatted, so a reader never takes the raw template for the text.
    CalcFormattedMessage();
  }
}

void LogEventInfo::CalcFormattedMessage() const {
  // The message pointer is read before formatting, so a change made meanwhile can be detected
  // afterwards.
  const std::string* message = message_.load(std::memory_order_acquire);
  try {
    const MessageFormatterPtr formatter = MessageFormatter();
    const std::string* formatted = Retain(formatter->MessageFormatter(*this));
    // A message replaced while this one was formatted must not keep the old text as its result.
    if (PublishFormatted(formatted) == formatted && message_.load(std::memory_order_acquire) != message) {
      // The result is withdrawn only if it is still the one published, so a newer result put in
      // its place stays.
      formatted_.compare_exchange_strong(formatted, nullptr, std::memory_order_acq_rel);
    }
  } catch (...) {
    // On failure the raw message is published as the result, so FormattedMessage's loop ends, and
    // a warning is logged.
    Internal::ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      PublishFormatted(&Message());
      InternalLogger::Warn(error, "Error when formatting a message.");
    });
  }
}

// Appends without publishing anything when the template formatter can write straight into the
// builder. Otherwise it appends the full formatted message, which may publish one.
void LogEventInfo::AppendFormattedMessage(const ILogMessageFormatter& formatter, std::string& builder) const {
  if (const std::string* formatted = formatted_.load(std::memory_order_acquire)) {
    builder += *formatted;
    return;
  }
  // The direct path is used only for a template formatter with parameters and a non-empty message.
  const bool direct = !parameters_.empty() && !Message().empty() &&
                      dynamic_cast<const MessageTemplates::LogMessageTemplateFormatter*>(&formatter) != nullptr;
  if (!direct) {
    builder += FormattedMessage();
    return;
  }
  const std::size_t originalLength = builder.size();
  try {
    formatter.AppendFormattedMessage(*this, builder);
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      // Anything the failed formatter had appended is removed before the raw message is added.
      builder.resize(originalLength);
      builder += Message();
      InternalLogger::Warn(error, "Error when formatting a message.");
    });
  }
}

void LogEventInfo::ResetFormattedMessage(bool rebuildMessageTemplateParameters) {
  const MessageFormatterPtr formatter = messageFormatter_.Load();
  // A result from a custom formatter is kept; only a library formatter's result, or one made while
  // no formatter was set, is cleared.
  if (!formatter || IsLibraryFormatter(formatter.get())) formatted_.store(nullptr, std::memory_order_release);
  // Formatting again captures the template's parameters as properties once more.
  if (rebuildMessageTemplateParameters && HasMessageTemplateParameters()) CalcFormattedMessage();
}

template <typename Change>
std::shared_ptr<PropertiesDictionary> LogEventInfo::ReplaceProperties(Change change) const {
  // change may run several times as other threads swap the dictionary, so it only builds the next
  // dictionary. Returning the same pointer ends the loop without storing anything.
  std::shared_ptr<PropertiesDictionary> current = properties_.Load();
  for (;;) {
    std::shared_ptr<PropertiesDictionary> next = change(current);
    if (next == current) return current;
    if (properties_.CompareExchange(current, next)) return next;
  }
}

// Removes only the message properties by swapping in a copy that lacks them. The result is true
// when the remaining dictionary still holds at least one property, and callers pass it on as the
// rebuild flag.
bool LogEventInfo::ResetMessageTemplateParameters() {
  const std::shared_ptr<PropertiesDictionary> properties =
      ReplaceProperties([](const std::shared_ptr<PropertiesDictionary>& current) {
        if (!current || current->MessageProperties().empty()) return current;
        return CopyWithParameters(*current, {});
      });
  return properties && properties->Count() > 0;
}

bool LogEventInfo::HasMessageTemplateParameters() const {
  // Once a formatted message exists, or when there are no parameters, no template properties
  // remain to capture.
  if (formatted_.load(std::memory_order_acquire) != nullptr || parameters_.empty()) return false;
  return MessageFormatter()->HasProperties(*this);
}

// For example, three numbers can wait, while six values, or one value of Object kind, must be
// formatted at once.
bool LogEventInfo::NeedToPreformatMessage(std::span<const Platform::Value> parameters) noexcept {
  if (parameters.empty()) return false;
  if (parameters.size() > kMaxParametersWithoutPreformat) return true;
  for (const Platform::Value& parameter : parameters) {
    if (!IsSimpleKind(parameter)) return true;
  }
  return false;
}

// An exception, a formatted message built from parameters, or more than five properties all rule
// immutability out. Properties that all come from the message template are accepted; otherwise
// every property value must be a simple kind.
bool LogEventInfo::IsLogEventThreadAgnosticImmutable() const {
  if (exception_) return false;
  if (HasFormattedMessage() && !parameters_.empty()) return false;
  const std::shared_ptr<PropertiesDictionary> properties = properties_.Load();
  if (!properties || properties->IsEmpty()) return true;
  const std::size_t count = properties->Count();
  if (count > kMaxPropertiesForImmutable) return false;
  if (count == properties->MessageProperties().size()) return true;
  for (const Platform::Value& value : properties->Values()) {
    if (!IsSimpleKind(value)) return false;
  }
  return true;
}

// ---- Properties -----------------------------------------------------------------------------------

std::shared_ptr<PropertiesDictionary> LogEventInfo::Properties() const {
  // Always returns a dictionary, creating an empty one if none exists yet.
  return CreateOrUpdatePropertiesInternal(true, std::nullopt);
}

bool LogEventInfo::HasProperties() const {
  // Without a dictionary, the event still has properties when its template would yield some.
  if (const std::shared_ptr<PropertiesDictionary> properties = properties_.Load()) return !properties->IsEmpty();
  return HasMessageTemplateParameters();
}

void LogEventInfo::PublishProperty(Platform::Value key, Platform::Value value) {
  CreateOrUpdatePropertiesInternal(false, std::nullopt);  // the template's properties first
  ReplaceProperties([&](const std::shared_ptr<PropertiesDictionary>& current) {
    // The published dictionary is never edited: the key is set in a copy that keeps both the event
    // and message properties.
    std::shared_ptr<PropertiesDictionary> copy = current ? CopyWithParameters(*current, current->MessageProperties())
                                                         : std::make_shared<PropertiesDictionary>();
    copy->Set(key, value);
    return copy;
  });
}

// Keeps only the event's own properties from the source and takes the given template parameters as
// the new message properties.
std::shared_ptr<PropertiesDictionary> LogEventInfo::CopyWithParameters(const PropertiesDictionary& from,
                                                                       ParameterList templateParameters) {
  auto copy = std::make_shared<PropertiesDictionary>();
  if (from.HasEventProperties()) {
    for (const auto& [key, stored] : from.EventProperties()) {
      if (!stored.IsMessageProperty) copy->Set(key, stored.Value);
    }
  }
  if (!templateParameters.empty()) copy->SetMessageProperties(std::move(templateParameters));
  return copy;
}

std::shared_ptr<PropertiesDictionary> LogEventInfo::CreateOrUpdatePropertiesInternal(
    bool forceCreate, std::optional<ParameterList> templateParameters) const {
  std::shared_ptr<PropertiesDictionary> properties = properties_.Load();
  if (properties) {
    // A dictionary that readers may hold is never edited: new template parameters replace it.
    if (templateParameters) {
      properties = ReplaceProperties([&](const std::shared_ptr<PropertiesDictionary>& current) {
        // When both the old and new message properties are empty, the current dictionary is kept
        // unchanged.
        if (templateParameters->empty() && current->MessageProperties().empty()) return current;
        return CopyWithParameters(*current, *templateParameters);
      });
    }
    return properties;
  }
  if (templateParameters && !templateParameters->empty()) {
    // Non-empty template parameters start the first dictionary.
    return properties_.PublishIfEmpty(std::make_shared<PropertiesDictionary>(std::move(*templateParameters)));
  }
  // Formatting captures the template's parameters (and publishes them) before an empty dictionary
  // would be made, so no reader sees a dictionary change under it.
  if (!templateParameters && HasMessageTemplateParameters()) {
    CalcFormattedMessage();
    if ((properties = properties_.Load())) return properties;
  }
  // Without forceCreate an event with no properties gets null back, and no empty dictionary is
  // made.
  if (!forceCreate) return nullptr;
  return properties_.PublishIfEmpty(std::make_shared<PropertiesDictionary>());
}

// ---- Layout cache ---------------------------------------------------------------------------------

uint64_t LogEventInfo::NewLayoutIdentity() noexcept {
  // Each call returns a new identity, starting at 1.
  return g_layoutIdentity.fetch_add(1, std::memory_order_relaxed) + 1;
}

void LogEventInfo::AddCachedLayoutValue(uint64_t layoutIdentity, Platform::Value value) const {
  LayoutCache* cache = layoutCache_.load(std::memory_order_acquire);
  if (cache == nullptr) {
    auto created = std::make_unique<LayoutCache>();
    // The thread that loses this race lets its unique_ptr free its own cache and uses the
    // winner's, which the failed compare-exchange loaded into cache.
    if (layoutCache_.compare_exchange_strong(cache, created.get(), std::memory_order_acq_rel)) {
      cache = created.release();
    }
  }
  cache->Add(layoutIdentity, std::move(value));
}

bool LogEventInfo::TryGetCachedLayoutValue(uint64_t layoutIdentity, Platform::Value& value) const {
  const LayoutCache* cache = layoutCache_.load(std::memory_order_acquire);
  // An event with no cache reports a miss without creating one.
  return cache != nullptr && cache->TryGet(layoutIdentity, value);
}

// ---- Call site ------------------------------------------------------------------------------------

Internal::CallSiteInformation& LogEventInfo::GetCallSiteInformationInternal() {
  Internal::CallSiteInformation* callSite = callSite_.load(std::memory_order_acquire);
  if (callSite == nullptr) {
    auto created = std::make_unique<Internal::CallSiteInformation>();
    // Same race handling as the layout cache: the losing thread drops its record and uses the one
    // already stored.
    if (callSite_.compare_exchange_strong(callSite, created.get(), std::memory_order_acq_rel)) {
      callSite = created.release();
    }
  }
  return *callSite;
}

void LogEventInfo::SetCallerInfo(std::string callerClassName, std::string callerMethodName, std::string callerFilePath,
                                 std::optional<int32_t> callerLineNumber) {
  // Recording caller details creates the call-site record if there is none yet.
  GetCallSiteInformationInternal().SetCallerInfo(std::move(callerClassName), std::move(callerMethodName),
                                                 std::move(callerFilePath), callerLineNumber);
}

void LogEventInfo::SetStackTrace(Platform::StackTrace stackTrace, int32_t userStackFrame) {
  GetCallSiteInformationInternal().SetStackTrace(std::move(stackTrace), false, userStackFrame, nullptr);
}

bool LogEventInfo::HasStackTrace() const noexcept {
  const Internal::CallSiteInformation* callSite = CallSiteInformation();
  return callSite != nullptr && callSite->HasStackTrace();
}

std::string LogEventInfo::CallerClassName() const {
  const Internal::CallSiteInformation* callSite = CallSiteInformation();
  // Without a call-site record each caller getter returns an empty string or 0; the flags passed
  // differ between the class name and the member name.
  return callSite != nullptr ? callSite->GetCallerClassName(nullptr, true, true, true) : std::string();
}

std::string LogEventInfo::CallerMemberName() const {
  const Internal::CallSiteInformation* callSite = CallSiteInformation();
  return callSite != nullptr ? callSite->GetCallerMethodName(nullptr, false, true, true) : std::string();
}

std::string LogEventInfo::CallerFilePath() const {
  const Internal::CallSiteInformation* callSite = CallSiteInformation();
  return callSite != nullptr ? callSite->GetCallerFilePath(0) : std::string();
}

int32_t LogEventInfo::CallerLineNumber() const {
  const Internal::CallSiteInformation* callSite = CallSiteInformation();
  return callSite != nullptr ? callSite->GetCallerLineNumber(0) : 0;
}

// ---- Text -----------------------------------------------------------------------------------------

std::string LogEventInfo::ToString() const {
  // Reading FormattedMessage here may format the message and publish the result as a side effect.
  return Platform::Format(Platform::CultureInfo::InvariantCulture(), "Log Event: Logger='{0}' Level={1} Message='{2}'",
                          LoggerName(), Level().Name(), FormattedMessage());
}

}  // namespace Inkwell
