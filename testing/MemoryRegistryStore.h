// File: testing/MemoryRegistryStore.h
//
// A registry store in memory, installed for the whole process while the object lives (the previous
// store comes back when it is destroyed). Keys and values keep their kinds and the spelling they
// were first written with; Dump() gives them as sorted text for expectations. Two switches imitate
// stores that refuse things: RefuseKindNone and FailAt. Safe from any thread.
//
// Example:
//   TestSupport::MemoryRegistryStore registry;
//   Platform::Registry::CurrentUser()->CreateSubKey("Software\\Classes\\.msg")->SetValue("", std::string("A.b"));
//   EXPECT_EQ(registry.Dump(), "HKEY_CURRENT_USER\\Software\n"
//                              "HKEY_CURRENT_USER\\Software\\Classes\n"
//                              "HKEY_CURRENT_USER\\Software\\Classes\\.msg\n"
//                              "  @ = String \"A.b\"\n");
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/Registry.h"

namespace TestSupport {

class MemoryRegistryStore {
 public:
  MemoryRegistryStore();
  ~MemoryRegistryStore();
  MemoryRegistryStore(const MemoryRegistryStore&) = delete;
  MemoryRegistryStore& operator=(const MemoryRegistryStore&) = delete;

  // RefuseKindNone: values of kind None are refused with IOException "The parameter is incorrect."
  void RefuseKindNone(bool refuse);
  // FailAt: creating the key at path (a store path such as "Software\\Classes", any case) and
  // writing a value into it raise failure; null removes the failure.
  void FailAt(std::string path, std::exception_ptr failure);

  // Dump: every key but the empty root, one line each ("HKEY_CURRENT_USER\" + path) in
  // ignore-case order, each followed by its values in ignore-case order of their names, one
  // line each: two blanks, the name ("@" for the default value), " = ", the kind and the data:
  // texts in double quotes, lists of texts as ["a", "b"], bytes as [01 ff], numbers in decimal.
  std::string Dump() const;

 private:
  class Store;
  std::shared_ptr<Store> store_;
  std::shared_ptr<Platform::RegistryStore> previous_;
};

}  // namespace TestSupport
