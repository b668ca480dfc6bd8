#include "logging/layouts/LayoutRenderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "logging/LogLevel.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "testing/InternalLogCapture.h"

namespace Inkwell::LayoutRenderers {
namespace {

// Appends "partial", then fails when asked to; counts initialisations and closes.
class ProbeRenderer final : public LayoutRenderer {
 public:
  bool failAppend = false;
  bool failInitialize = false;
  int initializations = 0;
  int closes = 0;

 protected:
  void Append(std::string& builder, const LogEventInfo&) override {
    builder += "partial";
    if (failAppend) throw std::runtime_error("append failed");
  }
  void InitializeLayoutRenderer() override {
    ++initializations;
    if (failInitialize) throw std::runtime_error("init failed");
  }
  void CloseLayoutRenderer() override { ++closes; }
};

TEST(LayoutRenderer, FailingAppendKeepsWhatItWroteAndIsLogged) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  ProbeRenderer renderer;
  renderer.failAppend = true;
  const auto event = LogEventInfo::CreateNullEvent();

  std::string builder = "before|";
  renderer.RenderAppendBuilder(*event, builder);
  EXPECT_EQ(builder, "before|partial");
  EXPECT_EQ(renderer.Render(*event), "partial");
  EXPECT_TRUE(log.Contains(".Append()'"));
}

TEST(LayoutRenderer, InitialisesOnFirstUseAndAgainAfterClose) {
  ProbeRenderer renderer;
  const auto event = LogEventInfo::CreateNullEvent();
  EXPECT_FALSE(renderer.IsInitialized());

  EXPECT_EQ(renderer.Render(*event), "partial");
  (void)renderer.Render(*event);
  EXPECT_TRUE(renderer.IsInitialized());
  EXPECT_EQ(renderer.initializations, 1);

  renderer.Close();
  renderer.Close();
  EXPECT_FALSE(renderer.IsInitialized());
  EXPECT_EQ(renderer.closes, 1);

  (void)renderer.Render(*event);
  EXPECT_EQ(renderer.initializations, 2);
}

TEST(LayoutRenderer, FailedInitialisationIsLoggedAndCountsAsInitialised) {
  TestSupport::InternalLogCapture log(LogLevel::Error);
  ProbeRenderer renderer;
  renderer.failInitialize = true;
  renderer.Initialize(nullptr);
  EXPECT_TRUE(renderer.IsInitialized());
  EXPECT_TRUE(log.Contains("Exception in layout renderer initialization."));

  renderer.Initialize(nullptr);
  EXPECT_EQ(renderer.initializations, 1);
}

// Upper-cases ASCII in place after the inner text; fails after appending when asked to.
class InPlaceWrapper final : public WrapperLayoutRendererBase {
 public:
  bool failAfterAppending = false;

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override {
    builder += RenderInner(logEvent);
    if (failAfterAppending) throw std::runtime_error("transform failed");
    for (std::size_t i = startLength; i < builder.size(); ++i) {
      if (builder[i] >= 'a' && builder[i] <= 'z') builder[i] = static_cast<char>(builder[i] - 'a' + 'A');
    }
  }
  std::string Transform(std::string text) override { return text; }
};

TEST(WrapperLayoutRendererBase, TransformsOnlyItsOwnPartAndCutsBackOnFailure) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const auto event = LogEventInfo::CreateNullEvent();
  InPlaceWrapper wrapper;
  EXPECT_EQ(wrapper.Render(*event), "");  // starts with the shared empty layout

  wrapper.SetInner(std::make_shared<Layouts::SimpleLayout>(
      Layouts::SimpleLayout::RendererList{std::make_shared<LiteralLayoutRenderer>("abc")}, "abc"));
  std::string builder = "keep|";
  wrapper.RenderAppendBuilder(*event, builder);
  EXPECT_EQ(builder, "keep|ABC");

  wrapper.failAfterAppending = true;
  builder = "keep|";
  wrapper.RenderAppendBuilder(*event, builder);
  EXPECT_EQ(builder, "keep|");
  EXPECT_TRUE(log.Contains(".Append()'"));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
