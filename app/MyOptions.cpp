/*
 * Loads, creates and edits the JSON settings file in the working folder, keeping its path, the
 * loaded data and the silent flag in one function-local state. InitConfig needs MainDir from
 * MyInit::InitVars: it writes DefaultSettings when the file is missing or blank, loads it, then
 * reads "Silent". AddOrUpdateAppSettings rewrites one key's line through the text-based
 * EditAppSettings, writes the result to the file in one step and reloads the data. Failures are
 * written to the console instead of thrown, except running out of memory, which is rethrown.
 */
#include "app/MyOptions.h"

#include <new>
#include <vector>

#include "app/MyConsole.h"
#include "app/MyInit.h"
#include "app/MyShell.h"
#include "app/STRINGHE.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

constexpr std::string_view kFileName = "appsettings.json";

struct OptionsState {
  std::string settingsPath;
  Platform::ConfigurationData config;
  bool silent = false;
};

OptionsState& State() {
  static OptionsState state;
  return state;
}

// A view over the same bytes, no copy, so the text must outlive the span.
Platform::ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The file's text read as UTF-8, or in the encoding a byte-order mark names (the mark dropped).
std::string ReadText(const std::string& path) {
  const Platform::Bytes bytes = MyShell::ReadAllBytes(path);
  // A byte-order mark selects the decoder and is skipped; otherwise the bytes are read as UTF-8.
  if (auto preamble = Platform::Encoding::DetectPreamble(bytes)) {
    return preamble->encoding->GetString(Platform::ByteSpan(bytes).subspan(preamble->length));
  }
  return Platform::Encoding::UTF8()->GetString(bytes);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const std::string& MyOptions::SettingsPath() { return State().settingsPath; }
const Platform::ConfigurationData& MyOptions::Config() { return State().config; }

std::optional<std::string> MyOptions::GetSetting(std::string_view key) {
  // Find returns null for an absent key, and the optional it points to may itself be empty; both
  // give nullopt.
  const std::optional<std::string>* value = State().config.Find(key);
  return value ? *value : std::nullopt;
}

bool MyOptions::Silent() { return State().silent; }
void MyOptions::SetSilent(bool silent) { State().silent = silent; }

void MyOptions::InitConfig() {
  OptionsState& state = State();
  state.settingsPath = MyShell::Combine(MyInit::MainDir(), std::string(kFileName));
  try {
    // A missing file, or one with nothing in it, gets the default content.
    if (!MyShell::FileExists(state.settingsPath) || Platform::IsNullOrWhiteSpace(ReadText(state.settingsPath))) {
      CreateDefaultConfig();
    }
    state.config = Platform::JsonConfiguration::Load(MyInit::MainDir(), kFileName);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // On any failure, the settings are emptied and silent is turned off, and the return skips the
    // read of "Silent" below.
    state.config = {};
    state.silent = false;
    MyConsole::WriteError(STRINGHE::FileCorrupted() + state.settingsPath + "\n" +
                          Platform::ExceptionMessage(std::current_exception()));
    return;
  }
  // Only the exact text "1" turns silent on; "true" or "01" leave it off.
  state.silent = GetSetting("Silent").value_or("0") == "1";
}

void MyOptions::CreateDefaultConfig() { Platform::AtomicFile::WriteAllBytes(State().settingsPath, AsBytes(DefaultSettings)); }

std::string MyOptions::GetAutoSilentState() { return GetSetting("Silent").value_or("0") == "1" ? "ON" : "OFF"; }

void MyOptions::AddOrUpdateAppSettings(const std::string& key, const std::string& value) {
  OptionsState& state = State();
  try {
    // A missing file is edited as empty text.
    const std::string text = MyShell::FileExists(state.settingsPath) ? ReadText(state.settingsPath) : std::string();
    Platform::AtomicFile::WriteAllBytes(state.settingsPath, AsBytes(EditAppSettings(text, key, value)));
    state.config = Platform::JsonConfiguration::Load(MyInit::MainDir(), kFileName);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    try {
      Platform::Console::Out()->WriteLine(STRINGHE::WritingSettings() +
                                          Platform::ExceptionToString(std::current_exception()));
    } catch (const Platform::IOException&) {
    }
  }
}

// Works line by line on raw text, not on parsed JSON, and puts the value in as given, so a string
// value must arrive already quoted.
std::string MyOptions::EditAppSettings(std::string_view text, std::string_view key, std::string_view value) {
  std::vector<std::string> lines;
  bool found = false;
  // Matching on the quoted key keeps "Silent" from matching a line that starts with "SilentMode".
  const std::string quotedKey = "\"" + std::string(key) + "\"";
  const std::string keyLine = "  " + quotedKey + ": " + std::string(value);
  if (!Platform::IsNullOrWhiteSpace(text)) {
    std::size_t start = 0;
    while (true) {
      const std::size_t lineFeed = text.find('\n', start);
      std::string_view piece = text.substr(start, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - start);
      // A carriage return is dropped only before a line feed; the output always uses "\r\n".
      if (lineFeed != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      const std::string_view trimmed = Platform::Trim(piece);
      // Every line that starts with the quoted key is replaced, so a duplicate key is rewritten at
      // each place.
      if (StartsWith(trimmed, quotedKey)) {
        // For example, the line "\"Silent\": 0," with value 1 becomes "  \"Silent\": 1,", so the
        // comma before the next entry stays.
        lines.push_back(EndsWith(trimmed, ",") ? keyLine + "," : keyLine);
        found = true;
      } else {
        // Lines that do not match are kept as they were, with their original indentation.
        lines.emplace_back(piece);
      }
      if (lineFeed == std::string_view::npos) break;
      start = lineFeed + 1;
    }
  }
  if (!found) {
    // Looks from the end for the last line that is only "}", where the new key is inserted.
    for (std::size_t i = lines.size(); i-- > 0;) {
      if (Platform::Trim(lines[i]) != "}") continue;
      if (i > 0) {
        const std::string_view before = Platform::Trim(lines[i - 1]);
        // The entry before it gets a comma unless it already has one or is the opening "{".
        if (!EndsWith(before, ",") && before != "{") lines[i - 1] += ",";
      }
      // For example, "{", "\"A\": 1", "}" with key B and value 2 gives "{", "\"A\": 1,", "  \"B\":
      // 2", "}".
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), keyLine);
      break;
    }
  }
  std::string edited;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The lines are joined with "\r\n", and no line end is added after the last one.
    if (i > 0) edited += "\r\n";
    edited += lines[i];
  }
  return edited;
}

void MyOptions::ResetForTesting() { State() = OptionsState{}; }

}  // namespace Quillon
