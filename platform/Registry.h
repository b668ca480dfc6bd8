// File: platform/Registry.h
//
// The per-user part of a hierarchical settings registry: keys named by backslash-separated paths,
// each with named values of a kind, the unnamed ("") value being the key's default value. Key and
// value names compare without regard to case (Text.h's ordinal ignore-case).
//
// This system has no such registry: keys live in an installed RegistryStore, and only tests install
// one (TestSupport::MemoryRegistryStore). With none installed, Registry::CurrentUser() raises
// PlatformNotSupportedException.
//
// Example:
//   auto classes = Platform::Registry::CurrentUser()->CreateSubKey("Software\\Classes\\.msg");
//   if (!classes->GetValue("")) classes->SetValue("", std::string("Vendor.msgfile"));
//   classes->Close();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Bytes.h"

namespace Platform {

enum class RegistryValueKind : int32_t {
  Unknown = 0,  // in SetValue: the kind that goes with the value's type
  String = 1,
  ExpandString = 2,
  Binary = 3,
  DWord = 4,
  MultiString = 7,
  QWord = 11,
  None = -1,
};

// A value's data: text (String, ExpandString), a list of texts (MultiString), bytes (Binary,
// None), a 32-bit number (DWord) or a 64-bit number (QWord).
using RegistryValue = std::variant<std::string, std::vector<std::string>, Bytes, int32_t, int64_t>;

struct RegistryData {
  RegistryValueKind kind = RegistryValueKind::String;
  RegistryValue value;
};

// Where keys live. Paths are key names joined by "\" without empty names, "" being the hive's root
// (which always exists); names compare without regard to case. Called from any thread.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  virtual bool KeyExists(const std::string& path) = 0;
  // CreateKey: creates the key and every missing key above it; an existing key is left as it is.
  virtual void CreateKey(const std::string& path) = 0;
  // GetValue: the value of that name in an existing key; nullopt when there is none.
  virtual std::optional<RegistryData> GetValue(const std::string& path, const std::string& name) = 0;
  // SetValue: adds or replaces the value of that name in an existing key.
  virtual void SetValue(const std::string& path, const std::string& name, RegistryData data) = 0;

  // Installs store for the whole process (null: none) and returns the one it replaces.
  static std::shared_ptr<RegistryStore> Install(std::shared_ptr<RegistryStore> store);
  // The installed store, or null.
  static std::shared_ptr<RegistryStore> Installed();
};

// An open key. A key opened read-only refuses writes; after Close every member but Close, Dispose
// and Name raises ObjectDisposedException "Cannot access a closed registry key." (object name: the
// key's name). Destroying the object closes it. Not for use by several threads at once.
class RegistryKey {
 public:
  RegistryKey(std::shared_ptr<RegistryStore> store, std::string path, std::string name, bool writable);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // "HKEY_CURRENT_USER" followed by "\" and each name as it was asked for.
  const std::string& Name() const noexcept { return name_; }

  // CreateSubKey: opens the key at the relative path for writing, creating it (and every missing
  // key on the way) when absent. Raises UnauthorizedAccessException "Cannot write to the registry
  // key." on a read-only key.
  std::shared_ptr<RegistryKey> CreateSubKey(std::string_view path);
  // OpenSubKey: the key at the relative path, or null when it does not exist.
  std::shared_ptr<RegistryKey> OpenSubKey(std::string_view path, bool writable = false);

  // GetValue: the value's data, or nullopt when there is no value of that name. ExpandString
  // values come back with their "%NAME%" references expanded from the environment.
  std::optional<RegistryValue> GetValue(std::string_view name) const;
  // GetValueKind: the value's kind; raises IOException "The specified registry key does not
  // exist." when there is no value of that name.
  RegistryValueKind GetValueKind(std::string_view name) const;
  // SetValue: stores the value under the kind that goes with its type (text: String, list of
  // texts: MultiString, bytes: Binary, int32_t: DWord, int64_t: QWord).
  void SetValue(std::string_view name, RegistryValue value);
  // SetValue: stores the value under a chosen kind; a value whose type does not go with the kind
  // raises ArgumentException. Both forms raise UnauthorizedAccessException "Cannot write to the
  // registry key." on a read-only key.
  void SetValue(std::string_view name, RegistryValue value, RegistryValueKind kind);

  // Close and Dispose: release the key. Idempotent.
  void Close() noexcept;
  void Dispose() noexcept { Close(); }

 private:
  void EnsureOpen() const;
  void EnsureWritable() const;

  std::shared_ptr<RegistryStore> store_;
  std::string path_;
  std::string name_;
  bool writable_;
};

namespace Registry {

// CurrentUser: the root of the current user's hive, open for writing. Raises
// PlatformNotSupportedException "Registry is not supported on this platform." when no store is
// installed.
std::shared_ptr<RegistryKey> CurrentUser();

}  // namespace Registry

}  // namespace Platform
