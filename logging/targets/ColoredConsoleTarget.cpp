/*
 * Writes each rendered log event to standard output or error as one line, coloured by the first
 * matching row rule and, optionally, by word rules. Word rules mark their matches inline with
 * tags: a BEL followed by foreground and background letters, the matched text, then BEL and 'X'.
 * Any literal BEL is doubled first. ColorizeEscapeSequences walks the tagged text with a stack of
 * colour states and drives the chosen printer. InitializeTarget must run before any writing: it
 * decides whether logging is paused or colours are off, and it picks the ANSI or system printer.
 * Each row is written under the console lock through AcquireTextWriter, colour changes and writes,
 * then ReleaseTextWriter, which also runs when writing throws.
 */
#include "logging/targets/ColoredConsoleTarget.h"

#include <optional>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "platform/CultureInfo.h"
#include "platform/Environment.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

constexpr char kBel = '\a';
// The NoChange tag letter. ColorizeEscapeSequences compares the foreground letter against it and
// the background offset against 16 to leave a colour as it is.
constexpr char kNoChangeTag = 'A' + 16;

// The tag letter of a rule colour ('A' + value; 'Q' for NoChange).
char TagLetter(ConsoleOutputColor color) { return static_cast<char>('A' + static_cast<int>(color)); }

// A literal BEL becomes BEL BEL, so that it never reads as a tag.
std::string EscapeColorCodes(const std::string& message) {
  // Without a BEL, nothing can be mistaken for a tag, so the message is returned unchanged.
  if (message.find(kBel) == std::string::npos) return message;
  std::string escaped;
  escaped.reserve(message.size() + 8);
  for (char c : message) {
    escaped.push_back(c);
    if (c == kBel) escaped.push_back(kBel);
  }
  return escaped;
}

// The bytes of text that belong to tags (and escaped BELs): a word match must not cut into them.
// Empty when the text holds no BEL.
std::vector<bool> TagBytes(const std::string& text) {
  std::vector<bool> tag;
  // An empty result means there are no tags, which lets CutsIntoTag return at once.
  if (text.find(kBel) == std::string::npos) return tag;
  tag.assign(text.size(), false);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != kBel) {
      ++i;
      continue;
    }
    // Escaped BEL pairs and closing BEL 'X' tags take two bytes, while opening tags take three
    // (BEL plus two colour letters). A BEL near the end marks only the bytes that exist.
    const std::size_t length = (i + 1 < text.size() && (text[i + 1] == kBel || text[i + 1] == 'X')) ? 2 : 3;
    for (std::size_t k = i; k < i + length && k < text.size(); ++k) tag[k] = true;
    i += length;
  }
  return tag;
}

// A match is dropped when any of its bytes is a tag byte. For example, with a closing tag at bytes
// 10 and 11, an "X" match at index 11 of length 1 cuts into it.
bool CutsIntoTag(const std::vector<bool>& tag, const ConsoleWordHighlightingRule::Match& match) {
  if (tag.empty()) return false;
  for (std::size_t k = match.index; k < match.index + match.length && k < tag.size(); ++k) {
    if (tag[k]) return true;
  }
  return false;
}

// One level of the colour stack in ColorizeEscapeSequences; none in a part means that part was
// never set.
struct ColorState {
  OptionalColor foreground;
  OptionalColor background;
  friend bool operator==(const ColorState&, const ColorState&) = default;
};

}  // namespace

// NoColor starts as a fixed value read from NO_COLOR at construction. The system printer serves
// until InitializeTarget picks the real one.
ColoredConsoleTarget::ColoredConsoleTarget()
    : noColor_(std::make_shared<Layouts::TypedLayout<bool>>(NoColorFromEnvironment())),
      rowRules_(std::make_shared<const RowRules>()),
      wordRules_(std::make_shared<const WordRules>()),
      printer_(std::make_shared<ColoredConsoleSystemPrinter>()) {}

ColoredConsoleTarget::ColoredConsoleTarget(std::string name) : ColoredConsoleTarget() { SetName(std::move(name)); }

ColoredConsoleTarget::~ColoredConsoleTarget() {
  try {
    Dispose();
  } catch (...) {
    // A destructor never throws; the footer is lost.
  }
}

// ---- Options ----

bool ColoredConsoleTarget::ErrorStream() const {
  const std::shared_ptr<Layouts::TypedLayout<bool>> stdErr = StdErr();
  // Only a fixed layout that renders true counts; a layout that varies per event reports false.
  return stdErr != nullptr && stdErr->IsFixed() && stdErr->FixedValue();
}

