// var (VariableLayoutRenderer, no traits): a variable of the renderer's own configuration
// (Config::ConfigVariablesDictionary), rendered into the builder for each event.
//
//   ${var:name}              the variable's layout rendered for the event
//   ${var:name=dir:default=/tmp}   Default when the configuration has no variable "dir"
//
// Name (the default option) is required: initialisation fails with
// "Var-LayoutRenderer Name-property must be assigned. Lookup blank value not supported." while it
// is empty. Initialisation also looks the variable up, which initialises its layout with the
// configuration. A variable whose value refers back to it, directly or through other variables or
// environment variables, writes nothing for the repeated reference (RenderReferenceGuard.h): the
// rest of the layout renders, and the renderer writes the Warn
// "Var-LayoutRenderer Name={0} refers to itself; nothing rendered." once.
//
// Threads: options are set before the renderer is shared; the warning flag is an atomic.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class VariableLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  const std::string& Default() const noexcept { return default_; }
  void SetDefault(std::string value) { default_ = std::move(value); }

  // The variable's layout in the renderer's configuration, or null.
  std::shared_ptr<Layouts::Layout> ActiveLayout() const;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  bool TryGetLayout(std::shared_ptr<Layouts::Layout>& layout) const;

  std::string name_;
  std::string default_;
  std::atomic<bool> warnedSelfReference_{false};
};

}  // namespace Inkwell::LayoutRenderers
