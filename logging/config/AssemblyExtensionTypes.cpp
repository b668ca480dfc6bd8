/*
 * Fills a registry with the library's built-in aliases, one kind at a time. Each function passes
 * one built-in table, together with the caller's skipCheckExists flag, to
 * BuiltInItemTables::Register, which binds the rows and adds their aliases.
 */
#include "logging/config/AssemblyExtensionTypes.h"

#include "logging/config/BuiltInItemTables.h"
#include "logging/config/ConfigurationItemFactory.h"

namespace Inkwell::Config {

void AssemblyExtensionTypes::RegisterTargetTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::TargetRows(), skipCheckExists);
}

void AssemblyExtensionTypes::RegisterLayoutTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::LayoutRows(), skipCheckExists);
}

void AssemblyExtensionTypes::RegisterLayoutRendererTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::LayoutRendererRows(), skipCheckExists);
}

void AssemblyExtensionTypes::RegisterFilterTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::FilterRows(), skipCheckExists);
}

void AssemblyExtensionTypes::RegisterTimeSourceTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::TimeSourceRows(), skipCheckExists);
}

// Registers two tables, the expression classes first and the condition function names second, each
// with the same flag.
void AssemblyExtensionTypes::RegisterConditionTypes(ConfigurationItemFactory& factory, bool skipCheckExists) {
  BuiltInItemTables::Register(factory, BuiltInItemTables::ConditionRows(), skipCheckExists);
  BuiltInItemTables::Register(factory, BuiltInItemTables::ConditionMethodRows(), skipCheckExists);
}

}  // namespace Inkwell::Config
