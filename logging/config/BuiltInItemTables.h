// BuiltInItemTables: the library's vocabulary of item names as data, and the one routine that loads
// a table into the item registry (ConfigurationItemFactory). AssemblyExtensionTypes runs one table
// per kind; the registry's RegisterAllTargets, RegisterAllLayouts and RegisterAllLayoutRenderers add
// the aliases of extension packages this program does not ship.
//
// A row names its class by registered full name ("Inkwell.Targets.FileTarget"; nested classes with
// "+", "Inkwell.Layouts.CsvLayout+CsvHeaderLayout") and is bound to the class's description in the
// platform's type registry when the table runs. A row whose class is not registered is left out:
// its alias then fails like any unknown alias, with its hint. So a class joins the vocabulary by
// being registered in the type registry (Internal::RegisterLibrary), never by editing these tables.
//
// Steps, run in table order:
//   DescriptionOnly  the class's properties, with a creator that makes nothing (TryCreateInstance of
//                    the registry gives false for it); always.
//   Alias            the alias form of the kind's RegisterType (the class's properties and a creator);
//                    only when skipCheckExists is set or the kind has no entry for the normalised
//                    alias, so aliases added before first use keep their creators.
//   NestedItem       the registry's RegisterType without alias (a child element's class); always.
//   NamedType        the kind's RegisterNamedType with an assembly-qualified name of an absent
//                    package; same condition as Alias. Creating it finds no class, so asking for the
//                    alias fails as unknown, with the hint naming the package.
//
// Condition functions are MethodRows: a name, an argument count, and a static method of a
// registered class ("Inkwell.Conditions.ConditionMethods") that takes the condition's argument
// values as they are, one per parameter; parameters past the count must be optional and keep their
// defaults. A name is registered only when skipCheckExists is set or the method factory has no entry
// of that name (looked up as written, ignoring case, without "-" removal); the decision is taken
// once per name, before its first row, so "strequals" gets both its counts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TypeInfo.h"

namespace Inkwell::Config {

class ConfigurationItemFactory;
class Factory;

enum class ItemStep : uint8_t { DescriptionOnly, Alias, NestedItem, NamedType };

// Where a row registers: the registry itself (DescriptionOnly, NestedItem) or one kind factory.
enum class ItemKind : uint8_t { Registry, Target, Filter, LayoutRenderer, Layout, AmbientRenderer, TimeSource };

struct ItemRow {
  ItemStep Step;
  ItemKind Kind;
  std::string_view Alias;      // empty for DescriptionOnly and NestedItem
  std::string_view ClassName;  // registered full name; for NamedType the assembly-qualified name
};

struct MethodRow {
  std::string_view Name;  // the condition function's name, as written
  int ArgumentCount;      // 0 to 3
  std::string_view ClassName;
  std::string_view MethodName;
};

class BuiltInItemTables {
 public:
  BuiltInItemTables() = delete;

  // The tables, in registration order.
  static std::span<const ItemRow> TargetRows();
  static std::span<const ItemRow> AbsentTargetRows();
  static std::span<const ItemRow> LayoutRows();
  static std::span<const ItemRow> AbsentLayoutRows();
  // Layout renderers, with the ambient option names after the alias of their wrapper class.
  static std::span<const ItemRow> LayoutRendererRows();
  static std::span<const ItemRow> AbsentLayoutRendererRows();
  static std::span<const ItemRow> FilterRows();
  static std::span<const ItemRow> TimeSourceRows();
  // The condition expression classes (description only); the functions are ConditionMethodRows.
  static std::span<const ItemRow> ConditionRows();
  static std::span<const MethodRow> ConditionMethodRows();
  // Nested items the registry registers when it is made (LoggingRule).
  static std::span<const ItemRow> RegistryRows();

  // Runs the rows in order against the registry (see above).
  static void Register(ConfigurationItemFactory& factory, std::span<const ItemRow> rows, bool skipCheckExists);
  static void Register(ConfigurationItemFactory& factory, std::span<const MethodRow> rows, bool skipCheckExists);

  // The registered class of a row (nullptr while it waits for it). NamedType rows never resolve here:
  // their classes belong to packages this program does not ship.
  static const Platform::TypeInfo* Resolve(const ItemRow& row);
  // The static method a row calls: a static, invokable method of that name whose parameters accept
  // the row's argument count (nullptr while the class or method is not registered).
  static const Platform::MethodDescriptor* Resolve(const MethodRow& row);

  // The kind factory a row registers in, as it is (no built-in registration runs).
  // InvalidOperationException for ItemKind::Registry.
  static Factory& KindFactory(ConfigurationItemFactory& factory, ItemKind kind);

  // Checks of the item classes, one line per problem (empty when all is well):
  //   - CheckAliasRows: every Alias row whose class is registered, created by its alias through the
  //     registry's (initialised) kind, gives an object of the kind's base class;
  //   - CheckArrayParameters: every property carrying the array-parameter attribute
  //     ("Inkwell.Config.ArrayParameterAttribute") is a collection with a collection accessor.
  static std::vector<std::string> CheckAliasRows(ConfigurationItemFactory& factory, std::span<const ItemRow> rows);
  static std::vector<std::string> CheckArrayParameters(std::span<const Platform::TypeInfo* const> types);
  // Every row of every table above, for the checks.
  static std::vector<ItemRow> AllItemRows();
};

}  // namespace Inkwell::Config
