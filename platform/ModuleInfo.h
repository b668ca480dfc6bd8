// ModuleInfo: a module of the program, standing in for the original runtime's assembly. Libraries
// register their module with its types at start (TypeRegistry.h, ModuleBuilder.h); the program and
// each test executable register the entry module.
//
// Its full name has the original's form: "Inkwell, Version=1.0.0.0, Culture=neutral,
// PublicKeyToken=null". Location is the file holding the module's code (statically linked modules
// share the program's file). Namespace prefixes ("Inkwell::") mark the module's functions in stack
// frames, so a frame of "Inkwell::Logger::Log" belongs to it.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class TypeInfo;
struct StackFrame;

class ModuleInfo {
 public:
  ModuleInfo(const ModuleInfo&) = delete;
  ModuleInfo& operator=(const ModuleInfo&) = delete;

  // The simple name ("Inkwell").
  const std::string& Name() const noexcept { return name_; }
  // "<name>, Version=<version>, Culture=neutral, PublicKeyToken=null".
  const std::string& FullName() const noexcept { return fullName_; }
  const std::string& Location() const noexcept { return location_; }
  const std::string& Version() const noexcept { return version_; }
  const std::string& FileVersion() const noexcept { return fileVersion_; }
  const std::string& InformationalVersion() const noexcept { return informationalVersion_; }
  // The module's registered types, in registration order.
  std::span<const TypeInfo* const> Types() const noexcept { return types_; }
  // Failures met while the module's types were described (kept, not raised).
  std::span<const std::exception_ptr> LoadErrors() const noexcept { return loadErrors_; }
  std::span<const std::string> NamespacePrefixes() const noexcept { return prefixes_; }
  // Whether unqualified type names are looked up in this module (the platform's and the logging
  // library's are).
  bool IsSearchedByDefault() const noexcept { return searchedByDefault_; }
  bool IsEntry() const noexcept { return entry_; }
  // Whether a qualified function name ("Inkwell::Logger::Log") starts with one of the prefixes.
  bool OwnsFunction(std::string_view qualifiedName) const noexcept;

  // The file that holds the code at address (dladdr), or the program's path when that gives none.
  static std::string LocationOf(const void* address);

 private:
  friend class TypeRegistry;
  friend class ModuleBuilder;
  ModuleInfo() = default;

  std::string name_;
  std::string fullName_;
  std::string location_;
  std::string version_;
  std::string fileVersion_;
  std::string informationalVersion_;
  std::vector<const TypeInfo*> types_;
  std::vector<std::exception_ptr> loadErrors_;
  std::vector<std::string> prefixes_;
  bool searchedByDefault_ = false;
  bool entry_ = false;
};

}  // namespace Platform
