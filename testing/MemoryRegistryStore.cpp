/*
 * Keeps registry keys in a map ordered and matched ignoring case, with a root at the empty path
 * made up front; each key holds its values in a map that works the same way. Store implements the
 * RegistryStore calls under one mutex. MemoryRegistryStore installs the Store for its own
 * lifetime, sets its two refusal switches under the same mutex and renders the keys as text in
 * Dump.
 */
#include "testing/MemoryRegistryStore.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace TestSupport {

namespace {

const char* KindName(Platform::RegistryValueKind kind) {
  switch (kind) {
    case Platform::RegistryValueKind::String: return "String";
    case Platform::RegistryValueKind::ExpandString: return "ExpandString";
    case Platform::RegistryValueKind::Binary: return "Binary";
    case Platform::RegistryValueKind::DWord: return "DWord";
    case Platform::RegistryValueKind::MultiString: return "MultiString";
    case Platform::RegistryValueKind::QWord: return "QWord";
    case Platform::RegistryValueKind::None: return "None";
    case Platform::RegistryValueKind::Unknown: break;
  }
  return "Unknown";
}

// Strings are quoted and both integer widths are decimal. Lists of strings are bracketed and
// comma-separated. Any other alternative is printed as bytes, two hex digits each, separated by
// blanks.
std::string DataText(const Platform::RegistryValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
  if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
  if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
  std::string result = "[";
  if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
    for (std::size_t i = 0; i < texts->size(); ++i) result += (i ? ", \"" : "\"") + (*texts)[i] + "\"";
  } else {
    const auto& bytes = std::get<Platform::Bytes>(value);
    for (std::size_t i = 0; i < bytes.size(); ++i) result += (i ? " " : "") + Platform::ToHex(bytes[i], 2, false);
  }
  return result + "]";
}

}  // namespace

class MemoryRegistryStore::Store final : public Platform::RegistryStore {
 public:
  // path keeps the spelling of the first write. A later write in another case finds this entry
  // through the ignore-case map and leaves the spelling as it was.
  struct Key {
    std::string path;  // as first written
    std::map<std::string, Platform::RegistryData, Platform::OrdinalIgnoreCaseLess> values;
  };

  Store() { keys_.emplace("", Key{}); }

  bool KeyExists(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return keys_.contains(path);
  }

  // Creates each backslash prefix in turn: "A\\B\\C" checks "A", then "A\\B", then "A\\B\\C". Only
  // missing keys are checked against FailAt, so a key that already exists passes. A failure
  // partway leaves the earlier prefixes created. An empty path finds the root and returns.
  void CreateKey(const std::string& path) override {
    std::lock_guard lock(mutex_);
    for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
      const std::string prefix = path.substr(0, end);
      if (!keys_.contains(prefix)) {
        ThrowIfFailing(prefix);
        keys_.emplace(prefix, Key{prefix, {}});
      }
      if (end == std::string::npos) return;
    }
  }

  std::optional<Platform::RegistryData> GetValue(const std::string& path, const std::string& name) override {
    std::lock_guard lock(mutex_);
    auto key = keys_.find(path);
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.values.find(name);
    if (value == key->second.values.end()) return std::nullopt;
    return value->second;
  }

  // Refusals come in this order: missing key, then FailAt, then kind None. A write to an existing
  // name, in any case, replaces the data and keeps the old spelling.
  void SetValue(const std::string& path, const std::string& name, Platform::RegistryData data) override {
    std::lock_guard lock(mutex_);
    auto key = keys_.find(path);
    if (key == keys_.end()) throw Platform::IOException("The specified registry key does not exist.");
    ThrowIfFailing(path);
    if (refuseKindNone_ && data.kind == Platform::RegistryValueKind::None) {
      throw Platform::IOException("The parameter is incorrect.");
    }
    auto& values = key->second.values;
    if (auto found = values.find(name); found != values.end()) {
      found->second = std::move(data);  // the name keeps its first spelling
    } else {
      values.emplace(name, std::move(data));
    }
  }

  void ThrowIfFailing(const std::string& path) const {
    // With no failure set it never throws; otherwise the path must match failPath_ ignoring case.
    if (failure_ && Platform::EqualsOrdinalIgnoreCase(path, failPath_)) std::rethrow_exception(failure_);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Key, Platform::OrdinalIgnoreCaseLess> keys_;
  bool refuseKindNone_ = false;
  std::string failPath_;
  std::exception_ptr failure_;
};

// store_ is declared before previous_, so store_ exists when Install runs.
MemoryRegistryStore::MemoryRegistryStore()
    : store_(std::make_shared<Store>()), previous_(Platform::RegistryStore::Install(store_)) {}

MemoryRegistryStore::~MemoryRegistryStore() { Platform::RegistryStore::Install(previous_); }

void MemoryRegistryStore::RefuseKindNone(bool refuse) {
  std::lock_guard lock(store_->mutex_);
  store_->refuseKindNone_ = refuse;
}

void MemoryRegistryStore::FailAt(std::string path, std::exception_ptr failure) {
  std::lock_guard lock(store_->mutex_);
  store_->failPath_ = std::move(path);
  store_->failure_ = std::move(failure);
}

std::string MemoryRegistryStore::Dump() const {
  std::lock_guard lock(store_->mutex_);
  std::string text;
  for (const auto& [path, key] : store_->keys_) {
    // The root is listed, as HKEY_CURRENT_USER alone, only when it holds values.
    if (path.empty() && key.values.empty()) continue;
    text += "HKEY_CURRENT_USER";
    if (!path.empty()) text += "\\" + key.path;
    text += "\n";
    for (const auto& [name, data] : key.values) {
      text += "  " + (name.empty() ? std::string("@") : name) + " = " + KindName(data.kind) + " " + DataText(data.value) + "\n";
    }
  }
  return text;
}

}  // namespace TestSupport
