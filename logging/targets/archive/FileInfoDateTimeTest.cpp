#include "logging/targets/archive/FileInfoDateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchiveNamePattern.h"
#include "logging/targets/archive/BaseFileArchiveHandler.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/Environment.h"
#include "testing/FailingFileSystem.h"
#include "testing/FixedClock.h"
#include "testing/InternalLogCapture.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::Targets::FileInfoDateTime;
using Inkwell::Targets::NameByte;
using Inkwell::Targets::WildcardPosition;
using Platform::DateTime;
using Platform::DateTimeKind;

DateTime Utc(int year, int month, int day, int hour = 12) {
  return DateTime(year, month, day, hour, 0, 0, DateTimeKind::Utc);
}

std::vector<std::string> NamesOf(const std::vector<FileInfoDateTime>& entries) {
  std::vector<std::string> names;
  for (const FileInfoDateTime& entry : entries) names.push_back(entry.Name());
  return names;
}

// One kind per byte from a text: 'L' Literal, 'd' Date; nullptr gives none.
std::vector<NameByte> KindsOf(const char* text) {
  std::vector<NameByte> kinds;
  for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
    kinds.push_back(*at == 'd' ? NameByte::Date : NameByte::Literal);
  }
  return kinds;
}

TEST(FileInfoDateTimeWildcard, VaryingRunsBecomeTheStar) {
  // Every run that starts at a character that varies: the naming's pattern, not the listing, tells
  // the target's files from others.
  struct Case {
    const char* path;
    const char* kinds;  // per byte of the file name; nullptr: none given (all Literal)
    const char* wildcard;
  };
  const Case cases[] = {
      {"/logs/Quillon_log.txt", nullptr, "Quillon_log*.txt"},
      {"/logs/app-2024-01-31.log", "LLLLdddddddddd", "app-*.log"},
      {"/logs/log20240131x.txt", "LLLddddddddL", "log*x*.txt"},
      {"/logs/app-20261216T08.log", "LLLLddddddddLdd", "app-*T*.log"},
      {"app1x22y.txt", "LLLdLddL", "app*x*y*.txt"},
      {"a12x34.txt", "LddLdd", "a*x*.txt"},
      {"2024 01 31", "dddddddddd", "*"},  // a run over blanks, no extension
      {"/logs/svc1-2024-01-31.log", "LLLLLdddddddddd", "svc1-*.log"},  // a digit that stays ends no run before it
      {"/logs/.log", nullptr, "*.log"},
      {"/logs/", nullptr, ""},
      {"app\xd9\xa3\xd9\xa4.txt", "LLLdddd", "app*.txt"},  // Arabic-Indic digits start a run too
      {"/logs/app-2024-01-31.log", nullptr, "app-2024-01-31*.log"},  // not known: nothing varies
      {"/logs/app.log.2024-01-31", "LLLLLLLLdddddddddd", "app.log*.*"},  // after the last dot too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileInfoDateTime::GetDeleteOldFileNameWildcard(c.path, KindsOf(c.kinds)), c.wildcard) << c.path;
  }
}

