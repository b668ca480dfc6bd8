#include "platform/CancellationToken.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

TEST(CancellationToken, NoneNeverCancelsAndSourceTokensShareTheFlag) {
  Platform::CancellationToken none = Platform::CancellationToken::None();
  EXPECT_FALSE(none.CanBeCanceled());
  EXPECT_NO_THROW(none.ThrowIfCancellationRequested());

  Platform::CancellationTokenSource source;
  Platform::CancellationToken token = source.Token();
  Platform::CancellationToken copy = token;
  EXPECT_TRUE(token.CanBeCanceled());
  EXPECT_FALSE(copy.IsCancellationRequested());
  source.Cancel();
  source.Cancel();
  EXPECT_TRUE(copy.IsCancellationRequested());
  EXPECT_TRUE(source.Token().IsCancellationRequested());
  try {
    token.ThrowIfCancellationRequested();
    FAIL() << "no exception";
  } catch (const Platform::OperationCanceledException& e) {
    EXPECT_EQ(e.Message(), "The operation was canceled.");
    EXPECT_EQ(e.TypeName(), "System.OperationCanceledException");
  }
}

}  // namespace