void ColoredConsoleTarget::SetErrorStream(bool value) { SetStdErr(std::make_shared<Layouts::TypedLayout<bool>>(value)); }

std::shared_ptr<const Platform::Encoding> ColoredConsoleTarget::Encoding() const {
  return ConsoleTargetHelper::GetConsoleOutputEncoding(encoding_.Load(), IsInitialized(), PauseLogging());
}

void ColoredConsoleTarget::SetEncoding(std::shared_ptr<const Platform::Encoding> value) {
  // The value is kept only when the helper accepts it, so a rejected encoding leaves the previous
  // one in place.
  if (ConsoleTargetHelper::SetConsoleOutputEncoding(value, IsInitialized(), PauseLogging())) {
    encoding_.Store(std::move(value));
  }
}

// Returns a copy. The setters replace the whole shared vector instead of editing it, so a row
// already iterating a loaded vector keeps a consistent list.
ColoredConsoleTarget::RowRules ColoredConsoleTarget::RowHighlightingRules() const { return *rowRules_.Load(); }

void ColoredConsoleTarget::SetRowHighlightingRules(RowRules value) {
  rowRules_.Store(std::make_shared<const RowRules>(std::move(value)));
}

ColoredConsoleTarget::WordRules ColoredConsoleTarget::WordHighlightingRules() const { return *wordRules_.Load(); }

void ColoredConsoleTarget::SetWordHighlightingRules(WordRules value) {
  wordRules_.Store(std::make_shared<const WordRules>(std::move(value)));
}

bool ColoredConsoleTarget::NoColorFromEnvironment() {
  const std::optional<std::string> value = Platform::Environment::GetEnvironmentVariable("NO_COLOR");
  if (!value) return false;
  // The value is trimmed and upper-cased with the current culture, so " true " or "1" disables
  // colours; any other value, including an empty one, does not.
  const std::string upper = Platform::CultureInfo::CurrentCulture().ToUpper(Platform::Trim(*value));
  return upper == "1" || upper == "TRUE";
}

// ---- Life cycle ----

void ColoredConsoleTarget::InitializeTarget() {
  // Both flags are cleared first so a re-initialization starts fresh; the checks below can only
  // set them.
  pauseLogging_.store(false);
  disableColors_.store(false);
  if (DetectConsoleAvailable()) {
    std::string reason;
    // When the console is judged unavailable, logging pauses: Write, the header and the footer are
    // all skipped from then on.
    if (!ConsoleTargetHelper::IsConsoleAvailable(reason)) {
      pauseLogging_.store(true);
      InternalLogger::Info(
          "{0}: Console detected as turned off. Set DetectConsoleAvailable=false to skip detection. Reason: {1}", *this,
          reason);
    }
  }
  if (const std::shared_ptr<const Platform::Encoding> encoding = encoding_.Load()) {
    ConsoleTargetHelper::SetConsoleOutputEncoding(encoding, true, PauseLogging());
  }
  // The null event is used to render the stderr, NoColor and header layouts during initialization.
  const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
  if (DetectOutputRedirected()) {
    try {
      const bool stdErr = RenderStdErr(*nullEvent);
      // Only the stream this target would write to is checked, and colours are turned off when
      // that stream is redirected.
      if (stdErr ? Platform::Console::IsErrorRedirected() : Platform::Console::IsOutputRedirected()) {
        // The platform's writers write through, so AutoFlush never needs switching on here.
        disableColors_.store(true);
        InternalLogger::Info(
            "{0}: Console output is redirected so no colors. Set DetectOutputRedirected=false to skip detection.",
            *this);
      }
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // Failures the helper marks as needing immediate rethrow propagate; any other failure is
      // logged and colours stay on.
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Error(error, "{0}: Failed checking if Console Output Redirected.", *this);
    }
  }
  if (!DisableColors()) {
    const std::shared_ptr<Layouts::TypedLayout<bool>> noColor = NoColor();
    // Rendered with false as the default; true turns colours off for every row.
    if (RenderLogEvent<bool>(noColor.get(), nullEvent.get(), false)) {
      disableColors_.store(true);
      InternalLogger::Info("{0}: Environment with NO_COLOR, so colors are disabled. Set NoColor=false to skip detection.",
                           *this);
    }
  }
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
  // The header goes through the normal colour path, but with the printer set at construction or by
  // an earlier initialization, because the choice below comes later.
  if (const std::shared_ptr<Layouts::Layout> header = Header(); header != nullptr && !PauseLogging()) {
    WriteToOutput(*nullEvent, RenderLogEvent(header, *nullEvent));
  }
  if (EnableAnsiOutput()) {
    printer_ = std::make_shared<ColoredConsoleAnsiPrinter>();
  } else {
    printer_ = std::make_shared<ColoredConsoleSystemPrinter>();
  }
}

