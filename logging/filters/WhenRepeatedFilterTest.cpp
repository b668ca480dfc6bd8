#include "logging/filters/WhenRepeatedFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/filters/FilterResult.h"
#include "platform/Text.h"
#include "platform/Value.h"
#include "testing/FilterFixtures.h"

namespace TestSupport::FilterTests {
namespace {

using Inkwell::LogLevel;
using Inkwell::Filters::FilterResult;
using Inkwell::Filters::WhenRepeatedFilter;

constexpr FilterResult N = FilterResult::Neutral;
constexpr FilterResult I = FilterResult::Ignore;

struct Step {
  double seconds;
  LogLevel level;
  FilterResult expected;
  std::optional<int32_t> count;  // the count property afterwards (none: absent)
};

struct Scenario {
  const char* name;
  std::vector<Option> options;
  std::vector<Step> steps;
};

// Every step logs "Disk full" through a filter made by registered name with Action Ignore,
// TimeoutSeconds 10 and the count property "hits", all set from text, plus the scenario's options.
void RunScenario(const Scenario& scenario) {
  std::vector<Option> options = {{"Layout", "${message}"},
                                 {"Action", "Ignore"},
                                 {"TimeoutSeconds", "10"},
                                 {"FilterCountPropertyName", "hits"}};
  options.insert(options.end(), scenario.options.begin(), scenario.options.end());
  auto filter = MakeFilter("whenRepeated", options);
  ASSERT_NE(std::dynamic_pointer_cast<WhenRepeatedFilter>(filter), nullptr);
  for (const Step& step : scenario.steps) {
    const auto event = EventAt(step.seconds, step.level, "Disk full");
    EXPECT_EQ(filter->GetFilterResult(*event), step.expected) << scenario.name << " at " << step.seconds << " s";
    Platform::Value hits;
    const bool present = event->HasProperties() && event->Properties()->TryGetValue("hits", hits);
    EXPECT_EQ(present ? std::optional<int32_t>(hits.As<int32_t>()) : std::nullopt, step.count)
        << scenario.name << " at " << step.seconds << " s";
  }
}

TEST(WhenRepeatedFilter, SuppressesRepetitionsWithinTheWindowAndCountsThem) {
  const Scenario scenarios[] = {
      {"repeated at 0, 1, 2, 12", {}, {{0, LogLevel::Info, N, {}}, {1, LogLevel::Info, I, {}}, {2, LogLevel::Info, I, {}},
                                       {12, LogLevel::Info, N, 2}, {13, LogLevel::Info, I, {}}}},
      {"the window is measured in fractions of seconds",
       {},
       {{0, LogLevel::Info, N, {}}, {10.0, LogLevel::Info, I, {}}, {10.5, LogLevel::Info, N, 1}}},
      {"a higher level is written and restarts the window",
       {},
       {{0, LogLevel::Info, N, {}},
        {1, LogLevel::Info, I, {}},
        {2, LogLevel::Warn, N, 1},
        {3, LogLevel::Info, I, {}},
        {4, LogLevel::Warn, I, {}},
        {13, LogLevel::Warn, N, 2}}},
      {"a count left obsolete by a long silence is not reported",
       {},
       {{0, LogLevel::Info, N, {}}, {1, LogLevel::Info, I, {}}, {30, LogLevel::Info, N, {}}}},
      {"IncludeFirst also suppresses the event that opens a window",
       {{"IncludeFirst", "true"}},
       {{0, LogLevel::Info, I, {}},
        {1, LogLevel::Info, I, {}},
        {5, LogLevel::Info, I, {}},
        {12, LogLevel::Info, N, 2},  // expired, but not obsolete: the count is written
        {13, LogLevel::Info, I, {}},
        {40, LogLevel::Info, I, {}}}},  // obsolete: a new window, its first event suppressed
      {"a timeout of 0 suppresses repetitions at the same instant only; their count is obsolete at once",
       {{"TimeoutSeconds", "0"}},
       {{0, LogLevel::Info, N, {}}, {0, LogLevel::Info, I, {}}, {0.5, LogLevel::Info, N, {}}}},
  };
  for (const Scenario& scenario : scenarios) RunScenario(scenario);
}

TEST(WhenRepeatedFilter, RaisesAnIntegerCountPropertyAndLeavesOtherValues) {
  const struct {
    Platform::Value existing;
    Platform::Value expected;
  } rows[] = {{int32_t{1}, int32_t{2}}, {int32_t{5}, int32_t{5}}, {int64_t{1}, int32_t{2}}, {"many", "many"}};
  for (const auto& row : rows) {
    auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"}, {"Action", "Ignore"}, {"FilterCountPropertyName", "hits"}});
    filter->GetFilterResult(*EventAt(0, LogLevel::Info, "x"));
    filter->GetFilterResult(*EventAt(1, LogLevel::Info, "x"));
    filter->GetFilterResult(*EventAt(2, LogLevel::Info, "x"));
    const auto event = EventAt(12, LogLevel::Info, "x");
    event->Properties()->Set("hits", row.existing);
    EXPECT_EQ(filter->GetFilterResult(*event), N);
    EXPECT_TRUE((*event->Properties())["hits"].Equals(row.expected)) << (*event->Properties())["hits"].ToString();
  }
}

TEST(WhenRepeatedFilter, AppendsTheCountToTheMessageAndRebuildsItsTemplate) {
  auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"},
                                            {"Action", "Ignore"},
                                            {"FilterCountMessageAppendFormat", " (repeated {0} times)"},
                                            {"FilterCountPropertyName", "hits"}});
  for (double seconds : {0.0, 1.0, 2.0}) {
    filter->GetFilterResult(*EventAt(seconds, LogLevel::Info, "Disk {state}", {"full"}));
  }
  const auto event = EventAt(12, LogLevel::Info, "Disk {state}", {"full"});
  EXPECT_EQ(event->FormattedMessage(), "Disk full");
  EXPECT_EQ(filter->GetFilterResult(*event), N);
  EXPECT_EQ(event->Message(), "Disk {state} (repeated 2 times)");
  EXPECT_EQ(event->FormattedMessage(), "Disk full (repeated 2 times)");
  EXPECT_EQ((*event->Properties())["state"].ToString(), "full");
  EXPECT_EQ((*event->Properties())["hits"].As<int32_t>(), 2);

