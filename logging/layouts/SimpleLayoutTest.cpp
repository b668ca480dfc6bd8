#include "logging/layouts/SimpleLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/layouts/LiteralLayoutRenderer.h"

namespace Inkwell::Layouts {
namespace {

using LayoutRenderers::LayoutRenderer;

// Offers direct text but may give none; counts what the layout asks of it.
class CountingRenderer final : public LayoutRenderer {
 public:
  bool givesDirectText = true;
  int appends = 0;
  int directTextCalls = 0;

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo&) override {
    ++directTextCalls;
    if (!givesDirectText) return std::nullopt;
    return std::string("direct");
  }

 protected:
  void Append(std::string& builder, const LogEventInfo&) override {
    ++appends;
    builder += "appended" + std::to_string(appends);
  }
};

TEST(SimpleLayout, EmptyAndLiteralLayoutsAreFixedText) {
  const auto event = LogEventInfo::CreateNullEvent();
  const std::shared_ptr<SimpleLayout>& empty = Layout::Empty();
  ASSERT_TRUE(empty->IsFixedText());
  EXPECT_EQ(*empty->FixedText(), "");
  EXPECT_EQ(empty->Render(*event), "");
  EXPECT_EQ(Layout::FromLiteral(""), empty);

  // The shared empty layout serves every configuration: Close changes nothing.
  EXPECT_TRUE(empty->IsInitialized());
  empty->Close();
  EXPECT_TRUE(empty->IsInitialized());

  const auto literal = std::dynamic_pointer_cast<SimpleLayout>(Layout::FromLiteral("${not parsed}"));
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(literal->FixedText(), "${not parsed}");
  EXPECT_EQ(literal->Render(*event), "${not parsed}");
  EXPECT_EQ(literal->GetFormattedString(*event), "${not parsed}");
}

TEST(SimpleLayout, RendererWithoutDirectTextRendersThroughTheBuilderForGood) {
  const auto event = LogEventInfo::CreateNullEvent();
  auto renderer = std::make_shared<CountingRenderer>();
  SimpleLayout layout({renderer}, "${counting}");

  EXPECT_EQ(layout.Render(*event), "direct");
  renderer->givesDirectText = false;
  EXPECT_EQ(layout.Render(*event), "appended1");
  renderer->givesDirectText = true;
  EXPECT_EQ(layout.Render(*event), "appended2");
  EXPECT_EQ(renderer->directTextCalls, 2);
  EXPECT_EQ(layout.GetFormattedString(*event), std::nullopt);
}

TEST(SimpleLayout, ToStringGivesTheTextOrTheRenderers) {
  SimpleLayout fromText({std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("a")}, "a");
  EXPECT_EQ(fromText.ToString(), "a");

  SimpleLayout fromRenderers({std::make_shared<CountingRenderer>(), std::make_shared<CountingRenderer>()}, "");
  const std::string rendererText = CountingRenderer().ToString();
  EXPECT_EQ(fromRenderers.ToString(),
            std::string(fromRenderers.GetType().Name()) + ": " + rendererText + "|" + rendererText);
}

TEST(SimpleLayout, ClosedLayoutInitialisesAgainOnNextUse) {
  const auto event = LogEventInfo::CreateNullEvent();
  auto renderer = std::make_shared<CountingRenderer>();
  SimpleLayout layout({renderer, std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("|")}, "${counting}|");
  EXPECT_EQ(layout.Render(*event), "appended1|");
  EXPECT_TRUE(layout.IsInitialized());
  EXPECT_TRUE(renderer->IsInitialized());

  layout.Close();
  EXPECT_FALSE(layout.IsInitialized());
  EXPECT_EQ(layout.Render(*event), "appended2|");
  EXPECT_TRUE(layout.IsInitialized());
}

}  // namespace
}  // namespace Inkwell::Layouts