TEST(FileInfoDateTimeWildcard, OnlyWhatRenderersOfTimeOrOfTheRunWriteVaries) {
  // The layout's own text and what other renderers write (a logger's or a program's name, a level)
  // stand for themselves, digits included; dates, times and the process id vary, also inside
  // wrappers. The renderers are rendered again for the event that named the file.
  Inkwell::Internal::RegisterLibrary();
  const auto event = std::make_shared<Inkwell::LogEventInfo>(Inkwell::LogLevel::Info, "Worker1", "text");
  event->SetTimeStamp(DateTime(2024, 3, 5, 14, 7, 9));
  const std::string pid = std::to_string(Platform::Environment::ProcessId());
  struct Case {
    const char* layout;  // nullptr: a layout whose text is not known
    std::string rendered;
    std::string wildcard;
    bool varies;
  };
  const Case cases[] = {
      {"/logs/svc1.log", "/logs/svc1.log", "svc1*.log", false},
      {"logs/svc1.log", "logs/svc1.log", "svc1*.log", false},  // relative: cleaned to a full path
      {"/logs/svc1-${shortdate}.log", "/logs/svc1-2024-03-05.log", "svc1-*.log", true},
      {"/logs/${shortdate}_1.log", "/logs/2024-03-05_1.log", "*1*.log", true},
      {"/logs/${date:format=yyyy\\:MM}-x${level}2.log", "/logs/2024:03-xInfo2.log", "*xInfo2*.log", true},
      {"${basedir}/logs/app2.log", "/opt/q/logs/app2.log", "app2*.log", false},
      // Names of days and months that a date renderer writes differ from file to file; what other
      // renderers write stays.
      {"/logs/app-${date:format=dddd}.log", "/logs/app-Tuesday.log", "app-*.log", true},
      {"/logs/${date:format=dd}-${date:format=MMM}.x${date:format=yyyy}.log", "/logs/05-Mar.x2024.log", "*x*.log", true},
      {"/logs/app-${lowercase:${date:format=MMM}}${shortdate}.log", "/logs/app-mar2024-03-05.log", "app-*.log", true},
      {"/logs/app-${level}.log", "/logs/app-Info.log", "app-Info*.log", false},
      {"/logs/app-${date:format=ddd}${level}.log", "/logs/app-TueInfo.log", "app-*Info*.log", true},
      // A logger's or a program's digits are theirs.
      {"/logs/${logger}-${shortdate}.log", "/logs/Worker1-2024-03-05.log", "Worker1-*.log", true},
      {"/logs/${logger}${shortdate}.log", "/logs/Worker12024-03-05.log", "Worker1*.log", true},
      {"/logs/${shortdate}${logger}.log", "/logs/2024-03-05Worker1.log", "*Worker1*.log", true},
      {"/logs/${processname}.log", "/logs/svc1.log", "svc1*.log", false},
      {"/logs/${processinfo:ProcessName}-${shortdate}.log", "/logs/svc1-2024-03-05.log", "svc1-*.log", true},
      {"/logs/${uppercase:${logger}}-${shortdate}.log", "/logs/WORKER1-2024-03-05.log", "WORKER1-*.log", true},
      {"/logs/${replace:searchFor=-:replaceWith=${logger}:inner=${shortdate}}.log", "/logs/2024Worker103Worker105.log",
       "2024Worker103Worker105*.log", false},
      {"/logs/app-${shortdate:whenEmpty=${logger}}.log", "/logs/app-2024-03-05.log", "app-2024-03-05*.log", false},
      // The process id, also through processinfo, and times, also inside wrappers.
      {"/logs/job-${processid}.log", "/logs/job-" + pid + ".log", "job-*.log", true},
      {"/logs/job-${processinfo}.log", "/logs/job-" + pid + ".log", "job-*.log", true},
      {"/logs/job-${processinfo:property=Id}.log", "/logs/job-" + pid + ".log", "job-*.log", true},
      {"/logs/job-${cached:${shortdate}}.log", "/logs/job-2024-03-05.log", "job-*.log", true},
      {"/logs/${lowercase:Job-${processid}}.log", "/logs/job-" + pid + ".log", "*.log", true},
      {"/logs/job-${replace:searchFor=-:replaceWith=_:inner=${shortdate}}.log", "/logs/job-2024_03_05.log", "job-*.log",
       true},
      {"/logs/job-${date:format=yyyyMMdd:uppercase=true}${ticks}.log",
       "/logs/job-20240305" + std::to_string(DateTime(2024, 3, 5, 14, 7, 9).Ticks()) + ".log", "job-*.log", true},
      // After the last dot, and through a variable, as what the variable holds.
      {"/logs/app.log.${shortdate}", "/logs/app.log.2024-03-05", "app.log*.*", true},
      {"/logs/app-${var:stamp}.log", "/logs/app-2024-03-05.log", "app-*.log", true},
      {"/logs/job-${var:id}.log", "/logs/job-" + pid + ".log", "job-*.log", true},
      {"/logs/app-${var:who}.log", "/logs/app-Worker1.log", "app-Worker1*.log", false},
      {"/logs/app-${var:self}.log", "/logs/app-.log", "app-*.log", false},  // refers to itself: writes nothing
      // A variable's layout is lined up as it stands, beside what other renderers write in it.
      {"/logs/app-${var:mixed}.log", "/logs/app-Worker1-2024-03-05.log", "app-Worker1-*.log", true},
      {"/logs/${var:job}.log", "/logs/job-" + pid + ".log", "job-*.log", true},
      {"/logs/app-${var:outer}.log", "/logs/app-x2024-03-05.log", "app-x*.log", true},
      {"/logs/app-${var:coded}.log", "/logs/app-2024-03-05.log", "app-*.log", true},  // made in code: as a whole
      // Not known, or not lined up: nothing varies.
      {"/logs/svc1.log", "/other/x9.log", "x9*.log", false},
      {nullptr, "/logs/svc1.log", "svc1*.log", false},
      {"/logs/app-${shortdate}.log", "/logs/app-2024-03-04.log", "app-2024-03-04*.log", false},
  };
  Inkwell::Config::LoggingConfiguration variables;
  for (const auto& [name, value] : {std::pair{"stamp", "${shortdate}"}, std::pair{"id", "${processid}"},
                                    std::pair{"who", "${logger}"}, std::pair{"self", "${var:self}"},
                                    std::pair{"mixed", "${logger}-${shortdate}"}, std::pair{"job", "job-${processid}"},
                                    std::pair{"outer", "x${var:stamp}"}}) {
    variables.Variables().Set(name, Inkwell::Layouts::Layout::FromString(value));
  }
  variables.Variables().Set(
      "coded", std::make_shared<Inkwell::Layouts::SimpleLayout>(
                   Inkwell::Layouts::SimpleLayout::RendererList{
                       std::make_shared<Inkwell::LayoutRenderers::ShortDateLayoutRenderer>()},
                   ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout ? c.layout : "no layout");
    const std::shared_ptr<Inkwell::Layouts::Layout> layout =
        c.layout ? Inkwell::Layouts::Layout::FromString(c.layout) : nullptr;
    if (layout) layout->Initialize(&variables);
    const std::string path = Inkwell::Targets::FileTarget::CleanFullFilePath(c.rendered);
    const auto cleanup =
        Inkwell::Targets::BaseFileArchiveHandler::GetCleanupWildcard(path, c.rendered, layout.get(), *event);
    EXPECT_EQ(cleanup.wildcard, c.wildcard);
    EXPECT_EQ(cleanup.varies, c.varies);
  }
}