  // A count in the thousands is written with invariant digits, without group separators.
  auto many = MakeFilter("whenRepeated", {{"Action", "Ignore"}, {"FilterCountMessageAppendFormat", " x{0}"}});
  for (int i = 0; i <= 1234; ++i) many->GetFilterResult(*EventAt(i * 0.001, LogLevel::Info, "m"));
  const auto last = EventAt(20, LogLevel::Info, "m");
  many->GetFilterResult(*last);
  EXPECT_EQ(last->Message(), "m x1234");
}

TEST(WhenRepeatedFilter, KeysAreTheTextCutToMaxLengthUtf16Units) {
  // Two messages equal in their first 1000 characters are one message with the default MaxLength.
  const std::string head(1000, 'a');
  auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"}, {"Action", "Ignore"}});
  EXPECT_EQ(filter->GetFilterResult(*EventAt(0, LogLevel::Info, head + "first tail")), N);
  EXPECT_EQ(filter->GetFilterResult(*EventAt(1, LogLevel::Info, head + "second tail")), I);
  EXPECT_EQ(filter->GetFilterResult(*EventAt(2, LogLevel::Info, head.substr(1) + "b")), N);

  // A cut inside a surrogate pair leaves the whole character out: "abcd" + emoji at 5 units is "abcd".
  auto shortKeys = MakeFilter("whenRepeated", {{"Layout", "${message}"}, {"Action", "Ignore"}, {"MaxLength", "5"}});
  auto& repeated = dynamic_cast<WhenRepeatedFilter&>(*shortKeys);
  const std::string emoji = "abcd\U0001F600x";
  EXPECT_EQ(Platform::Utf16Prefix(emoji, 5), "abcd");
  EXPECT_EQ(shortKeys->GetFilterResult(*EventAt(0, LogLevel::Info, emoji)), N);
  EXPECT_TRUE(repeated.HasCachedKey("abcd"));
  EXPECT_EQ(shortKeys->GetFilterResult(*EventAt(1, LogLevel::Info, "abcd")), I);
  EXPECT_EQ(shortKeys->GetFilterResult(*EventAt(2, LogLevel::Info, "abcd\U0001F601")), I);
  EXPECT_EQ(shortKeys->GetFilterResult(*EventAt(3, LogLevel::Info, "abcde")), N);
  EXPECT_EQ(shortKeys->GetFilterResult(*EventAt(4, LogLevel::Info, "\u00e4bc\u00e9\u00e8f")), N);
  EXPECT_TRUE(repeated.HasCachedKey("\u00e4bc\u00e9\u00e8"));
  EXPECT_EQ(repeated.CachedKeyCount(), 3u);
}

