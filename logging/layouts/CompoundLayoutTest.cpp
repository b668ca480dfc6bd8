/*
 * Tests CompoundLayout: plain concatenation, null parts, its text form, how it decides whether it
 * is thread-agnostic, which parts it chooses to precalculate, and its behaviour across Close. It
 * also tests that LayoutWithHeaderAndFooter renders only its body. Two small renderers stand in
 * for real ones: MessageRenderer is registered as thread-agnostic, and ThreadRenderer has no
 * traits and a text the test can change. Every helper registers them once before building a
 * SimpleLayout around them. Cached tells whether a value was stored on the event under a layout's
 * identity.
 */
#include "logging/layouts/CompoundLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/LayoutWithHeaderAndFooter.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace TestSupport::CompoundLayoutTests {
namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::CompoundLayout;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::LayoutWithHeaderAndFooter;
using Inkwell::Layouts::SimpleLayout;
using Inkwell::LayoutRenderers::LayoutRenderer;
using Platform::Value;

// Appends the event's message; thread-agnostic.
class MessageRenderer final : public LayoutRenderer {
 protected:
  // Writes only the event's formatted message, so "${message}" parts render the event text.
  void Append(std::string& builder, const LogEventInfo& logEvent) override { builder += logEvent.FormattedMessage(); }
};

// Appends a settable text; no traits, standing in for a renderer of the current thread.
class ThreadRenderer final : public LayoutRenderer {
 public:
  // Public and settable, so a test can change it after precalculating and check whether the cached
  // text is used.
  std::string text = "t1";

 protected:
  void Append(std::string& builder, const LogEventInfo&) override { builder += text; }
};