void ColoredConsoleTarget::CloseTarget() {
  if (const std::shared_ptr<Layouts::Layout> footer = Footer(); footer != nullptr && !PauseLogging()) {
    const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
    WriteToOutput(*nullEvent, RenderLogEvent(footer, *nullEvent));
  }
  // Runs after the footer so the footer is not left in a buffer.
  ExplicitConsoleFlush();
}

void ColoredConsoleTarget::FlushAsync(AsyncContinuation asyncContinuation) {
  try {
    ExplicitConsoleFlush();
  } catch (...) {
    // The continuation is called exactly once, with the exception or with nullptr on success.
    asyncContinuation(std::current_exception());
    return;
  }
  asyncContinuation(nullptr);
}

void ColoredConsoleTarget::ExplicitConsoleFlush() {
  // Nothing to do when paused, or with AutoFlush, where each row is already flushed as it is
  // written.
  if (PauseLogging() || AutoFlush()) return;
  ConsoleTargetHelper::FlushOutputs(StdErr().get());
}

// ---- Writing ----

std::shared_ptr<Platform::ConsoleWriter> ColoredConsoleTarget::GetOutputStream(bool stdErr) const {
  return ConsoleTargetHelper::OutputFor(stdErr);
}

bool ColoredConsoleTarget::RenderStdErr(const LogEventInfo& logEvent) {
  const std::shared_ptr<Layouts::TypedLayout<bool>> stdErr = StdErr();
  return RenderLogEvent<bool>(stdErr.get(), &logEvent, false);
}

void ColoredConsoleTarget::Write(const LogEventInfo& logEvent) {
  // Events arriving while paused are dropped.
  if (PauseLogging()) return;
  WriteToOutput(logEvent, RenderLogEvent(Layout(), logEvent));
}

void ColoredConsoleTarget::WriteToOutput(const LogEventInfo& logEvent, const std::string& message) {
  try {
    WriteToOutputWithColor(logEvent, message);
  } catch (...) {
    ConsoleTargetHelper::PauseOnRaceFailure(*this, pauseLogging_, std::current_exception());
  }
}

const ConsoleRowHighlightingRule& ColoredConsoleTarget::GetMatchingRowHighlightingRule(const LogEventInfo& logEvent) const {
  // User rules come first, in order, with null entries skipped; the first whose condition holds
  // wins.
  for (const std::shared_ptr<ConsoleRowHighlightingRule>& rule : *rowRules_.Load()) {
    if (rule != nullptr && rule->CheckCondition(logEvent)) return *rule;
  }
  if (UseDefaultRowHighlightingRules()) {
    // The current printer's defaults are used next, and they differ by printer: under the ANSI
    // printer, Info has no default rule.
    for (const std::shared_ptr<ConsoleRowHighlightingRule>& rule : printer_->DefaultConsoleRowHighlightingRules()) {
      if (rule->CheckCondition(logEvent)) return *rule;
    }
  }
  return *ConsoleRowHighlightingRule::Default();
}

std::string ColoredConsoleTarget::GenerateColorEscapeSequences(const LogEventInfo& logEvent,
                                                               const std::string& message) const {
  // An empty message gets no tags.
  if (message.empty()) return message;
  // Literal BELs are doubled first so that only the tags added below start with a lone BEL.
  std::string text = EscapeColorCodes(message);
  for (const std::shared_ptr<ConsoleWordHighlightingRule>& rule : *wordRules_.Load()) {
    if (rule == nullptr || !rule->CheckCondition(logEvent)) continue;
    std::optional<std::vector<ConsoleWordHighlightingRule::Match>> matches = rule->GetWordsForHighlighting(text);
    if (!matches) continue;
    // The letters of an earlier rule's tags are no text: a needle such as "X" must not split them.
    const std::vector<bool> tag = TagBytes(text);
    std::erase_if(*matches, [&](const ConsoleWordHighlightingRule::Match& match) { return CutsIntoTag(tag, match); });
    if (matches->empty()) continue;
    std::string tagged;
    // Each match adds five bytes: BEL and two colour letters before it, BEL and 'X' after it.
    tagged.reserve(text.size() + matches->size() * 5);
    std::size_t copied = 0;
    for (const ConsoleWordHighlightingRule::Match& match : *matches) {
      // copied tracks the end of the previous match, so matches must be in ascending order and
      // must not overlap.
      tagged.append(text, copied, match.index - copied);
      tagged.push_back(kBel);
      tagged.push_back(TagLetter(rule->ForegroundColor()));
      tagged.push_back(TagLetter(rule->BackgroundColor()));
      tagged.append(text, match.index, match.length);
      tagged.push_back(kBel);
      tagged.push_back('X');
      copied = match.index + match.length;
    }
    // Appends the tail after the last match.
    tagged.append(text, copied);
    text = std::move(tagged);
  }
  return text;
}

