/*
 * Checks DetectionDetail's name-to-encoding lookup and the text forms of details and results. It
 * also cross-checks the README: every name in its table must resolve to the listed code page, or
 * to none. The set of listed names must equal the set the mark table and the probers can report.
 */
#include "charset_detection/DetectionDetail.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "charset_detection/DetectionResult.h"
#include "charset_detection/models/SingleByteLanguages.h"
#include "charset_detection/models/StateMachineModel.h"
#include "charset_detection/probers/HebrewProber.h"
#include "charset_detection/probers/Latin1Prober.h"
#include "testing/SourceFolder.h"

namespace {

using namespace CharsetDetection;

TEST(DetectionDetail, GetEncodingAppliesTheRenames) {
  ASSERT_NE(DetectionDetail::GetEncoding("cp949"), nullptr);
  EXPECT_EQ(DetectionDetail::GetEncoding("cp949")->CodePage(), 949);
  ASSERT_NE(DetectionDetail::GetEncoding("iso-2022-cn"), nullptr);
  EXPECT_EQ(DetectionDetail::GetEncoding("iso-2022-cn")->CodePage(), 50227);
  // "CP949" fails because the rename is case-sensitive and the platform lookup finds no encoding
  // of that name either.
  EXPECT_EQ(DetectionDetail::GetEncoding("CP949"), nullptr);  // the renames are case-sensitive
  EXPECT_EQ(DetectionDetail::GetEncoding("no-such-charset"), nullptr);
  const DetectionDetail unknown("x-unknown", 0.5f);
  EXPECT_EQ(unknown.CharsetEncoding(), nullptr);
  EXPECT_FALSE(unknown.ProberStatus().has_value());
}

TEST(DetectionDetail, ToStringFormsTheConfidenceInvariantly) {
  EXPECT_EQ(DetectionDetail("utf-8", 1.0f, true).ToString(), "Detected utf-8 with confidence of 1. (BOM: True)");
  EXPECT_EQ(DetectionDetail("windows-1252", 0.5f).ToString(),
            "Detected windows-1252 with confidence of 0.5. (BOM: False)");
  // 0.2500001f shows that ShortestText keeps every digit needed to read the same float back.
  std::vector<DetectionDetail> details = {DetectionDetail("a", 0.75f), DetectionDetail("b", 0.25f),
                                          DetectionDetail("c", 0.2500001f)};
  EXPECT_EQ(DetectionResult(details).ToString(),
            "Detected: Detected a with confidence of 0.75. (BOM: False), \nDetails:\n"
            " - Detected a with confidence of 0.75. (BOM: False)\n"
            "- Detected b with confidence of 0.25. (BOM: False)\n"
            "- Detected c with confidence of 0.2500001. (BOM: False)");
  EXPECT_EQ(DetectionResult(std::vector<DetectionDetail>{}).ToString(), "Detected: , \nDetails:\n - ");
}

// The README's table of reportable names: name -> code page (0 = none).
std::map<std::string, int> ReadmeNames() {
  std::ifstream in(TestSupport::SourceFolder() / "README.md");
  EXPECT_TRUE(in.good()) << (TestSupport::SourceFolder() / "README.md");
  std::map<std::string, int> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t nameEnd = line.find('`', 3);
    const std::string name = line.substr(3, nameEnd - 3);
    const size_t lastBar = line.rfind('|', line.size() - 2);
    std::string codePage = line.substr(lastBar + 1);
    codePage = codePage.substr(codePage.find_first_not_of(' '));
    codePage = codePage.substr(0, codePage.find_first_of(" |"));
    EXPECT_TRUE(names.emplace(name, codePage == "none" ? 0 : std::stoi(codePage)).second) << name;
  }
  return names;
}

TEST(DetectionDetail, TheReadmeListsEveryReportableNameWithItsEncoding) {
  const std::map<std::string, int> documented = ReadmeNames();
  // A code page of 0 demands a null encoding; any other demands that exact code page.
  for (const auto& [name, codePage] : documented) {
    SCOPED_TRACE(name);
    const auto encoding = DetectionDetail::GetEncoding(name);
    if (codePage == 0) {
      EXPECT_EQ(encoding, nullptr);
    } else {
      ASSERT_NE(encoding, nullptr);
      EXPECT_EQ(encoding->CodePage(), codePage);
    }
  }
  // What the probers and the mark table can name.
  std::set<std::string> reportable = {"ascii",    "utf-16be", "utf-16le", "utf-32be", "utf-32le",
                                      "X-ISO-10646-UCS-4-3412", "X-ISO-10646-UCS-4-2143", "utf-7", "utf-8",
                                      "gb18030"};
  // The set grows with each state machine's name, each charset of each single-byte language, the
  // visual Hebrew name and Latin-1's name. Comparing whole sets catches both undocumented and
  // stale names.
  for (const auto* model : Core::Models::AllStateMachineModels()) reportable.emplace(model->name);
  for (const auto& language : Core::Models::SingleByteLanguages()) {
    for (std::string_view charset : language.charsets) reportable.emplace(charset);
  }
  reportable.emplace(Core::Probers::HebrewProber::kVisualHebrewName);
  reportable.emplace(Core::Probers::Latin1Prober().GetCharsetName());
  std::set<std::string> listed;
  for (const auto& entry : documented) listed.insert(entry.first);
  EXPECT_EQ(listed, reportable);
}

}  // namespace
