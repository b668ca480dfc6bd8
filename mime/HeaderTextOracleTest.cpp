// Header text checked by an independent reader: minimal messages whose From, To, Date and Subject
// are written by the address list, the date formatter and the encoded-word encoder and folder,
// decoded by ../shared/tools/eml-check (Python's standard email package).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/InternetAddressList.h"
#include "mime/MailboxAddress.h"
#include "mime/utils/DateUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/DateTimeOffset.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "testing/CorpusLocator.h"
#include "testing/ScratchFolder.h"

namespace {

using Missive::FormatOptions;
using Missive::InternetAddressList;
using Missive::MailboxAddress;
using Missive::Utils::Rfc2047;

// One test case. writtenAddress is the address as Python is expected to print it back, so it
// differs from address only in the IDN row, where the domain appears in its ASCII form.
struct Row {
  std::string name;
  std::string address;
  std::string writtenAddress;  // as the header carries it (domains in their ASCII form)
  std::string subject;
};

// The caller's field name plus ": " already fill the line, so lineLength starts there: "From"
// starts at 6. firstToken is true, so the first address is never preceded by a line break.
std::string AddressHeader(const std::string& field, const InternetAddressList& list) {
  std::string text = field + ": ";
  int32_t lineLength = static_cast<int32_t>(field.size()) + 2;
  list.Encode(FormatOptions::Default(), text, true, lineLength);
  return text + "\r\n";
}

// Builds a minimal message for one row. To repeats the row's mailbox and adds a fixed second one,
// so the ", " separator and the folding between two addresses are exercised too.
std::string Message(const Row& row) {
  InternetAddressList from;
  from.Add(std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), row.name, row.address));
  InternetAddressList to;
  to.Add(std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), row.name, row.address));
  to.Add(std::make_shared<MailboxAddress>("Second", "second@example.org"));

  const Platform::Bytes encoded =
      Rfc2047::EncodeText(FormatOptions::Default(), Platform::Encoding::UTF8(), row.subject);
  const Platform::Bytes folded = Rfc2047::FoldUnstructuredHeader(FormatOptions::Default(), "Subject", encoded);
  const Platform::DateTimeOffset date(2024, 3, 5, 17, 4, 9, Platform::TimeSpan(-3, -30, 0));

  return AddressHeader("From", from) + AddressHeader("To", to) +
         "Date: " + Missive::Utils::DateUtils::FormatDate(date) + "\r\n" +
         "Subject:" + std::string(folded.begin(), folded.end()) + "\r\nHello.\r\n";
}

// White-space runs as single spaces, trimmed.
std::string Squash(std::string_view text) {
  // Leading blanks never set space because result is still empty, and trailing ones set it but are
  // never flushed. For example, "  a \t b  " becomes "a b".
  std::string result;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = !result.empty();
      continue;
    }
    if (space) result.push_back(' ');
    space = false;
    result.push_back(c);
  }
  return result;
}

// How Python writes one address back: the name quoted when it holds one of its specials.
std::string PythonAddress(const std::string& name, const std::string& address) {
  std::string display = Squash(name);
  if (display.find_first_of("()<>@,:;.\"[]") != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : display) {
      // Backslashes and quotes are escaped inside the quotes. A backslash alone does not cause
      // quoting, because it is not in the set above.
      if (c == '\\' || c == '"') quoted.push_back('\\');
      quoted.push_back(c);
    }
    display = quoted + "\"";
  }
  return display.empty() ? address : display + " <" + address + ">";
}

// The JSON string value after `"key": ` at or after from (the reader writes one result per file).
std::string JsonString(const std::string& json, const std::string& key, size_t from) {
  // The marker needs exactly one space after the colon. A missing key yields a placeholder rather
  // than an empty string, so EXPECT_EQ fails with a readable value.
  const std::string marker = "\"" + key + "\": \"";
  size_t i = json.find(marker, from);
  if (i == std::string::npos) return "<missing " + key + ">";
  i += marker.size();
  std::string value;
  while (i < json.size() && json[i] != '"') {
    if (json[i] != '\\') {
      value.push_back(json[i++]);
      continue;
    }
    const char e = json[i + 1];
    i += 2;
    switch (e) {
      case 'n': value.push_back('\n'); break;
      case 't': value.push_back('\t'); break;
      case 'r': value.push_back('\r'); break;
      case 'b': value.push_back('\b'); break;
      case 'f': value.push_back('\f'); break;
      case 'u': {
        // Four hex digits give one UTF-16 unit.
        char32_t unit = static_cast<char32_t>(std::stoul(json.substr(i, 4), nullptr, 16));
        i += 4;
        if (Platform::IsHighSurrogate(unit) && json.compare(i, 2, "\\u") == 0) {
          const auto low = static_cast<char32_t>(std::stoul(json.substr(i + 2, 4), nullptr, 16));
          unit = Platform::ToCodePoint(unit, low);
          i += 6;
        }
        Platform::AppendUtf8(value, unit);
        break;
      }
      default: value.push_back(e); break;
    }
  }
  return value;
}

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

