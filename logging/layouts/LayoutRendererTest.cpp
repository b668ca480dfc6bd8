#include "logging/layouts/LayoutRenderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "logging/LogLevel.h"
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

}  // namespace
}  // namespace Inkwell::LayoutRenderers
