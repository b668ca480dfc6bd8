#include "logging/config/ConfigVariablesDictionary.h"

#include <typeinfo>

#include "logging/internal/StringHelpers.h"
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

std::string ConfigVariablesDictionary::ExpandSimpleVariables(std::optional<std::string_view> text,
                                                             std::optional<std::string>& matchingVariableName) const {
  matchingVariableName.reset();
  std::string result(text.value_or(std::string_view()));
  if (Platform::IsNullOrWhiteSpace(result) || variables_.Count() == 0 || result.find('$') == std::string::npos) {
    return result;
  }
  const std::string_view trimmedInput = Platform::Trim(*text);
  for (const auto& [name, layout] : variables_.GetEnumerator()) {
    if (!layout) continue;
    const std::string token = "${" + name + "}";
    if (Platform::IndexOfIgnoreCase(result, token) == std::string::npos) continue;
    const Layouts::Layout& value = *layout;
    if (typeid(value) == typeid(Layouts::SimpleLayout)) {
      const auto& simple = static_cast<const Layouts::SimpleLayout&>(value);
      result = Internal::StringHelpers::Replace(result, token, simple.OriginalText(),
                                                Internal::StringComparison::OrdinalIgnoreCase, false)
                   .ToString();
      matchingVariableName.reset();
    } else if (Platform::EqualsOrdinalIgnoreCase(trimmedInput, token)) {
      matchingVariableName = name;
    }
  }
  return result;
}

}  // namespace Inkwell::Config
