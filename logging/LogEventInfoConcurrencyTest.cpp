#include "logging/LogEventInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CultureInfo.h"
#include "testing/RunThreads.h"

namespace Inkwell {
namespace {

using TestSupport::RunThreads;

using Platform::Value;

std::shared_ptr<LogEventInfo> MakeEvent(std::string message, std::vector<Value> parameters) {
  static const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  return std::make_shared<LogEventInfo>(LogLevel::Info, "Concurrent", &invariant, std::move(message),
                                        std::move(parameters));
}

// Readers race on the first formatting, numbering and property creation of one shared event: all
// agree on one sequence number, one text and the captured properties.
TEST(LogEventInfoConcurrencyTest, ReadersOfOneEventAgree) {
  for (int round = 0; round < 30; ++round) {
    const auto event = MakeEvent("User {user} from {ip}", {"ann", "10.0.0.1"});
    constexpr int kReaders = 6;
    std::vector<int32_t> ids(kReaders);
    std::atomic<bool> failed{false};
    RunThreads(kReaders, [&](int t) {
      if (t % 2 == 0) {
        if (event->FormattedMessage() != "User ann from 10.0.0.1") failed = true;
      }
      ids[t] = event->SequenceID();
      const std::shared_ptr<PropertiesDictionary> properties = event->Properties();
      Value user;
      if (!properties->TryGetValue(Value("user"), user) || user != Value("ann") || properties->Count() != 2) {
        failed = true;
      }
      if (event->FormattedMessage() != "User ann from 10.0.0.1") failed = true;
    });
    EXPECT_FALSE(failed);
    for (int32_t id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_NE(ids[0], 0);
  }
}

// A filter replaces the message while targets render the event: every read is one of the two
// messages, formatted or raw, properties stay readable, and the last message wins in the end.
TEST(LogEventInfoConcurrencyTest, MessageResetWhileOthersRead) {
  const auto event = MakeEvent("A {x}", {1});
  event->Properties()->Set("explicit", 7);
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  RunThreads(5, [&](int t) {
    if (t == 0) {
      for (int i = 0; i < 300; ++i) event->SetMessage(i % 2 == 0 ? "B {x}" : "A {x}");
      event->ResetFormattedMessage(true);
      stop = true;
      return;
    }
    while (!stop) {
      // Raw when a reset lands between formatting and reading.
      const std::string& text = event->FormattedMessage();
      if (text != "A 1" && text != "B 1" && text != "A {x}" && text != "B {x}") failed = true;
      const std::string& message = event->Message();
      if (message != "A {x}" && message != "B {x}") failed = true;
      std::string builder;
      event->AppendFormattedMessage(*event->MessageFormatter(), builder);
      if (builder != "A 1" && builder != "B 1" && builder != "A {x}" && builder != "B {x}") failed = true;
      const std::shared_ptr<PropertiesDictionary> properties = event->Properties();
      Value value;
      if (!properties->TryGetValue(Value("explicit"), value) || value != Value(7)) failed = true;
      (void)event->HasProperties();
      (void)event->IsLogEventThreadAgnosticImmutable();
    }
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(event->FormattedMessage(), "A 1");
  Value x;
  EXPECT_TRUE(event->Properties()->TryGetValue(Value("x"), x));
}

// Layouts on several threads add and look up their cached values on one event.
TEST(LogEventInfoConcurrencyTest, LayoutCacheAddsAndLookups) {
  constexpr int kLayouts = 6;
  std::vector<uint64_t> layouts(kLayouts);
  for (uint64_t& layout : layouts) layout = LogEventInfo::NewLayoutIdentity();
  for (int round = 0; round < 20; ++round) {
    const auto event = MakeEvent("x", {});
    std::atomic<bool> failed{false};
    RunThreads(kLayouts, [&](int t) {
      for (int i = 0; i < 50; ++i) {
        event->AddCachedLayoutValue(layouts[t], Value(t * 1000 + i));
        Value mine;
        if (!event->TryGetCachedLayoutValue(layouts[t], mine) || mine != Value(t * 1000 + i)) failed = true;
        Value other;
        if (event->TryGetCachedLayoutValue(layouts[(t + 1) % kLayouts], other) && other.Code() != Platform::TypeCode::Int32) {
          failed = true;
        }
      }
    });
    EXPECT_FALSE(failed);
  }
}

}  // namespace
}  // namespace Inkwell
