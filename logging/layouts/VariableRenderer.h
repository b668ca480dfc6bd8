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
// "Var-LayoutRenderer Name={0} refers to itself; nothing rendered." once. Only a repeat within the
// rendering of one event counts: another event rendered while a variable renders (an event logged
// meanwhile) renders that variable as its own.
//
// Bounds: the variables of one rendering of an event (the outermost layout rendering under way on
// the thread, with the layouts it renders in turn for that event; RenderBudget.h), side by side or
// one in another however deep, write at most kMaxRenderLength characters in all and render at most
// kMaxRenderedVariables variables, each time counted; so neither variables that render each other
// twice nor many copies of a large variable in one layout can take the time or the memory they
// otherwise would. Past either bound the variables still to come in that rendering write nothing,
// what the outermost variable being rendered wrote is cut where kMaxRenderLength ends (never
// inside a UTF-8 sequence), the rest of the layout renders as usual, and that renderer writes the
// Warn "Var-LayoutRenderer Name={0} renders more than {1} characters or {2} variables; the rest is
// left out." once. Characters that only pass through nested variables count once. The next
// rendering of a layout starts afresh; a variable rendered outside any layout rendering, with its
// nested ones, has the bounds to itself. Another event rendered while one renders (an event
// logged meanwhile) has bounds of its own, and takes nothing from those of the rendering under way.
//
// Threads: options are set before the renderer is shared; the warning flags are atomics; what a
// rendering has used is kept per thread (rendering is synchronous on one thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class VariableLayoutRenderer final : public LayoutRenderer {
 public:
  // What one rendering of a variable may write, in characters (UTF-8 bytes), and how many
  // variables it may render (see the top of the file).
  static constexpr std::size_t kMaxRenderLength = std::size_t{1} << 20;
  static constexpr std::size_t kMaxRenderedVariables = 4096;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  const std::string& Default() const noexcept { return default_; }
  void SetDefault(std::string value) { default_ = std::move(value); }

  // The variable's layout in the renderer's configuration, or null.
  std::shared_ptr<Layouts::Layout> ActiveLayout() const;
  // What the variable's layout changes with (Fixed for Default, or for a variable that refers to
  // itself).
  TextVariance Variance() const override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  bool TryGetLayout(std::shared_ptr<Layouts::Layout>& layout) const;

  std::string name_;
  std::string default_;
  std::atomic<bool> warnedSelfReference_{false};
  std::atomic<bool> warnedLimit_{false};
};

}  // namespace Inkwell::LayoutRenderers
