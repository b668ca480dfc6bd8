// RenderBudget: what the rendering of a layout under way on this thread has used of the bounds on
// the variables it renders (VariableRenderer.h), and how deep layouts render one in another here.
//
// One rendering of a layout, from the outermost Layout::Render (or precalculation) on the thread
// to its end, the layouts it renders in turn included, shares one budget: every ${var:} in it,
// side by side or one in another, draws on it. Only the variable renderer touches the budget; the
// outermost layout rendering leaves it fresh when it ends, and only when a variable used it, so a
// layout without variables pays one thread-local increment and decrement. A variable rendered
// outside any layout rendering (a renderer used on its own) leaves it fresh itself.
//
// Rendering is synchronous on one thread, so a thread-local record sees the whole rendering.
#pragma once

#include <cstddef>

namespace Inkwell::Internal {

struct RenderBudget {
  std::size_t layoutDepth = 0;             // renderings of layouts under way, one in another
  std::size_t variableDepth = 0;           // renderings of variables under way, one in another
  std::size_t rendered = 0;                // variables rendered
  std::size_t written = 0;                 // characters the finished variables' layouts wrote themselves
  std::size_t* enclosingNested = nullptr;  // where the innermost variable adds what its nested ones wrote
  bool exhausted = false;                  // a bound was reached: the variables still to come write nothing

  // Whether a variable drew on the budget since it was last left fresh.
  bool Used() const noexcept { return rendered != 0; }
  // Leaves the budget fresh (the depths stay).
  void Reset() noexcept {
    rendered = 0;
    written = 0;
    enclosingNested = nullptr;
    exhausted = false;
  }
};

// This thread's budget (constant-initialised: no guard on access).
extern constinit thread_local RenderBudget threadRenderBudget;

// One rendering of a layout, from construction to destruction (also when it throws); the outermost
// one on the thread leaves the budget fresh if a variable used it.
class LayoutRenderingScope {
 public:
  LayoutRenderingScope() noexcept { ++threadRenderBudget.layoutDepth; }
  ~LayoutRenderingScope() {
    RenderBudget& budget = threadRenderBudget;
    if (--budget.layoutDepth == 0 && budget.Used()) budget.Reset();
  }
  LayoutRenderingScope(const LayoutRenderingScope&) = delete;
  LayoutRenderingScope& operator=(const LayoutRenderingScope&) = delete;
};

}  // namespace Inkwell::Internal