TEST(WhenRepeatedFilter, PrunesObsoleteKeysWhenNewOnesArriveAndRecyclesTheirEntries) {
  auto filter = MakeFilter("whenRepeated", {{"Layout", "${message}"},
                                            {"Action", "Ignore"},
                                            {"DefaultFilterCacheSize", "2"},
                                            {"MaxFilterCacheSize", "4"}});
  auto& repeated = dynamic_cast<WhenRepeatedFilter&>(*filter);
  const auto check = [&](double seconds, const char* message) {
    return filter->GetFilterResult(*EventAt(seconds, LogLevel::Info, message));
  };
  check(0, "a");
  check(0, "b");
  check(0, "c");  // two keys are not above the threshold of 2: no pruning
  check(0, "d");  // three are: nothing is obsolete at 0 s, the threshold doubles to 4
  EXPECT_EQ(repeated.DefaultFilterCacheSize(), 4);
  EXPECT_EQ(check(15, "a"), N);  // "a" opens a new window at 15 s
  check(20, "e");  // four keys are not above 4
  EXPECT_EQ(repeated.CachedKeyCount(), 5u);
  // Five keys, more than MaxFilterCacheSize: pruned with 10 * 2 / 3 = 6 s; "b", "c", "d" (20 s
  // old) go, "a" (seen 5 s ago) and "e" stay, and "f" takes a recycled entry.
  EXPECT_EQ(check(20, "f"), N);
  EXPECT_EQ(repeated.CachedKeyCount(), 3u);
  for (const char* kept : {"a", "e", "f"}) EXPECT_TRUE(repeated.HasCachedKey(kept)) << kept;
  for (const char* pruned : {"b", "c", "d"}) EXPECT_FALSE(repeated.HasCachedKey(pruned)) << pruned;
  EXPECT_EQ(repeated.DefaultFilterCacheSize(), 4);
  EXPECT_EQ(check(21, "f"), I);
  EXPECT_EQ(check(22, "b"), N);  // a pruned key starts over
}

TEST(WhenRepeatedFilter, FilterInfoMeasuresFractionalSeconds) {
  const Platform::DateTime start(2024, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc);
  const auto at = [&](double seconds) {
    return start.AddTicks(static_cast<int64_t>(seconds * Platform::TimeSpan::TicksPerSecond));
  };
  WhenRepeatedFilter::FilterInfo info;
  info.Refresh(LogLevel::Warn, at(0), 0);
  EXPECT_FALSE(info.HasExpired(at(10), 10));
  EXPECT_TRUE(info.HasExpired(at(10.0000001), 10));
  EXPECT_TRUE(info.IsObsolete(at(10.5), 10));  // no repetitions: the same as expired
  info.Refresh(LogLevel::Info, at(9), 1);
  EXPECT_EQ(info.Level, LogLevel::Warn);  // a repetition only raises the level
  EXPECT_EQ(info.LastLogTime, at(0));
  EXPECT_FALSE(info.IsObsolete(at(19), 10));    // 10 s after the last repetition
  EXPECT_FALSE(info.IsObsolete(at(19.5), 10));  // expired for 10 s but not for 20 s
  EXPECT_TRUE(info.IsObsolete(at(20.5), 10));
}

}  // namespace
}  // namespace TestSupport::FilterTests