TEST(FileInfoDateTimeWildcard, OwnNamesAreOnlyWhatTheNamingGives) {
  // The name's own text stays as it is, digits that renderers wrote match as many digits as they
  // write there (any number when not known), letters of a date one of the runs its renderers can
  // write, and the suffix matches what its holes can render; the plain name is always the
  // target's own.
  struct Case {
    const char* fileName;
    const char* kinds;  // per byte of the file name: 'L' Literal, 'd' Date; nullptr: not known
    const char* suffix;
    bool dated;
    std::vector<const char*> own;
    std::vector<const char*> other;
    std::vector<std::string> dateLetters = {};  // what each stretch of 'd' can hold as letters
    std::vector<std::pair<std::size_t, std::size_t>> digits = {};  // and as runs of digits
  };
  const std::vector<std::string> daysAndMay = {"Friday",   "Monday",  "Saturday", "Sunday",
                                               "Thursday", "Tuesday", "Wednesday", "May"};
  const Case cases[] = {
      {"svc1.log", "LLLL", "_{0:00}", false,
       {"svc1.log", "svc1_01.log", "svc1_99.log", "svc1_100.log", "svc1_2147483647.log"},
       {"svc10.log", "svc11.log", "svc2.log", "svc1_1.log", "svc1_01x.log", "svc1-01.log", "svc1_01.txt", "svc1_01.log.1",
        "Svc1_01.log", "svc1__01.log", "svc1_2024-03-01.log"}},
      {"app.log", "LLL", "_{1:yyyyMMdd}", true,
       {"app.log", "app_20240301.log"},
       {"app2.log", "app_2024-03-01.log", "app_202403.log", "app_202403011.log", "app_20240301_01.log"}},
      {"app.log", "LLL", "_{1:yyyyMMdd}_{0:00}", true,
       {"app_20240301_01.log", "app_20240301_123.log"},
       {"app_20240301.log", "app_20240301_1.log", "app__01.log"}},
      {"app.log", "LLL", "_{1:yyyyMMdd}_{0:00}", false, {"app__01.log"}, {"app_20240301_01.log"}},  // no date given
      {"web-20240305.log", "LLLLdddddddd", "_{0:00}", false,
       {"web-20240301.log", "web-20240301_02.log", "web-1.log"},
       {"web-2024-03-01.log", "web-20240301_5.log", "web-x.log", "web-20240301.1.log", "web-.log"}},
      {"2024-03-05.log", "dddddddddd", "_{0:00}", false, {"2023-12-31.log", "2023-12-31_07.log"},
       {"2023-12-31x.log", "20231231.log"}},
      // Not known: the name stands for itself.
      {"2024-03-05.log", nullptr, "_{0:00}", false, {"2024-03-05.log", "2024-03-05_07.log"}, {"2023-12-31.log"}},
      // Another renderer's digits stand for themselves.
      {"Worker1-20240305.log", "LLLLLLLLdddddddd", "_{0:00}", false, {"Worker1-20240301.log"},
       {"Worker2-20240301.log", "Worker12-20240301.log"}},
      {"app-20240305-Tuesday.log", "LLLLddddddddLddddddd", "_{0:00}", false,
       {"app-20240301-Friday.log", "app-20240301-Friday_01.log", "app-1-May.log"},
       {"app-20240301-Friday-old.log", "app-20240301-5.log", "app-20240301-.log", "app-20240301Friday.log",
        "app-20240301-errors.log", "app-20240301-Fri.log", "app-20240301-FridayFriday.log"},
       daysAndMay},
      // Letters of a date whose renderers cannot be asked stand for themselves.
      {"app-Tuesday.log", "LLLLddddddd", "_{0:00}", false, {"app-Tuesday.log"}, {"app-Friday.log"}},
      {"app-Info.log", "LLLLLLLL", "_{0:00}", false, {"app-Info.log", "app-Info_01.log"},
       {"app-Error.log", "app-info.log"}},
      {"app.log", "LLL", ".bak", false, {"app.log", "app.bak.log"}, {"app.bak2.log", "app.old.log", "app2.log"}},
      {"app.log", "LLL", "_{2}", false, {"app_01.log"}, {"app_{2}.log", "app_1.log"}},  // cannot be formatted: "_{0:00}"
      // The suffix is formatted with the invariant culture: its abbreviated month names only.
      {"app.log", "LLL", "-{1:MMMdd}", true, {"app-Mar05.log", "app-Sep05.log"},
       {"app-0305.log", "app-Mar5.log", "app-September05.log", "app-Err05.log"}},
      {"app.log", "LLL", "_{0:D3}", false, {"app_001.log", "app_1234.log"}, {"app_01.log"}},
      {"app.log", "LLL", "{{{0}}}", false, {"app{5}.log"}, {"app5.log"}},
      {"app.log", "LLL", "_{1:FFF}", true, {"app_.log", "app_5.log", "app_x.log"}, {"app5.log", "app_/.log"}},
      // A date's runs of digits as wide as its renderer writes them, also after the last dot.
      {"app-20240305.log", "LLLLdddddddd", "_{0:00}", false, {"app-20240301.log", "app-20240301_01.log"},
       {"app-202403.log", "app-2024030512.log"}, {}, {{8, 8}}},
      {"app-5-3.log", "LLLLddd", "_{0:00}", false, {"app-5-3.log", "app-28-12.log"}, {"app-123-1.log", "app--1.log"},
       {}, {{1, 2}, {1, 2}}},
      {"app.log.2024-03-05", "LLLLLLLLdddddddddd", "_{0:00}", false,
       {"app.log.2023-12-31", "app.log_01.2023-12-31"},
       {"app.log.2023-12", "app.log", "app.log.2023-12-31x", "app.log.20231231"}, {}, {{4, 4}, {2, 2}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fileName) + " " + c.suffix);
    const std::vector<NameByte> kinds = KindsOf(c.kinds);
    std::vector<Inkwell::Targets::DateText> dates;
    for (std::size_t at = 0; !(c.dateLetters.empty() && c.digits.empty()) && at < kinds.size(); ++at) {
      if (kinds[at] != NameByte::Date) continue;
      if (dates.empty() || dates.back().to != at) dates.push_back({at, at, c.dateLetters, c.digits});
      dates.back().to = at + 1;
    }
    const auto own = Inkwell::Targets::ArchiveNamePattern::Of(c.fileName, kinds, dates, c.suffix, c.dated);
    for (const char* name : c.own) EXPECT_TRUE(own.Matches(name)) << name;
    for (const char* name : c.other) EXPECT_FALSE(own.Matches(name)) << name;
  }
  // Long runs of digits cost no more than a pass per token.
  const auto own = Inkwell::Targets::ArchiveNamePattern::Of("1.log", {NameByte::Date}, {}, "_{0}_{0}_{0}", false);
  EXPECT_FALSE(own.Matches(std::string(250, '1') + "x.log"));
  EXPECT_TRUE(own.Matches(std::string(40, '1') + "_2_3_4.log"));
}

