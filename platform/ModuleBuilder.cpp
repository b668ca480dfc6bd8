/*
 * Implements ModuleBuilder's module-level setters, each writing into the ModuleInfo the builder
 * owns and returning the builder for chaining. AddType and AddExisting queue types in types_ for
 * TypeRegistry to read later.
 */
#include "platform/ModuleBuilder.h"

namespace Platform {

// One version string seeds all three version fields; it is copied twice, then moved last.
ModuleBuilder::ModuleBuilder(std::string name, std::string version) : module_(new ModuleInfo()) {
  module_->name_ = std::move(name);
  module_->fileVersion_ = version;
  module_->informationalVersion_ = version;
  module_->version_ = std::move(version);
}

ModuleBuilder::ModuleBuilder(ModuleBuilder&&) noexcept = default;
ModuleBuilder& ModuleBuilder::operator=(ModuleBuilder&&) noexcept = default;
ModuleBuilder::~ModuleBuilder() = default;

ModuleBuilder& ModuleBuilder::FileVersion(std::string version) {
  module_->fileVersion_ = std::move(version);
  return *this;
}

ModuleBuilder& ModuleBuilder::InformationalVersion(std::string version) {
  module_->informationalVersion_ = std::move(version);
  return *this;
}

ModuleBuilder& ModuleBuilder::Location(std::string path) {
  module_->location_ = std::move(path);
  return *this;
}

ModuleBuilder& ModuleBuilder::LocationOf(const void* address) {
  module_->location_ = ModuleInfo::LocationOf(address);
  return *this;
}

ModuleBuilder& ModuleBuilder::NamespacePrefix(std::string prefix) {
  // Prefixes accumulate in call order, and duplicates are kept.
  module_->prefixes_.push_back(std::move(prefix));
  return *this;
}

ModuleBuilder& ModuleBuilder::SearchedByDefault(bool searched) {
  module_->searchedByDefault_ = searched;
  return *this;
}

ModuleBuilder& ModuleBuilder::Entry() {
  module_->entry_ = true;
  return *this;
}

ModuleBuilder& ModuleBuilder::LoadError(std::exception_ptr error) {
  // A null exception_ptr is dropped, so loadErrors_ holds only real errors.
  if (error) module_->loadErrors_.push_back(std::move(error));
  return *this;
}

std::size_t ModuleBuilder::AddType(const TypeInfo& type, TypeDescription description) {
  types_.push_back(Pending{&type, std::move(description)});
  // ClassBuilder keeps this index to reach its description later; an index stays valid when a
  // later push_back reallocates types_.
  return types_.size() - 1;
}

// A nullopt description marks a type that TypeOf already describes.
void ModuleBuilder::AddExisting(const TypeInfo& type) { types_.push_back(Pending{&type, std::nullopt}); }

}  // namespace Platform
