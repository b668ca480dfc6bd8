// ConfigVariablesDictionary: the named layouts of one logging configuration, declared by a
// configuration file (variable elements) or set by the program. Names ignore case (ordinal simple
// case mapping) in all its maps; enumeration follows the map's order (insertion order, a freed
// place reused by the next insertion).
//
// Uses:
// - text substitution while a configuration file is read: ExpandSimpleVariables replaces every
//   "${name}" of a variable whose layout is exactly a SimpleLayout by that layout's OriginalText,
//   expanded in turn, within a bound for each expansion and one for all of them together (see
//   ExpandSimpleVariables);
// - at run time the variable renderer looks a variable up (TryLookupDynamicVariable), which
//   initialises the layout with the owning configuration once and keeps it.
//
// Program-set names: the indexer (Set) and Add mark the name as set by the program, so that a
// reload with "keep variables on reload" keeps the program's value (InsertParsedConfigVariable
// does nothing for it, PrepareForReload copies it into the new configuration's dictionary).
//
// Threads: the maps are copy-on-write dictionaries (Internal::ThreadSafeDictionary), so renderers
// on logging threads look up while the program sets variables; the two maps made on first use are
// published by compare-and-swap (one wins when two threads race).
//
// Example:
//   ConfigVariablesDictionary variables(configuration);
//   variables.Set("dir", Layout::FromString("/var/log"));
//   std::optional<std::string> whole;
//   variables.ExpandSimpleVariables("${DIR}/app.log", whole);   // "/var/log/app.log"
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/internal/PublishedPointer.h"
#include "logging/internal/ThreadSafeDictionary.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {
class Layout;
}

namespace Inkwell::Config {

class LoggingConfiguration;

class ConfigVariablesDictionary {
 public:
  template <typename V>
  using Map = Internal::ThreadSafeDictionary<std::string, V, Platform::OrdinalIgnoreCaseHash,
                                             Platform::OrdinalIgnoreCaseEqual>;
  using LayoutMap = Map<std::shared_ptr<Layouts::Layout>>;

  // `configuration` (may be null) initialises the layouts handed out by TryLookupDynamicVariable.
  // What one ExpandSimpleVariables may put in for references, in characters (UTF-8 bytes).
  static constexpr std::size_t kMaxExpansionLength = std::size_t{1} << 20;
  // What all the expansions of one dictionary (the texts of one configuration) may put in.
  static constexpr std::size_t kMaxTotalExpansionLength = std::size_t{8} << 20;

  explicit ConfigVariablesDictionary(LoggingConfiguration* configuration);
  ConfigVariablesDictionary(const ConfigVariablesDictionary&) = delete;
  ConfigVariablesDictionary& operator=(const ConfigVariablesDictionary&) = delete;

  // ---- Dictionary reads (the variables map) ----

  std::size_t Count() const { return variables_.Count(); }
  std::vector<std::string> Keys() const { return variables_.Keys(); }
  std::vector<std::shared_ptr<Layouts::Layout>> Values() const { return variables_.Values(); }
  bool ContainsKey(std::string_view name) const { return variables_.ContainsKey(std::string(name)); }
  bool TryGetValue(std::string_view name, std::shared_ptr<Layouts::Layout>& layout) const {
    return variables_.TryGetValue(std::string(name), layout);
  }
  // The layout of a name; KeyNotFoundException when absent.
  std::shared_ptr<Layouts::Layout> Get(std::string_view name) const { return variables_.Get(std::string(name)); }
  // One snapshot of the name/layout pairs, in map order.
  LayoutMap::Enumerable GetEnumerator() const { return variables_.GetEnumerator(); }
  void CopyTo(std::span<std::pair<std::string, std::shared_ptr<Layouts::Layout>>> array, std::size_t index) const {
    variables_.CopyTo(array, index);
  }

  // ---- Changes by the program ----

  // The indexer's write: stores (adding or replacing), then RegisterApiVariable.
  void Set(std::string_view name, std::shared_ptr<Layouts::Layout> layout);
  // Adds (ArgumentException for a name already present), then RegisterApiVariable.
  void Add(std::string_view name, std::shared_ptr<Layouts::Layout> layout);
  // Forgets the name everywhere; true when the variables map held it.
  bool Remove(std::string_view name);
  // Removes the pair by its name.
  bool Remove(const std::pair<std::string, std::shared_ptr<Layouts::Layout>>& entry) { return Remove(entry.first); }
  // Marks the name as set by the program and drops its initialised layout.
  void RegisterApiVariable(std::string_view name);

  // ---- Configuration loading ----

  // The file loader's store: nothing when keepVariablesOnReload is set and the name is both
  // program-set and present; otherwise stores the layout and drops the initialised one.
  void InsertParsedConfigVariable(std::string_view name, std::shared_ptr<Layouts::Layout> layout,
                                  bool keepVariablesOnReload);
  // Called on a reloaded configuration's dictionary: every name the program set in `old` that
  // still has a value there is copied into this dictionary and marked program-set here.
  void PrepareForReload(const ConfigVariablesDictionary& old);

  // The layout of a variable for the run-time renderer, initialised with the owning configuration
  // and kept; a variable whose layout is null is found (layout null). False for an unknown name.
  bool TryLookupDynamicVariable(std::string_view name, std::shared_ptr<Layouts::Layout>& layout);

  // Expands "${name}" references, ignoring case, in text read from a configuration file (see the
  // top of this file). Each reference is looked up by name, so the work grows with the text and
  // its references, not with the number of variables. The value put in for a reference is
  // expanded in turn, except for references to a variable whose value it is part of (a cycle),
  // which stay as written; "${a${b}" holds the reference "${b}". A reference to a variable that is
  // not exactly a SimpleLayout (or is null, or unknown) stays; when the whole trimmed text is such
  // a reference to a layout, matchingVariableName receives the name as written there (names
  // ignore case; the loader then uses the variable's layout object itself); otherwise it is reset
  // to none. The values put in may total kMaxExpansionLength characters (each reference counting
  // one more); past that InkwellConfigurationException is thrown, so variables that double each
  // other cannot exhaust the memory. What every expansion of this dictionary put in, a failed one
  // included, may total kMaxTotalExpansionLength: an expansion that would go past it throws
  // InkwellConfigurationException, and so does every later one that would put anything in, so
  // copies of a large value cannot exhaust the memory either (see ThrowIfPastTotalExpansionLength).
  std::string ExpandSimpleVariables(std::optional<std::string_view> text,
                                    std::optional<std::string>& matchingVariableName) const;

  // Throws InkwellConfigurationException once the expansions went past kMaxTotalExpansionLength;
  // the configuration parser calls it to give the whole configuration up.
  void ThrowIfPastTotalExpansionLength() const;

  LoggingConfiguration* Configuration() const noexcept { return configuration_; }

 private:
  // ExpandSimpleVariables over the current content of the variables map.
  std::string Expand(const LayoutMap::Map& variables, std::string_view input,
                     std::optional<std::string>& matchingVariableName) const;
  std::shared_ptr<LayoutMap> InitializedVariables();
  std::shared_ptr<Map<bool>> ApiVariables();

  LayoutMap variables_;
  LoggingConfiguration* const configuration_;
  Internal::PublishedPointer<LayoutMap> initializedVariables_;
  Internal::PublishedPointer<Map<bool>> apiVariables_;
  mutable std::atomic<std::size_t> expanded_{0};  // what the expansions put in, in all
};

}  // namespace Inkwell::Config
