// RenderReferenceGuard: stops a configuration variable or an environment variable from rendering
// itself. Both renderers compile or look up a layout that may refer to variables again, so a value
// that refers to itself, directly or through others (also across the two kinds), would recurse
// without end.
//
// The guards entered for the rendering of one event form a chain, innermost first, of the (kind,
// name) pairs it is rendering right now, through every layout it renders in turn for that event.
// Entering a pair that is already there fails: the renderer then writes nothing for that reference
// and the rest of the layout renders. Variable names compare ignoring case (as the configuration's
// variables do), environment variable names exactly. The chain's end is kept with the rendering's
// budget (RenderBudget.h): a rendering of another event that starts while one is under way on the
// thread (a renderer, a target or an internal-log subscriber that logs meanwhile) starts an empty
// chain, so it renders the same variables as its own, and the rendering under way gets its chain
// back when that one ends. A guard entered outside any rendering of an event (an initialisation,
// an environment renderer rendered on its own) joins the chain under way on the thread. Rendering
// is synchronous on one thread, so the chain sees it whole; its end stays readable after exit()
// has destroyed the exiting thread's thread-local objects (the exit handlers still render footers
// and queued events).
//
// Example:
//   RenderReferenceGuard guard(RenderReferenceGuard::Kind::Variable, name);
//   if (!guard.Entered()) return;   // already rendering this variable on this thread
//   layout->Render(logEvent, builder);
#pragma once

#include <string>
#include <string_view>

namespace Inkwell::LayoutRenderers {

class RenderReferenceGuard {
 public:
  enum class Kind { Variable, Environment };

  RenderReferenceGuard(Kind kind, std::string_view name);
  ~RenderReferenceGuard();
  RenderReferenceGuard(const RenderReferenceGuard&) = delete;
  RenderReferenceGuard& operator=(const RenderReferenceGuard&) = delete;

  // False when the pair was already being rendered in the chain under way (nothing entered).
  bool Entered() const noexcept { return entered_; }

 private:
  Kind kind_;
  std::string name_;                            // only when entered
  const RenderReferenceGuard* outer_ = nullptr;  // the next guard out in the chain
  bool entered_ = false;
};

}  // namespace Inkwell::LayoutRenderers
