// Attachment file names checked by an independent reader: small messages whose attachment part
// carries Content-Type (name) and Content-Disposition (filename) values encoded here, read back by
// ../shared/tools/eml-check (Python's standard email package), which trims the name at both ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mime/ContentDisposition.h"
#include "mime/ContentType.h"
#include "mime/FormatOptions.h"
#include "platform/Text.h"
#include "testing/CorpusLocator.h"
#include "testing/ScratchFolder.h"

namespace {

using Missive::ContentDisposition;
using Missive::ContentType;
using Missive::FormatOptions;

// Builds one whole multipart/mixed message whose second part carries the same name twice: as the
// Content-Type name and as the Content-Disposition filename. Each Encode result is glued straight
// after the header name and straight before the next header. The message is therefore well formed
// only if Encode returns text that supplies its own leading separator and ends with its own CRLF.
std::string Message(const std::string& fileName) {
  ContentType type("application", "octet-stream");
  type.SetName(fileName);
  ContentDisposition disposition;
  disposition.SetFileName(fileName);
  const auto utf8 = Platform::Encoding::UTF8();
  return "From: a@example.com\r\n"
         "Date: Tue, 05 Mar 2024 17:04:09 +0000\r\n"
         "Subject: names\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "Hello.\r\n"
         "--b1\r\n"
         "Content-Type:" + type.Encode(FormatOptions::Default(), utf8) +
         "Content-Disposition:" + disposition.Encode(FormatOptions::Default(), utf8) +
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "SGVsbG8=\r\n"
         "--b1--\r\n";
}

// The JSON string value after `"key": ` at or after from.
std::string JsonString(const std::string& json, const std::string& key, size_t from) {
  // The marker includes the opening quote, so only string values match. For key name the marker is
  // "name": " and i lands on the first character of the value.
  const std::string marker = "\"" + key + "\": \"";
  size_t i = json.find(marker, from);
  // A placeholder instead of an exception, so the later EXPECT_EQ fails and prints something
  // readable.
  if (i == std::string::npos) return "<missing " + key + ">";
  i += marker.size();
  std::string value;
  // Stops at the first unescaped quote; escaped quotes are consumed by the escape branch below, so
  // they never end the value.
  while (i < json.size() && json[i] != '"') {
    if (json[i] != '\\') {
      value.push_back(json[i++]);
      continue;
    }
    // An escape is two characters, the backslash and e, so i skips both.
    const char e = json[i + 1];
    i += 2;
    if (e == 'u') {
      char32_t unit = static_cast<char32_t>(std::stoul(json.substr(i, 4), nullptr, 16));
      i += 4;
      if (Platform::IsHighSurrogate(unit) && json.compare(i, 2, "\\u") == 0) {
        unit = Platform::ToCodePoint(unit, static_cast<char32_t>(std::stoul(json.substr(i + 2, 4), nullptr, 16)));
        i += 6;
      }
      Platform::AppendUtf8(value, unit);
    } else {
      // Only n, t and r are mapped; any other escaped character, such as a quote or backslash,
      // stands for itself.
      value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
    }
  }
  return value;
}

// Returns everything the command wrote to stdout until end of file, or empty text if the pipe
// could not be opened.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  // The exit status is dropped; success is judged only from the text the checker printed.
  pclose(pipe);
  return output;
}

TEST(ParameterOracle, PythonReadsBackAttachmentNames) {
  const std::filesystem::path checker = TestSupport::RepositoryRoot() / ".." / "shared" / "tools" / "eml-check";
  if (!std::filesystem::exists(checker)) QUILLON_SKIP_WITHOUT_SHARED() << "eml-check not found at " << checker.string();
  if (std::system("python3 -c 'import email' >/dev/null 2>&1") != 0) QUILLON_SKIP_WITHOUT_SHARED() << "python3 is not available";

  std::string cjk;
  // 30 copies of two three-byte UTF-8 sequences: 180 bytes.
  for (int i = 0; i < 30; ++i) cjk += "\xE8\xB3\x87\xE6\x96\x99";  // 60 characters
  std::string emoji;
  // Each four-byte UTF-8 sequence is one code point outside the BMP, so every repeat is "ab" plus
  // a surrogate pair in UTF-16.
  for (int i = 0; i < 20; ++i) emoji += "ab\xF0\x9F\x98\x80";
  std::string longAscii;
  while (longAscii.size() < 200) longAscii += "Quarterly report ";
  // "Quarterly report " is 17 bytes; 12 copies give 204, cut to exactly 200, so the name ends
  // mid-word.
  longAscii.resize(200);
  std::string longLatin;
  while (Platform::Utf16Length(longLatin) < 200) longLatin += "r\xC3\xA9sum\xC3\xA9 ";
  std::string longCjk;
  for (int i = 0; i < 100; ++i) longCjk += "\xE6\x97\xA5\xE6\x9C\xAC";  // 200 characters

  const std::vector<std::string> names = {
      "report.pdf",
      "my report (final).pdf",
      "say \"hi\" and back\\slash.txt",
      "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.txt",
      cjk + ".docx",
      emoji + ".png",
      "a" + emoji + ".png",  // shifted against the section edges
      "aa" + emoji + ".png",
      "aaa" + emoji + ".png",
      longAscii + ".txt",
      longLatin + ".txt",
      longCjk + ".txt",
      "trailing space.txt ",
      "  both ends  ",
  };

  TestSupport::ScratchFolder folder;
  // One checker run covers every file; the results are read back in the order the paths are
  // appended here.
  std::string command = "python3 '" + checker.string() + "' --json";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string eml = Message(names[i]);
    const std::string path = folder.WriteFile("n" + std::to_string(i) + ".eml",
                                              std::span(reinterpret_cast<const uint8_t*>(eml.data()), eml.size()));
    command += " '" + path + "'";
  }
  // stderr is merged so that a checker crash shows up in the assertion message below.
  const std::string json = RunCommand(command + " 2>&1");
  ASSERT_NE(json.find("passed"), std::string::npos) << json;

  size_t from = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each file's result starts at "file": ; the slice runs to the next one, so "problems" and
    // "name" are matched only inside this file's result.
    from = json.find("\"file\": ", from);
    ASSERT_NE(from, std::string::npos) << json;
    const size_t next = json.find("\"file\": ", from + 1);
    const std::string result = json.substr(from, next == std::string::npos ? std::string::npos : next - from);
    EXPECT_NE(result.find("\"problems\": []"), std::string::npos) << result;
    // The checker trims both ends, so "  both ends  " is expected back as "both ends".
    EXPECT_EQ(JsonString(result, "name", 0), std::string(Platform::Trim(name)));
    from = from + 1;
  }
}

}  // namespace
