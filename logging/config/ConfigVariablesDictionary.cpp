#include "logging/config/ConfigVariablesDictionary.h"

#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "logging/InkwellConfigurationException.h"

#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::Config {

ConfigVariablesDictionary::ConfigVariablesDictionary(LoggingConfiguration* configuration)
    : configuration_(configuration) {}

std::shared_ptr<ConfigVariablesDictionary::LayoutMap> ConfigVariablesDictionary::InitializedVariables() {
  if (std::shared_ptr<LayoutMap> map = initializedVariables_.Load()) return map;
  return initializedVariables_.PublishIfEmpty(std::make_shared<LayoutMap>());
}

std::shared_ptr<ConfigVariablesDictionary::Map<bool>> ConfigVariablesDictionary::ApiVariables() {
  if (std::shared_ptr<Map<bool>> map = apiVariables_.Load()) return map;
  return apiVariables_.PublishIfEmpty(std::make_shared<Map<bool>>());
}

void ConfigVariablesDictionary::Set(std::string_view name, std::shared_ptr<Layouts::Layout> layout) {
  variables_.Set(std::string(name), std::move(layout));
  RegisterApiVariable(name);
}

void ConfigVariablesDictionary::Add(std::string_view name, std::shared_ptr<Layouts::Layout> layout) {
  variables_.Add(std::string(name), std::move(layout));
  RegisterApiVariable(name);
}

bool ConfigVariablesDictionary::Remove(std::string_view name) {
  const std::string key(name);
  if (const std::shared_ptr<Map<bool>> api = apiVariables_.Load()) api->Remove(key);
  if (const std::shared_ptr<LayoutMap> initialized = initializedVariables_.Load()) initialized->Remove(key);
  return variables_.Remove(key);
}

void ConfigVariablesDictionary::RegisterApiVariable(std::string_view name) {
  const std::string key(name);
  ApiVariables()->Set(key, true);
  if (const std::shared_ptr<LayoutMap> initialized = initializedVariables_.Load()) initialized->Remove(key);
}

void ConfigVariablesDictionary::InsertParsedConfigVariable(std::string_view name,
                                                           std::shared_ptr<Layouts::Layout> layout,
                                                           bool keepVariablesOnReload) {
  const std::string key(name);
  if (keepVariablesOnReload) {
    const std::shared_ptr<Map<bool>> api = apiVariables_.Load();
    if (api && api->ContainsKey(key) && variables_.ContainsKey(key)) return;
  }
  variables_.Set(key, std::move(layout));
  if (const std::shared_ptr<LayoutMap> initialized = initializedVariables_.Load()) initialized->Remove(key);
}

void ConfigVariablesDictionary::PrepareForReload(const ConfigVariablesDictionary& old) {
  const std::shared_ptr<Map<bool>> oldApi = old.apiVariables_.Load();
  if (!oldApi) return;
  for (const auto& [name, marked] : oldApi->GetEnumerator()) {
    std::shared_ptr<Layouts::Layout> layout;
    if (!old.variables_.TryGetValue(name, layout)) continue;
    variables_.Set(name, std::move(layout));
    RegisterApiVariable(name);
  }
}

bool ConfigVariablesDictionary::TryLookupDynamicVariable(std::string_view name,
                                                         std::shared_ptr<Layouts::Layout>& layout) {
  const std::string key(name);
  std::shared_ptr<LayoutMap> initialized = initializedVariables_.Load();
  if (!initialized) {
    if (!variables_.ContainsKey(key)) return false;
    initialized = InitializedVariables();
  }
  if (initialized->TryGetValue(key, layout)) return true;
  std::shared_ptr<Layouts::Layout> found;
  if (!variables_.TryGetValue(key, found)) return false;
  if (found) {
    found->Initialize(configuration_);
    initialized->Set(key, found);
  }
  layout = std::move(found);
  return true;
}

