/*
 * Finds the text encoding for a MIME charset name using one process-wide FinderState. That state
 * holds a table keyed by upper-cased names, seeded with "UTF8" and "BINARY", and an optional
 * fallback function, both guarded by one mutex. FindEncoding checks the table and copies the
 * fallback under the lock, then releases it, so neither the platform lookup nor the fallback runs
 * while the mutex is held. AddMapping, Reset and the fallback accessors use the same mutex.
 */
#include "msg_reader/mime/EncodingFinder.h"

#include <mutex>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Decode {

namespace {

struct FinderState {
  std::mutex mutex;
  std::unordered_map<std::string, EncodingFinder::EncodingPtr> table;
  EncodingFinder::FallbackDecoderFunction fallback;
};

// Clearing first means Reset drops every added mapping; the fallback is left alone.
void FillDefaults(FinderState& state) {
  state.table.clear();
  state.table.emplace("UTF8", Platform::Encoding::UTF8());
  state.table.emplace("BINARY", Platform::Encoding::ASCII());
}

FinderState& State() {
  // Built on first use; function-static initialization runs once even with concurrent first calls.
  static auto* state = [] {
    auto* s = new FinderState();  // never destroyed: used by other statics' destructors' callers
    FillDefaults(*s);
    return s;
  }();
  return *state;
}

std::string RemoveAll(std::string text, std::string_view part) {
  // The search resumes at the erase point, because the text after it has shifted left.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

EncodingFinder::EncodingPtr FromPlatform(const std::string& upper, std::string_view name) {
  // Any name containing "WINDOWS" or "CP" is read as a code page. "windows-1252" is upper-cased,
  // stripped to "1252", and parsed as page 1252.
  if (upper.find("WINDOWS") == std::string::npos && upper.find("CP") == std::string::npos) {
    return Platform::Encoding::GetEncoding(name);
  }
  const std::string digits = RemoveAll(RemoveAll(RemoveAll(upper, "CP"), "WINDOWS"), "-");
  return Platform::Encoding::GetEncoding(Platform::Int32::Parse(digits));
}

}  // namespace

EncodingFinder::EncodingPtr EncodingFinder::FindEncoding(std::string_view characterSet) {
  const std::string upper = Platform::ToUpperInvariant(characterSet);
  FallbackDecoderFunction fallback;
  {
    FinderState& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.table.find(upper);
    // A table hit returns before the platform is asked, so AddMapping can override any platform
    // name.
    if (it != state.table.end()) return it->second;
    // The fallback is copied so it can be called after the lock is released.
    fallback = state.fallback;
  }
  try {
    return FromPlatform(upper, characterSet);
  } catch (const Platform::ArgumentException&) {
    // Without a fallback, a name the platform refuses yields UTF-8.
    if (!fallback) return Platform::Encoding::UTF8();
    // The fallback receives the name as given, not upper-cased.
    if (EncodingPtr encoding = fallback(std::string(characterSet))) return encoding;
    // A null answer from the fallback rethrows the platform's original ArgumentException.
    throw;
  }
}

void EncodingFinder::AddMapping(std::string_view characterSet, EncodingPtr encoding) {
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  FinderState& state = State();
  std::lock_guard lock(state.mutex);
  // The key is upper-cased so lookups ignore case; an existing entry under that key is replaced.
  state.table[Platform::ToUpperInvariant(characterSet)] = std::move(encoding);
}

void EncodingFinder::Reset() {
  FinderState& state = State();
  std::lock_guard lock(state.mutex);
  FillDefaults(state);
}

EncodingFinder::FallbackDecoderFunction EncodingFinder::FallbackDecoder() {
  FinderState& state = State();
  std::lock_guard lock(state.mutex);
  return state.fallback;
}

void EncodingFinder::SetFallbackDecoder(FallbackDecoderFunction fallback) {
  FinderState& state = State();
  std::lock_guard lock(state.mutex);
  state.fallback = std::move(fallback);
}

}  // namespace RivUroraz::Mime::Decode
