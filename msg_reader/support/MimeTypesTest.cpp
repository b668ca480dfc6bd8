/*
 * Checks both lookups against fixed samples. When the tools are present, it also regenerates the
 * tables and compares them byte for byte with the committed file.
 */
#include "msg_reader/support/MimeTypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/CorpusLocator.h"
#include "testing/ScratchFolder.h"

namespace {

using RivUroraz::Helpers::MimeTypes;

TEST(MimeTypes, ByFileName) {
  struct Case {
    const char* name;
    const char* type;
  };
  // The cases cover case sensitivity, names without or ending in an extension, both separators,
  // and a dot in a folder name.
  const Case cases[] = {
      {"report.pdf", "application/pdf"},
      {"REPORT.PDF", "application/octet-stream"},  // keys are exact and lower-case
      {"noextension", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"dir.d\\file", "application/octet-stream"},
      {"dir.d/sub.x\\data.xml", "text/xml"},
      {"setup.exe", "application/octet-stream"},
      {"mail.msg", "application/vnd.ms-outlook"},
      {"photo.jpeg", "image/jpeg"},
      {"clip.3gp", "video/3gpp"},
      {"a.7z", "application/x-7z-compressed"},
      {"table.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MimeTypes::GetMimeType(c.name), c.type);
  }
}

TEST(MimeTypes, ExtensionOfMediaType) {
  struct Case {
    const char* type;
    const char* extension;
  };
  // Input is lowered before the exact lookup, so "text/directory;profile=vCard" matches only
  // because the whole lowered string, parameter included, is a key.
  const Case cases[] = {
      {"IMAGE/JPEG", ".jpg"},
      {"text/html", ".htm"},
      {"application/pkcs7-mime", ".p7c"},
      {"application/x-zip-compressed", ".zip"},
      {"image/x-png", ".png"},
      {"application/vnd.ms-word.document.macroEnabled.12", ".docm"},
      {"text/directory;profile=vCard", ".vcf"},
      {"message/rfc822", ".eml"},
      {"application/x-unknown-thing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MimeTypes::GetExtensionFromMimeType(std::string_view(c.type)), c.extension);
  }
  // An absent media type returns "" without any lookup.
  EXPECT_EQ(MimeTypes::GetExtensionFromMimeType(std::optional<std::string>()), "");
}

// The committed tables are the generator's output for the recorded media-types list.
TEST(MimeTypes, GeneratorReproducesTheTables) {
  // The test skips rather than fails when perl or the system media-types list is missing, since
  // the output depends on them.
  if (!std::filesystem::exists("/etc/mime.types") || std::system("command -v perl > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "perl or /etc/mime.types is missing";
  }
  // The committed tables match one recorded media-types version, and any other installed version
  // could produce different tables.
  if (std::system("test \"$(dpkg-query -W -f='${Version}' media-types 2>/dev/null)\" = 10.0.0") != 0) {
    GTEST_SKIP() << "the installed media-types is not the recorded 10.0.0";
  }
  TestSupport::ScratchFolder scratch;
  const std::filesystem::path output = std::filesystem::path(scratch.Path()) / "tables.cpp";
  const std::filesystem::path root = TestSupport::RepositoryRoot();
  // Runs the generator from the repository root so that its relative script path resolves. The
  // output goes to a scratch folder, leaving the committed file untouched.
  const std::string command = "cd '" + root.string() + "' && perl tools/mime_types/generate.pl /etc/mime.types '" +
                              output.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Both files are read in binary mode, so even a line-ending difference fails the comparison.
  EXPECT_EQ(read(output), read(root / "msg_reader/support/MimeTypesTables.cpp"));
}

}  // namespace