TEST(FileInfoDateTimeNames, SequenceNumbersAndExclusionFromTheMatchedPart) {
  const WildcardPosition at = WildcardPosition::Of("Quillon_log*.txt");
  EXPECT_EQ(at.star, 11);
  EXPECT_EQ(at.tail, 5);
  struct Case {
    const char* name;
    std::optional<int> number;
    bool excluded;
  };
  const Case cases[] = {
      {"Quillon_log.txt", std::nullopt, false},
      {"Quillon_log_01.txt", 1, false},
      {"Quillon_log_2147483647.txt", 2147483647, false},
      {"Quillon_log_99999999999.txt", std::nullopt, false},  // beyond INT32_MAX: unreadable
      {"Quillon_log_1_2.txt", std::nullopt, false},           // a digit after the run
      {"Quillon_log_07-.txt", 7, false},
      {"Quillon_log_\xd9\xa3\xd9\xa4.txt", 34, false},        // U+0663 U+0664
      {"Quillon_logger.txt", std::nullopt, true},
      {"Quillon_log_01b.txt", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileInfoDateTime::TryParseStartSequenceNumber(c.name, at.star, at.tail), c.number) << c.name;
    EXPECT_EQ(FileInfoDateTime::ExcludeFileName(c.name, at.star, at.tail, std::nullopt), c.excluded) << c.name;
  }
  EXPECT_TRUE(FileInfoDateTime::ExcludeFileName("QUILLON_LOG.TXT", at.star, at.tail, "Quillon_log.txt"));
  EXPECT_EQ(FileInfoDateTime::TryParseStartSequenceNumber("app_1.txt", -1, 5), std::nullopt);
  EXPECT_EQ(WildcardPosition::Of("a*b*c").tail, -1);

  const std::vector<std::string> names = {"Quillon_log.txt", "Quillon_log_02.txt", "Quillon_log_99999999999.txt",
                                          "Quillon_log_5x.txt", "Quillon_log_01.txt"};
  EXPECT_EQ(FileInfoDateTime::ScanFileNamesForMaxSequenceNo(names, at.star, at.tail), 2);
  EXPECT_EQ(FileInfoDateTime::ScanFileNamesForMaxSequenceNo(names, -1, -1), std::nullopt);
}

