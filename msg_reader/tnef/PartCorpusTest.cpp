/*
 * Runs the attachment extraction over sample TNEF files from the test corpus. It checks record
 * names, bytes and the compliance status against known results.
 */
#include "msg_reader/tnef/Part.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/CorpusLocator.h"

namespace {

using RivUroraz::Tnef::Part;
using RivUroraz::Tnef::Enums::ComplianceStatus;

Platform::Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty buffer.
  return Platform::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const Part::AttachmentList& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record->Name().value_or("<none>"));
  return names;
}

TEST(TnefCorpus, QuickWinmailGivesTheFilesOfQuickContents) {
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::filesystem::path folder = *corpusLocated / "tnef";
  ComplianceStatus status{};
  const auto records = Part::ExtractAttachments(ReadFile(folder / "quick-winmail.dat"), &status);
  // The body record "quick.html" appears among the files in the order the stream delivers them.
  // Each record's bytes must equal the file of the same name under quick-contents.
  EXPECT_EQ(Names(records), (std::vector<std::string>{"quick.doc", "quick.html", "quick.pdf", "quick.txt", "quick.xml"}));
  for (const auto& record : records) {
    SCOPED_TRACE(*record->Name());
    ASSERT_TRUE(record->Bytes());
    EXPECT_TRUE(*record->Bytes() == ReadFile(folder / "quick-contents" / *record->Name()));
  }
  EXPECT_EQ(status, ComplianceStatus::NoIssue);
}

TEST(TnefCorpus, RecordNamesOfTheSamples) {
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::filesystem::path folder = *corpusLocated / "tnef";
  struct Case {
    const char* file;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"bug52400-winmail-simple.dat", {"Testing TNEF Message.html"}},
      {"bug52400-winmail-with-attachments.dat",
       {"TNEF test message with attachments.html", "scion_tc_2007_maintenanceguide.pdf", "Duke_Wave.png"}},
      {"bug63955-winmail.dat", {"Test.html", "SI-61597.pdf", "SI-61598.pdf"}},
      {"winmail-sample1.dat", {"zappa_av1.jpg", "bookmark.htm"}},
  };
  // For each sample the names must match in order, and every listed record must carry non-empty
  // bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto records = Part::ExtractAttachments(ReadFile(folder / c.file));
    EXPECT_EQ(Names(records), c.names);
    for (const auto& record : records) {
      ASSERT_TRUE(record->Bytes());
      EXPECT_FALSE(record->Bytes()->empty());
    }
  }
  const auto simple = Part::ExtractAttachments(ReadFile(folder / "bug52400-winmail-simple.dat"));
  ASSERT_EQ(simple.size(), 1u);
  // This sample holds only the message body: one record with media type text/html, marked as a
  // text body.
  EXPECT_EQ(simple[0]->MediaType()->MediaType(), "text/html");
  EXPECT_EQ(simple[0]->IsTextBody(), 1);
}

// oom.tnef claims counts far beyond its 53 bytes: the walk ends with BadAttributeValue without
// sizing anything by them.
TEST(TnefCorpus, OversizedCountsEndTheWalk) {
  QUILLON_REQUIRE_CORPUS(corpus);
  ComplianceStatus status{};
  // The status is a set of flags, so only BadAttributeValue is required; other flags may be set
  // alongside it.
  const auto records = Part::ExtractAttachments(ReadFile(*corpusLocated / "tnef" / "oom.tnef"), &status);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(RivUroraz::Tnef::Enums::HasFlag(status, ComplianceStatus::BadAttributeValue)) << static_cast<int>(status);
}

}  // namespace