void ColoredConsoleTarget::WriteToOutputWithColor(const LogEventInfo& logEvent, const std::string& message) {
  std::string colorMessage = message;
  bool wordHighlighted = false;
  OptionalColor newForegroundColor;
  OptionalColor newBackgroundColor;
  if (!DisableColors()) {
    const ConsoleRowHighlightingRule& rule = GetMatchingRowHighlightingRule(logEvent);
    if (!wordRules_.Load()->empty()) {
      colorMessage = GenerateColorEscapeSequences(logEvent, message);
      // Any change, even just doubled BELs, sends the row through ColorizeEscapeSequences, which
      // turns each BEL pair back into one BEL.
      wordHighlighted = colorMessage != message;
    }
    // With colours disabled, both stay none, which leads to the plain write below.
    newForegroundColor = ToConsoleColor(rule.ForegroundColor());
    newBackgroundColor = ToConsoleColor(rule.BackgroundColor());
  }
  const std::shared_ptr<Platform::ConsoleWriter> consoleStream = GetOutputStream(RenderStdErr(logEvent));
  // No colour at all means the line is written plainly, without a printer.
  if (!wordHighlighted && !newForegroundColor && !newBackgroundColor) {
    ConsoleTargetHelper::WriteLineThreadSafe(*consoleStream, colorMessage, AutoFlush());
    return;
  }
  // A multi-line row with a row colour goes through the tag walker too, so colours are reset
  // around each line break. BELs are doubled first because the walker reads a lone BEL as a tag.
  if (!wordHighlighted && colorMessage.find('\n') != std::string::npos) {
    colorMessage = EscapeColorCodes(colorMessage);
    wordHighlighted = true;
  }
  WriteToOutputWithPrinter(*consoleStream, colorMessage, newForegroundColor, newBackgroundColor, wordHighlighted);
}

void ColoredConsoleTarget::WriteToOutputWithPrinter(Platform::ConsoleWriter& consoleStream, const std::string& message,
                                                    OptionalColor newForegroundColor, OptionalColor newBackgroundColor,
                                                    bool wordHighlighted) {
  // The whole row under the console lock: no other console line lands inside it.
  ConsoleTargetHelper::ScopedConsoleLock consoleLock;
  IColoredConsolePrinter& printer = *printer_;
  // A builder is borrowed from the layout pool and cleared; only the ANSI printer writes into it.
  auto lent = ReusableLayoutBuilder().Allocate();
  std::string& builder = lent.Result();
  builder.clear();
  Platform::ConsoleWriter& writer = printer.AcquireTextWriter(consoleStream, builder);
  OptionalColor oldForegroundColor;
  OptionalColor oldBackgroundColor;
  try {
    if (wordHighlighted) {
      oldForegroundColor = printer.ChangeForegroundColor(writer, newForegroundColor);
      oldBackgroundColor = printer.ChangeBackgroundColor(writer, newBackgroundColor);
      // Where the rule gives no colour, the row keeps the colour returned by the printer: the
      // console's colour for the system printer, none for ANSI.
      const OptionalColor rowForeground = newForegroundColor ? newForegroundColor : oldForegroundColor;
      const OptionalColor rowBackground = newBackgroundColor ? newBackgroundColor : oldBackgroundColor;
      ColorizeEscapeSequences(writer, message, oldForegroundColor, oldBackgroundColor, rowForeground, rowBackground);
      // Ends the line after the tagged text. The system printer writes a line break here; the ANSI
      // printer writes nothing and leaves the ending to release.
      printer.WriteLine(writer, "");
    } else {
      if (newForegroundColor) {
        oldForegroundColor = printer.ChangeForegroundColor(writer, newForegroundColor);
        // If the console already had this colour, there is nothing to restore. For example, with
        // the console Red and the rule Red, previous equals new, so release leaves the colour
        // alone.
        if (oldForegroundColor == newForegroundColor) oldForegroundColor.reset();
      }
      if (newBackgroundColor) {
        oldBackgroundColor = printer.ChangeBackgroundColor(writer, newBackgroundColor);
        if (oldBackgroundColor == newBackgroundColor) oldBackgroundColor.reset();
      }
      printer.WriteLine(writer, message);
    }
  } catch (...) {
    // Release also runs on failure, so colours are restored and the ANSI printer lets go of its
    // builder before the rethrow.
    printer.ReleaseTextWriter(writer, consoleStream, oldForegroundColor, oldBackgroundColor, AutoFlush());
    throw;
  }
  printer.ReleaseTextWriter(writer, consoleStream, oldForegroundColor, oldBackgroundColor, AutoFlush());
}

