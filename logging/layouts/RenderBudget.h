// RenderBudget: what the rendering of an event under way on this thread has used of the bounds on
// the variables it renders (VariableRenderer.h), which variables it is rendering right now
// (RenderReferenceGuard.h), and how deep layouts render one in another here.
//
// One rendering of an event, from the outermost Layout::Render (or precalculation) on the thread
// to its end, the layouts it renders in turn for the same event included, shares one budget and
// one chain of references: every ${var:} in it, side by side or one in another, draws on the
// budget, and a variable it renders again inside itself finds itself in the chain. A rendering of
// another event that starts while it is under way (a renderer, a target or an internal-log
// subscriber that logs while an event renders) draws on a fresh budget and starts an empty chain
// of its own, and the rendering under way gets both back, as they were, when that one ends:
// neither takes anything from the other, nor takes the other's variables for its own repeats.
// Only the variable renderer touches the budget; the outermost layout rendering leaves it fresh
// when it ends, and only when a variable used it, so a layout without variables pays one
// thread-local increment, decrement and comparison. A variable rendered outside any layout
// rendering (a renderer used on its own) leaves it fresh itself.
//
// Rendering is synchronous on one thread, so a thread-local record sees the whole rendering. The
// record has no destructor: it stays readable after exit() has destroyed the exiting thread's
// thread-local objects (the exit handlers still render footers and queued events).
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>

namespace Inkwell {
class LogEventInfo;
}  // namespace Inkwell

namespace Inkwell::LayoutRenderers {
class RenderReferenceGuard;
}  // namespace Inkwell::LayoutRenderers

namespace Inkwell::Internal {

struct RenderBudget {
  const LogEventInfo* event = nullptr;     // the event being rendered (while a depth is above 0)
  std::size_t layoutDepth = 0;             // renderings of layouts under way, one in another
  std::size_t variableDepth = 0;           // renderings of variables under way, one in another
  std::size_t rendered = 0;                // variables rendered
  std::size_t written = 0;                 // characters the finished variables' layouts wrote themselves
  std::size_t* enclosingNested = nullptr;  // where the innermost variable adds what its nested ones wrote
  bool exhausted = false;                  // a bound was reached: the variables still to come write nothing
  // The innermost variable (or environment variable) this rendering is rendering right now.
  const LayoutRenderers::RenderReferenceGuard* references = nullptr;

  // Whether a variable drew on the budget since it was last left fresh.
  bool Used() const noexcept { return rendered != 0; }
  // Leaves the budget fresh (the depths and the references being rendered stay).
  void Reset() noexcept {
    rendered = 0;
    written = 0;
    enclosingNested = nullptr;
    exhausted = false;
  }
};

static_assert(std::is_trivially_destructible_v<RenderBudget>, "read by the exit handlers after exit()");

// This thread's budget (constant-initialised: no guard on access).
extern constinit thread_local RenderBudget threadRenderBudget;

// Makes the thread's budget that of a rendering of `event`, from construction to destruction:
// while a rendering of another event is under way, it puts that rendering's budget and chain of
// references aside and starts fresh ones, and puts the ones put aside back when it ends.
class EventBudgetScope {
 public:
  explicit EventBudgetScope(const LogEventInfo& event) noexcept {
    RenderBudget& budget = threadRenderBudget;
    if (budget.layoutDepth == 0 && budget.variableDepth == 0) {
      budget.event = &event;  // nothing under way: the budget is fresh
    } else if (budget.event != &event) {
      outer_.emplace(budget);
      budget = RenderBudget{};
      budget.event = &event;
    }
  }
  ~EventBudgetScope() {
    if (outer_) threadRenderBudget = *outer_;
  }
  EventBudgetScope(const EventBudgetScope&) = delete;
  EventBudgetScope& operator=(const EventBudgetScope&) = delete;

 private:
  std::optional<RenderBudget> outer_;
};

// One rendering of a layout for `event`, from construction to destruction (also when it throws);
// the outermost one of the event's rendering leaves the budget fresh if a variable used it.
class LayoutRenderingScope {
 public:
  explicit LayoutRenderingScope(const LogEventInfo& event) noexcept : eventBudget_(event) {
    ++threadRenderBudget.layoutDepth;
  }
  ~LayoutRenderingScope() {
    RenderBudget& budget = threadRenderBudget;
    if (--budget.layoutDepth == 0 && budget.Used()) budget.Reset();
  }
  LayoutRenderingScope(const LayoutRenderingScope&) = delete;
  LayoutRenderingScope& operator=(const LayoutRenderingScope&) = delete;

 private:
  EventBudgetScope eventBudget_;  // made first, ended last
};

}  // namespace Inkwell::Internal