TEST(FileInfoDateTimeSort, InconsistentComparisonStaysInsideTheArray) {
  // X < Y by number, Y < Z by day, Z < X by day: no strict weak ordering. Many copies give
  // std::sort the chance to run off the array; the insertion sort must simply finish.
  std::vector<FileInfoDateTime> entries;
  for (int i = 0; i < 200; ++i) {
    entries.emplace_back("x", "x" + std::to_string(i), Utc(2024, 1, 3), 1);
    entries.emplace_back("y", "y" + std::to_string(i), Utc(2024, 1, 1), 3);
    entries.emplace_back("z", "z" + std::to_string(i), Utc(2024, 1, 2), std::nullopt);
  }
  FileInfoDateTime::Sort(entries);
  EXPECT_EQ(entries.size(), 600u);

  // Where the comparison is consistent the order is the expected one: no number, same day, "." < "_".
  std::vector<FileInfoDateTime> three = {
      {"/l/Quillon_log_02.txt", "Quillon_log_02.txt", Utc(2024, 3, 5, 10), 2},
      {"/l/Quillon_log.txt", "Quillon_log.txt", Utc(2024, 3, 5, 8), std::nullopt},
      {"/l/Quillon_log_01.txt", "Quillon_log_01.txt", Utc(2024, 3, 5, 9), 1},
  };
  FileInfoDateTime::Sort(three);
  EXPECT_THAT(NamesOf(three), testing::ElementsAre("Quillon_log.txt", "Quillon_log_01.txt", "Quillon_log_02.txt"));
}