void ColoredConsoleTarget::ColorizeEscapeSequences(Platform::ConsoleWriter& writer, std::string_view message,
                                                   OptionalColor defaultForeground, OptionalColor defaultBackground,
                                                   OptionalColor rowForeground, OptionalColor rowBackground) {
  IColoredConsolePrinter& printer = *printer_;
  // These are the colours in effect before the row. They are used to clear colour around line
  // breaks and when a tag closes back to no colour.
  const ColorState defaults{defaultForeground, defaultBackground};
  // The bottom entry holds the row's colours and is never popped, so an unmatched close keeps the
  // row colour.
  std::vector<ColorState> stack{ColorState{rowForeground, rowBackground}};
  std::size_t runStart = 0;
  std::size_t p = 0;
  const std::size_t n = message.size();
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(message[p]);
    // Printable bytes only extend the current run. A run is written with one WriteSubString when a
    // control byte or the end of the message is reached.
    if (c > 31) {
      ++p;
      continue;
    }
    if (p > runStart) printer.WriteSubString(writer, message, runStart, p);
    const ColorState top = stack.back();
    if (c == '\r' || c == '\n') {
      // Back to the default colours around the line break, so a background does not fill the line.
      printer.ResetDefaultColors(writer, top.foreground != defaults.foreground ? defaults.foreground : std::nullopt,
                                 top.background != defaults.background ? defaults.background : std::nullopt);
      // A "\r\n" pair counts as one break of two bytes and is written together.
      const std::size_t breakLength = (c == '\r' && p + 1 < n && message[p + 1] == '\n') ? 2 : 1;
      printer.WriteSubString(writer, message, p, p + breakLength);
      p += breakLength;
      // The top colours are reapplied after the break, with the defaults passed as the old colours
      // because the reset put them back.
      printer.ChangeForegroundColor(writer, top.foreground, defaults.foreground);
      printer.ChangeBackgroundColor(writer, top.background, defaults.background);
    } else if (c == static_cast<unsigned char>(kBel) && p + 1 < n && message[p + 1] == kBel) {
      // An escaped pair is written as a single BEL.
      printer.WriteChar(writer, kBel);
      p += 2;
    } else if (c == static_cast<unsigned char>(kBel) && p + 1 < n && message[p + 1] == 'X') {
      p += 2;
      const ColorState popped = top;
      // The closing tag pops one level, but never the bottom entry.
      if (stack.size() > 1) stack.pop_back();
      const ColorState& current = stack.back();
      if (popped != current) {
        // A change to none writes nothing in either printer, so a part going from a colour to none
        // needs both parts reset to the defaults first.
        if ((popped.foreground && !current.foreground) || (popped.background && !current.background)) {
          printer.ResetDefaultColors(writer, defaults.foreground, defaults.background);
        }
        printer.ChangeForegroundColor(writer, current.foreground, popped.foreground);
        printer.ChangeBackgroundColor(writer, current.background, popped.background);
      }
    } else if (c == static_cast<unsigned char>(kBel) && p + 2 < n) {
      // The two letters after BEL give colour values as offsets from 'A', matching TagLetter.
      const int foreground = message[p + 1] - 'A';
      const int background = message[p + 2] - 'A';
      ColorState next = top;
      if (message[p + 1] != kNoChangeTag) {
        next.foreground = ToConsoleColor(static_cast<ConsoleOutputColor>(foreground));
        printer.ChangeForegroundColor(writer, next.foreground, top.foreground);
      }
      if (background != 16) {
        next.background = ToConsoleColor(static_cast<ConsoleOutputColor>(background));
        printer.ChangeBackgroundColor(writer, next.background, top.background);
      }
      // The new state is pushed even when both parts are unchanged, so every closing tag has an
      // entry to pop.
      stack.push_back(next);
      p += 3;
    } else {
      // A BEL at the end, or any other control character: written as it is.
      printer.WriteChar(writer, static_cast<char>(c));
      ++p;
    }
    runStart = p;
  }
  // Flushes the last run of printable text.
  if (n > runStart) printer.WriteSubString(writer, message, runStart, n);
}

}  // namespace Inkwell::Targets