namespace {

// One text being expanded: the input, or the value of a variable that replaces a reference.
struct ExpansionFrame {
  std::string_view text;
  const Layouts::Layout* variable = nullptr;     // whose value the text is; null for the input
  std::size_t copied = 0;                        // the text before this is in the result
  std::size_t scan = 0;                          // where the next "${" is looked for
  std::size_t close = std::string_view::npos;    // the first '}' after the last "${" found
};

std::string Excerpt(std::string_view text) {
  constexpr std::size_t kExcerpt = 64;
  std::string excerpt(text.substr(0, kExcerpt));
  if (text.size() > kExcerpt) excerpt += "...";
  return excerpt;
}

// How the failure of the bound in all ends: "The variables of this configuration" + this.
std::string PastTotalText() {
  return " expand to more than " + std::to_string(ConfigVariablesDictionary::kMaxTotalExpansionLength) +
         " characters in all (variables that repeat each other?)";
}

[[noreturn]] void ThrowExpansionTooLong(std::string_view text) {
  throw InkwellConfigurationException("Expanding the variables in '" + Excerpt(text) + "' gives more than " +
                                      std::to_string(ConfigVariablesDictionary::kMaxExpansionLength) +
                                      " characters (variables that repeat each other?)");
}

[[noreturn]] void ThrowPastTotal(std::string_view text) {
  throw InkwellConfigurationException("Expanding the variables in '" + Excerpt(text) +
                                      "' makes the variables of this configuration" + PastTotalText());
}

}  // namespace

std::string ConfigVariablesDictionary::ExpandSimpleVariables(std::optional<std::string_view> text,
                                                             std::optional<std::string>& matchingVariableName) const {
  matchingVariableName.reset();
  const std::string_view input = text.value_or(std::string_view());
  if (Platform::IsNullOrWhiteSpace(input) || input.find('$') == std::string_view::npos) return std::string(input);
  // Read under the map's lock, publishing no snapshot: a file that defines one variable after
  // another, each expanded against the ones before, then inserts without copying the map.
  return variables_.ReadCurrent([&](const LayoutMap::Map& variables) {
    return Expand(variables, input, matchingVariableName);
  });
}

void ConfigVariablesDictionary::ThrowIfPastTotalExpansionLength() const {
  if (expanded_.load(std::memory_order_relaxed) <= kMaxTotalExpansionLength) return;
  throw InkwellConfigurationException("The variables of this configuration" + PastTotalText());
}

std::string ConfigVariablesDictionary::Expand(const LayoutMap::Map& variables, std::string_view input,
                                              std::optional<std::string>& matchingVariableName) const {
  if (variables.Count() == 0) return std::string(input);
  // What the earlier expansions put in; this one's part is added when it ends, also by failing.
  const std::size_t before = expanded_.load(std::memory_order_relaxed);

  // Each reference is looked up by its name, so the work follows the text, not the number of
  // variables. A value put in is expanded in turn; a reference to a variable whose value is being
  // expanded (a cycle) stays as written.
  std::string result;
  std::size_t added = 0;  // characters of values put in, and one for each reference replaced
  std::vector<ExpansionFrame> frames{ExpansionFrame{input}};
  std::unordered_set<const Layouts::Layout*> expanding;
  while (!frames.empty()) {
    ExpansionFrame& frame = frames.back();
    const std::size_t open = frame.text.find("${", frame.scan);
    if (open != std::string_view::npos && (frame.close == std::string_view::npos || frame.close < open + 2)) {
      frame.close = frame.text.find('}', open + 2);
    }
    if (open == std::string_view::npos || frame.close == std::string_view::npos) {
      result.append(frame.text.substr(frame.copied));
      expanding.erase(frame.variable);
      frames.pop_back();
      continue;
    }
    // In "${a${b}" the reference is "${b}".
    const std::size_t inner = frame.text.find("${", open + 2);
    if (inner < frame.close) {
      frame.scan = inner;
      continue;
    }
    frame.scan = frame.close + 1;
    const std::string_view name = frame.text.substr(open + 2, frame.close - open - 2);
    const std::shared_ptr<Layouts::Layout>* found = variables.Find(name);
    if (found == nullptr || !*found) continue;
    const Layouts::Layout& value = **found;
    if (typeid(value) != typeid(Layouts::SimpleLayout)) {
      if (frames.size() == 1 && Platform::Trim(input).size() == frame.close + 1 - open &&
          Platform::Trim(input).data() == input.data() + open) {
        matchingVariableName = std::string(name);
      }
      continue;
    }
    if (!expanding.insert(&value).second) continue;
    const std::string& replacement = static_cast<const Layouts::SimpleLayout&>(value).OriginalText();
    added += replacement.size() + 1;
    if (added > kMaxExpansionLength || before + added > kMaxTotalExpansionLength) {
      expanded_.fetch_add(added, std::memory_order_relaxed);
      if (added > kMaxExpansionLength) ThrowExpansionTooLong(input);
      ThrowPastTotal(input);
    }
    result.append(frame.text.substr(frame.copied, open - frame.copied));
    frame.copied = frame.scan;
    frames.push_back(ExpansionFrame{replacement, &value});
  }
  expanded_.fetch_add(added, std::memory_order_relaxed);
  return result;
}

}  // namespace Inkwell::Config
