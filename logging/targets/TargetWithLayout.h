// TargetWithLayout: a target that writes one text per event through its Layout.
//
// The default layout is built in code for each target: a SimpleLayout with the text
// "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}" and its seven
// renderers (long date, "|", level in upper case, "|", logger name, "|", message with its
// exception after "|"). It renders exactly what Layout::FromString of that text renders.
//
// Layout and SetLayout are virtual (TargetWithLayoutHeaderAndFooter keeps a body apart from the
// header and footer). The slot is replaced whole, so a render on another thread keeps the layout
// it read; layouts are set at configuration time.
#pragma once

#include <memory>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/Target.h"

namespace Inkwell::Targets {

class TargetWithLayout : public Target {
 public:
  virtual std::shared_ptr<Layouts::Layout> Layout() const;
  virtual void SetLayout(std::shared_ptr<Layouts::Layout> layout);

  // A new default layout (the text above, built from its renderers).
  static std::shared_ptr<Layouts::SimpleLayout> CreateDefaultLayout();

 protected:
  // Holds a new default layout.
  TargetWithLayout();

  // What the base slot holds (derived classes may keep a wrapper there).
  std::shared_ptr<Layouts::Layout> BaseLayout() const { return layout_.Load(); }

 private:
  Internal::PublishedPointer<Layouts::Layout> layout_;
};

}  // namespace Inkwell::Targets