// The library and the renderers above; each test calls it first, since an object whose class is
// looked up before its module is registered keeps the answer it got then.
void RegisterTestRenderers() {
  // A once_flag keeps the module from being registered twice when several tests each call this.
  static std::once_flag once;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Platform::ModuleBuilder module("TestSupport.CompoundLayoutTests", "1.0.0.0");
    module.Class<MessageRenderer>("TestSupport.CompoundLayoutTests.MessageRenderer")
        .Base<LayoutRenderer>()
        .Attribute(std::string(Inkwell::Layouts::LayoutTraits::ThreadAgnostic));
    // Registered with no attributes, so layouts holding it are not thread-agnostic.
    module.Class<ThreadRenderer>("TestSupport.CompoundLayoutTests.ThreadRenderer").Base<LayoutRenderer>();
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

std::shared_ptr<Layout> Message() {
  RegisterTestRenderers();
  // The second constructor argument is the layout's text, which is what ToString shows for this
  // part.
  return std::make_shared<SimpleLayout>(SimpleLayout::RendererList{std::make_shared<MessageRenderer>()}, "${message}");
}

std::shared_ptr<Layout> Thread(const std::shared_ptr<ThreadRenderer>& renderer) {
  RegisterTestRenderers();
  return std::make_shared<SimpleLayout>(SimpleLayout::RendererList{renderer}, "${thread}");
}

std::shared_ptr<LogEventInfo> Event(std::string message) {
  return std::make_shared<LogEventInfo>(LogLevel::Info, "logger", nullptr, std::move(message), std::vector<Value>{},
                                        nullptr);
}

// True only when a value was stored on the event under this layout's identity.
bool Cached(const LogEventInfo& logEvent, const Layout& layout) {
  Value value;
  return logEvent.TryGetCachedLayoutValue(layout.Identity(), value);
}

TEST(CompoundLayout, ConcatenatesItsPartsWithNothingBetween) {
  RegisterTestRenderers();
  const auto event = Event("hello");
  CompoundLayout empty;
  EXPECT_EQ(empty.Render(*event), "");
  EXPECT_EQ(empty.ToString(), "CompoundLayout");

  CompoundLayout layout;
  // The null part renders nothing but still takes a slot in ToString, hence "a||${message}".
  layout.SetLayouts({Layout::FromLiteral("a"), nullptr, Message()});
  EXPECT_EQ(layout.Render(*event), "ahello");
  std::string builder = "x";
  layout.Render(*event, builder);
  EXPECT_EQ(builder, "xahello");
  EXPECT_EQ(layout.ToString(), "CompoundLayout: a||${message}");

  // Every part is thread-agnostic, so the layout is, and precalculation stores nothing.
  EXPECT_TRUE(layout.ThreadAgnostic());
  // A thread-agnostic layout needs no precalculation, so nothing is cached on the event.
  layout.Precalculate(*event);
  EXPECT_FALSE(Cached(*event, layout));
}

TEST(CompoundLayout, PartThatIsNotThreadAgnosticIsPrecalculatedOnTheLoggingThread) {
  RegisterTestRenderers();
  auto thread = std::make_shared<ThreadRenderer>();

  // Two parts, one needing precalculation: the whole layout is precalculated.
  CompoundLayout pair;
  // With two parts the whole layout is precalculated, so PrecalculateLayouts stays null.
  pair.SetLayouts({Layout::FromLiteral("a"), Thread(thread)});
  auto event = Event("m");
  pair.Initialize(nullptr);
  EXPECT_FALSE(pair.ThreadAgnostic());
  EXPECT_EQ(pair.PrecalculateLayouts(), nullptr);
  std::string builder;
  pair.PrecalculateBuilder(*event, builder);
  EXPECT_TRUE(Cached(*event, pair));
  // The renderer's text changes after precalculation, so rendering "at1" proves the cached value
  // was used.
  thread->text = "t2";
  EXPECT_EQ(pair.Render(*event), "at1");

  // Three parts, one SimpleLayout needing it: that part alone is precalculated.
  thread->text = "t1";
  const std::shared_ptr<Layout> threadPart = Thread(thread);
  CompoundLayout three;
  // With three parts, only the part that is not thread-agnostic is chosen.
  three.SetLayouts({Layout::FromLiteral("a"), Message(), threadPart});
  three.Initialize(nullptr);
  ASSERT_NE(three.PrecalculateLayouts(), nullptr);
  ASSERT_EQ(three.PrecalculateLayouts()->size(), 1u);
  EXPECT_EQ(three.PrecalculateLayouts()->front(), threadPart);
  event = Event("m");
  builder.clear();
  three.PrecalculateBuilder(*event, builder);
  EXPECT_FALSE(Cached(*event, three));
  EXPECT_TRUE(Cached(*event, *threadPart));
  thread->text = "t2";
  // "m" is rendered live and "t1" comes from threadPart's cache on the event, not from the
  // renderer's new text.
  EXPECT_EQ(three.Render(*event), "amt1");

  // Close forgets the choice and closes the parts; the next use initialises again.
  three.Close();
  EXPECT_EQ(three.PrecalculateLayouts(), nullptr);
  EXPECT_FALSE(threadPart->IsInitialized());
  // A new event has no cache, so the current text "t2" is written. Rendering initialises the
  // layout again, which makes a new choice.
  EXPECT_EQ(three.Render(*Event("n")), "ant2");
  EXPECT_NE(three.PrecalculateLayouts(), nullptr);
}

TEST(LayoutWithHeaderAndFooter, RendersItsBodyButScansHeaderAndFooter) {
  RegisterTestRenderers();
  const auto event = Event("body");
  LayoutWithHeaderAndFooter empty;
  // With no body set, the layout falls back to the shared empty layout.
  EXPECT_EQ(empty.Layout(), Layout::Empty());
  EXPECT_EQ(empty.Render(*event), "");

  LayoutWithHeaderAndFooter layout;
  auto thread = std::make_shared<ThreadRenderer>();
  layout.SetLayout(Message());
  layout.SetHeader(Thread(thread));
  layout.SetFooter(Layout::FromLiteral("end"));
  // Only the body is written; the header and footer are not part of an event's text.
  EXPECT_EQ(layout.Render(*event), "body");
  std::string builder = ">";
  layout.Render(*event, builder);
  EXPECT_EQ(builder, ">body");
  // The header's ThreadRenderer makes the whole layout not thread-agnostic, even though the header
  // is never rendered here.
  EXPECT_FALSE(layout.ThreadAgnostic());
  EXPECT_TRUE(layout.Header()->IsInitialized());
  EXPECT_TRUE(layout.Footer()->IsInitialized());

  LayoutWithHeaderAndFooter plain;
  plain.SetLayout(Message());
  plain.SetFooter(Layout::FromLiteral("end"));
  plain.Initialize(nullptr);
  EXPECT_TRUE(plain.ThreadAgnostic());
  // Setting a null body also falls back to the shared empty layout.
  plain.SetLayout(nullptr);
  EXPECT_EQ(plain.Layout(), Layout::Empty());
}

}  // namespace
}  // namespace TestSupport::CompoundLayoutTests
