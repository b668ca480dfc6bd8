/*
 * Implements registry keys over a process-wide RegistryStore. Install swaps the store under a
 * mutex, and Registry::CurrentUser opens the hive root, which has an empty store path. Each
 * RegistryKey keeps its own shared_ptr to the store, together with the store path and display name
 * it was opened with. CreateSubKey and OpenSubKey extend both strings through AppendPath and
 * return a new key sharing that store. Every operation first checks that the key is still open,
 * and writes also check that it is writable, before delegating to the store.
 */
#include "platform/Registry.h"

#include <mutex>
#include <utility>

#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Display name of the root key: every key name starts with it, but store paths never include it.
constexpr std::string_view kHiveName = "HKEY_CURRENT_USER";

// Holds the process-wide store; the mutex guards only swapping and copying the pointer, not the
// calls made into the store.
struct InstalledStore {
  std::mutex mutex;
  std::shared_ptr<RegistryStore> store;
};

InstalledStore& GetInstalled() {
  static InstalledStore* installed = new InstalledStore();  // never destroyed, like the other installed services
  return *installed;
}

// Appends the non-empty names of a backslash-separated relative path to a store path and to a
// key name ("a\\\\b\\" is "a\b").
void AppendPath(std::string_view relative, std::string& path, std::string& name) {
  std::size_t start = 0;
  // Using <= lets the text after the last backslash count as a part. Adding "Software\Classes" to
  // path "" and name "HKEY_CURRENT_USER" gives path "Software\Classes" and name
  // "HKEY_CURRENT_USER\Software\Classes". Empty input leaves both unchanged.
  while (start <= relative.size()) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string_view::npos) end = relative.size();
    // Empty parts from doubled, leading or trailing backslashes are dropped, which keeps store
    // paths free of empty names.
    if (end > start) {
      std::string_view part = relative.substr(start, end - start);
      if (!path.empty()) path += '\\';
      path += part;
      name += '\\';
      name += part;
    }
    start = end + 1;
  }
}

RegistryValueKind KindOf(const RegistryValue& value) {
  // The case numbers follow the order of RegistryValue's alternatives, so index 4, the int64_t,
  // falls to QWord; reordering the variant means changing these cases.
  switch (value.index()) {
    case 0: return RegistryValueKind::String;
    case 1: return RegistryValueKind::MultiString;
    case 2: return RegistryValueKind::Binary;
    case 3: return RegistryValueKind::DWord;
    default: return RegistryValueKind::QWord;
  }
}

bool Fits(const RegistryValue& value, RegistryValueKind kind) {
  switch (kind) {
    case RegistryValueKind::String:
    case RegistryValueKind::ExpandString: return std::holds_alternative<std::string>(value);
    case RegistryValueKind::MultiString: return std::holds_alternative<std::vector<std::string>>(value);
    case RegistryValueKind::Binary:
    case RegistryValueKind::None: return std::holds_alternative<Bytes>(value);
    case RegistryValueKind::DWord: return std::holds_alternative<int32_t>(value);
    case RegistryValueKind::QWord: return std::holds_alternative<int64_t>(value);
    // Unknown accepts any value; the caller then derives the kind from the value's type.
    case RegistryValueKind::Unknown: return true;
  }
  // Reached only for a kind outside the enumerators, which is refused.
  return false;
}

}  // namespace

std::shared_ptr<RegistryStore> RegistryStore::Install(std::shared_ptr<RegistryStore> store) {
  InstalledStore& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  // Returns the previous store so a caller can reinstall it afterwards.
  return std::exchange(installed.store, std::move(store));
}

std::shared_ptr<RegistryStore> RegistryStore::Installed() {
  InstalledStore& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  // Returns a copy of the pointer, so the store stays alive for this holder even if another one is
  // installed meanwhile.
  return installed.store;
}

RegistryKey::RegistryKey(std::shared_ptr<RegistryStore> store, std::string path, std::string name, bool writable)
    : store_(std::move(store)), path_(std::move(path)), name_(std::move(name)), writable_(writable) {}

RegistryKey::~RegistryKey() { Close(); }

// Dropping the store pointer is what marks the key closed. Keys opened from this one hold their
// own pointer and stay usable.
void RegistryKey::Close() noexcept { store_.reset(); }

void RegistryKey::EnsureOpen() const {
  if (!store_) throw ObjectDisposedException(name_, Wordings::RegistryKeyClosed);
}

void RegistryKey::EnsureWritable() const {
  EnsureOpen();
  if (!writable_) throw UnauthorizedAccessException(Wordings::RegistryNoWrite);
}

std::shared_ptr<RegistryKey> RegistryKey::CreateSubKey(std::string_view path) {
  EnsureWritable();
  // Copies are extended so that this key's own path and name stay unchanged.
  std::string subPath = path_;
  std::string subName = name_;
  AppendPath(path, subPath, subName);
  store_->CreateKey(subPath);
  return std::make_shared<RegistryKey>(store_, std::move(subPath), std::move(subName), true);
}

std::shared_ptr<RegistryKey> RegistryKey::OpenSubKey(std::string_view path, bool writable) {
  EnsureOpen();
  std::string subPath = path_;
  std::string subName = name_;
  AppendPath(path, subPath, subName);
  // A missing key is reported as null rather than as an exception; the new key's writability comes
  // from the caller's argument.
  if (!store_->KeyExists(subPath)) return nullptr;
  return std::make_shared<RegistryKey>(store_, std::move(subPath), std::move(subName), writable);
}

std::optional<RegistryValue> RegistryKey::GetValue(std::string_view name) const {
  EnsureOpen();
  std::optional<RegistryData> data = store_->GetValue(path_, std::string(name));
  if (!data) return std::nullopt;
  // Expansion happens only on read, so the store keeps the unexpanded text. A non-string value
  // stored as ExpandString is returned as it is.
  if (data->kind == RegistryValueKind::ExpandString) {
    if (const auto* text = std::get_if<std::string>(&data->value)) return Environment::ExpandEnvironmentVariables(*text);
  }
  return std::move(data->value);
}

RegistryValueKind RegistryKey::GetValueKind(std::string_view name) const {
  EnsureOpen();
  std::optional<RegistryData> data = store_->GetValue(path_, std::string(name));
  // Unlike GetValue, a missing value is an error here.
  if (!data) throw IOException(Wordings::RegistryValueNotFound);
  return data->kind;
}

void RegistryKey::SetValue(std::string_view name, RegistryValue value) {
  SetValue(name, std::move(value), RegistryValueKind::Unknown);
}

void RegistryKey::SetValue(std::string_view name, RegistryValue value, RegistryValueKind kind) {
  EnsureWritable();
  // The check runs before the kind is resolved, so Unknown passes any value. For example, a
  // std::string given with DWord is refused and nothing reaches the store.
  if (!Fits(value, kind)) throw ArgumentException(Wordings::RegistryKindMismatch);
  if (kind == RegistryValueKind::Unknown) kind = KindOf(value);
  store_->SetValue(path_, std::string(name), RegistryData{kind, std::move(value)});
}

std::shared_ptr<RegistryKey> Registry::CurrentUser() {
  std::shared_ptr<RegistryStore> store = RegistryStore::Installed();
  if (!store) throw PlatformNotSupportedException(Wordings::RegistryNotSupported);
  // The empty store path addresses the hive root, which the store always has.
  return std::make_shared<RegistryKey>(std::move(store), std::string(), std::string(kHiveName), true);
}

}  // namespace Platform