TEST(HeaderTextOracle, PythonReadsBackNamesAddressesAndSubjects) {
  const std::filesystem::path checker = TestSupport::RepositoryRoot() / ".." / "shared" / "tools" / "eml-check";
  if (!std::filesystem::exists(checker)) QUILLON_SKIP_WITHOUT_SHARED() << "eml-check not found at " << checker.string();
  if (std::system("python3 -c 'import email' >/dev/null 2>&1") != 0) QUILLON_SKIP_WITHOUT_SHARED() << "python3 is not available";

  // Twenty-five "NameN " tokens total 165 characters, so substr leaves the text whole. The
  // trailing space is dropped by Squash when values are compared.
  const std::string longName = [] {
    std::string name;
    for (int i = 0; i < 25; ++i) name += "Name" + std::to_string(i) + " ";
    return name.substr(0, 200);
  }();
  // The non-ASCII chunk repeats until the text reaches 200 UTF-16 units, so both the name and the
  // subject must be split across several encoded words.
  const std::string longMixed = [] {
    std::string text;
    while (Platform::Utf16Length(text) < 200) text += "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC ";
    return text;
  }();
  const std::vector<Row> rows = {
      {"John Smith", "john@example.com", "john@example.com", "Plain ASCII subject"},
      {"Smith, John", "j.smith@example.com", "j.smith@example.com", "Re: Fw: a, b; c <d> (e)"},
      {"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "cafe@example.fr", "cafe@example.fr",
       "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xC2\xA3 \xC2\xA9"},
      {"\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E", "taro@example.jp", "taro@example.jp",
       "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAE\xE3\x81\x8A\xE7\x9F\xA5\xE3\x82\x89\xE3\x81\x9B"},
      {"Party \xF0\x9F\x8E\x89 Time \xF0\x9D\x84\x9E", "party@example.com", "party@example.com",
       "\xF0\x9F\x98\x80 emoji \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD and more \xF0\x9F\x98\x80"},
      {"Jo \"The Man\" O\\Brien", "jo@example.com", "jo@example.com", "Quotes \"here\" and back\\slashes"},
      {"M\xC3\xBCller, J\xC3\xBCrgen", "jm@example.de", "jm@example.de", "Komma, \xC3\xBC" "ber alles"},
      {longName, "long@example.com", "long@example.com", longName},
      {longMixed, "mixed@example.com", "mixed@example.com", longMixed},
      {"  Blanks around  ", "blank@example.com", "blank@example.com", "  spaced   subject  "},
      {"B\xC3\xBC" "cher Team", "info@b\xC3\xBC" "cher.example", "info@xn--bcher-kva.example", "IDN domain"},
  };

  // Every message is written first and the checker runs once for all of them. Each path is
  // single-quoted on the command line.
  TestSupport::ScratchFolder folder;
  std::string command = "python3 '" + checker.string() + "' --json";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string eml = Message(rows[i]);
    const std::string path = folder.WriteFile("m" + std::to_string(i) + ".eml",
                                              std::span(reinterpret_cast<const uint8_t*>(eml.data()), eml.size()));
    command += " '" + path + "'";
  }
  // stderr is merged into the output so that any Python error shows up in the assertion message.
  const std::string json = RunCommand(command + " 2>&1");
  ASSERT_NE(json.find("\"summary\""), std::string::npos) << json;

  // Results are cut at successive "file" markers, which assumes they arrive in the order the files
  // were passed. Each slice runs up to the next marker, and from + 1 moves past the current one.
  size_t from = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    from = json.find("\"file\": ", from);
    ASSERT_NE(from, std::string::npos) << json;
    const size_t next = json.find("\"file\": ", from + 1);
    const std::string result = json.substr(from, next == std::string::npos ? std::string::npos : next - from);
    EXPECT_NE(result.find("\"problems\": []"), std::string::npos) << result;
    const std::string expected = PythonAddress(row.name, row.writtenAddress);
    EXPECT_EQ(Squash(JsonString(result, "from", 0)), expected);
    EXPECT_EQ(Squash(JsonString(result, "to", 0)), expected + ", Second <second@example.org>");
    // Both sides are squashed, so white space added by folding or present in the blank-padded row
    // does not count.
    EXPECT_EQ(Squash(JsonString(result, "subject", 0)), Squash(row.subject));
    EXPECT_EQ(JsonString(result, "date", 0), "Tue, 05 Mar 2024 17:04:09 -0330");
    from = from + 1;
  }
}

}  // namespace