TEST(FileInfoDateTimeSort, NamesOfOneDayCompareBaseNameFirstAndDigitRunsAsNumbers) {
  struct Case {
    const char* older;
    const char* newer;
  };
  const Case cases[] = {
      {"app_20240305_98.log", "app_20240305_100.log"},
      {"app_9.log", "App_10.log"},  // numbers first, case ignored
      {"app.log", "app-12.log"},    // a file before the files numbered from it, whatever the separator
      {"app.log", "app.12.log"},
      {"app-2024-03-05.log", "app-2024-03-05.1.log"},
      {"app_1.log", "app_1a.log"},
      {"app_07.log", "app_7.log"},  // one number: the names' own order decides
      {"app_99999999999999999999.log", "app_100000000000000000000.log"},  // past any integer type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
    const FileInfoDateTime older("/l/" + std::string(c.older), c.older, Utc(2024, 3, 5, 9), std::nullopt);
    const FileInfoDateTime newer("/l/" + std::string(c.newer), c.newer, Utc(2024, 3, 5, 8), std::nullopt);
    EXPECT_LT(FileInfoDateTime::Compare(older, newer), 0);
    EXPECT_GT(FileInfoDateTime::Compare(newer, older), 0);
    EXPECT_EQ(FileInfoDateTime::Compare(older, older), 0);
  }
}

class FileInfoDateTimeCleanup : public testing::Test {
 protected:
  FileInfoDateTimeCleanup() { Inkwell::Time::TimeSource::SetCurrent(std::make_shared<Inkwell::Time::AccurateUtcTimeSource>()); }
  ~FileInfoDateTimeCleanup() override { Inkwell::Time::TimeSource::ResetForTesting(); }

  // Creates the file with the given birth time and returns its name.
  std::string Make(const std::string& name, DateTime born) {
    folder_.WriteFile(name, Platform::Bytes{'x'});
    files_.SetBirthTime(folder_.File(name), born);
    return name;
  }

  std::vector<std::string> Cleanup(const std::vector<std::string>& names, int keep, int maxDays,
                                   const char* wildcard = "Quillon_log*.txt") {
    const WildcardPosition at = WildcardPosition::Of(wildcard);
    return NamesOf(FileInfoDateTime::CleanupFiles(folder_.Path(), names, keep, maxDays, at.star, at.tail, true, std::nullopt));
  }

  TestSupport::ScratchFolder folder_;
  TestSupport::FailingFileSystem files_;
  TestSupport::FixedClock clock_{Utc(2024, 3, 10)};
};

TEST_F(FileInfoDateTimeCleanup, KeepsTheNewestByNumberAndLeavesOtherFilesAlone) {
  const std::vector<std::string> names = {Make("Quillon_log.txt", Utc(2024, 3, 10, 8)),
                                          Make("Quillon_log_01.txt", Utc(2024, 3, 10, 9)),
                                          Make("Quillon_log_02.txt", Utc(2024, 3, 10, 10)),
                                          Make("Quillon_logger.txt", Utc(2024, 1, 1))};
  EXPECT_THAT(Cleanup(names, 2, 3), testing::ElementsAre("Quillon_log.txt"));
  EXPECT_THAT(Cleanup(names, 0, 0), testing::ElementsAre("Quillon_log.txt", "Quillon_log_01.txt", "Quillon_log_02.txt"));
  EXPECT_THAT(Cleanup(names, 3, 0), testing::IsEmpty());
}

TEST_F(FileInfoDateTimeCleanup, OldFilesGoByAgeUntilTheFirstYoungerOne) {
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
  const std::vector<std::string> names = {Make("app-2024-03-01.log", Utc(2024, 3, 1)),
                                          Make("app-2024-03-06.log", Utc(2024, 3, 6, 23)),
                                          Make("app-2024-03-07.log", Utc(2024, 3, 7, 0)),
                                          Make("app-2024-03-02.log", Utc(2024, 3, 2))};
  // No count limit, three days: the files of March 1, 2 and 6 are more than three days old.
  EXPECT_THAT(Cleanup(names, -1, 3, "app-*.log"),
              testing::ElementsAre("app-2024-03-01.log", "app-2024-03-02.log", "app-2024-03-06.log"));
  EXPECT_TRUE(log.Contains("FileTarget: Detected old file in archive. FileName=" + folder_.File("app-2024-03-01.log") +
                           ", FileDateUtc=2024-03-01 12:00:00Z, CurrentDateUtc=2024-03-10 00:00:00Z, Age=9.0 days"))
      << log.Text();

  // A single old file stays unless nothing is to be kept.
  const std::vector<std::string> one = {"app-2024-03-01.log"};
  EXPECT_THAT(Cleanup(one, -1, 3, "app-*.log"), testing::IsEmpty());
  EXPECT_THAT(Cleanup(one, 0, 3, "app-*.log"), testing::ElementsAre("app-2024-03-01.log"));
}

}  // namespace
