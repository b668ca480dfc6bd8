// File: testing/MimeMessageChecks.h
//
// Helpers shared by the message tests (header only; included by tests alone): writing and parsing
// messages in memory, normalising what is random or current in written messages, seeded bytes,
// SHA-256, and running ../shared/tools/eml-check over written files.
//
// Example:
//   auto summaries = EmlCheckSummaries(*checker, {path});   // one summary per file, in order
//   EXPECT_EQ(summaries[0].problems, std::vector<std::string>{});
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/MimeMessage.h"
#include "mime/ParserOptions.h"
#include "platform/Bytes.h"
#include "platform/MemoryStream.h"
#include "testing/CorpusLocator.h"
#include "testing/ScratchFolder.h"

namespace TestSupport::MessageTesting {

inline Platform::SharedBytes Shared(std::string_view text) {
  return std::make_shared<const Platform::Bytes>(text.begin(), text.end());
}

inline std::string Written(Missive::MimeMessage& message) {
  Platform::MemoryStream memory;
  message.WriteTo(Missive::FormatOptions::Default(), memory, false);
  auto bytes = memory.ToArray();
  return std::string(bytes.begin(), bytes.end());
}

inline std::shared_ptr<Missive::MimeMessage> Parse(std::string_view text) {
  auto bytes = Shared(text);
  Platform::MemoryStream stream(bytes);
  return Missive::MimeMessage::Load(Missive::ParserOptions::Default(), stream);
}

// Seeded bytes (a linear congruential sequence), the same on every run.
inline Platform::SharedBytes RandomBytes(size_t n, uint32_t seed) {
  auto bytes = std::make_shared<Platform::Bytes>(n);
  for (auto& b : *bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

inline std::string Sha256Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

// Every LF that no CR precedes becomes CR LF, as the writer turns line ends of text content.
inline Platform::Bytes WithCrLf(std::span<const uint8_t> bytes) {
  Platform::Bytes result;
  result.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) result.push_back('\r');
    result.push_back(bytes[i]);
  }
  return result;
}

namespace Detail {

inline bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

inline bool IsAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Base-36 ticks "." base-36 random "@": the form of generated ids.
inline bool LooksGenerated(std::string_view id) {
  size_t at = 0;
  auto run = [&] {
    size_t start = at;
    while (at < id.size() && IsAlphanumeric(id[at])) ++at;
    return at > start;
  };
  if (!run() || at >= id.size() || id[at++] != '.') return false;
  return run() && at < id.size() && id[at] == '@';
}

inline bool StartsWithIgnoreCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[at + i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The starts of the lines of a text whose lines end with CR LF.
inline std::vector<size_t> LineStarts(std::string_view text) {
  std::vector<size_t> starts{0};
  for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) {
    if (at + 2 < text.size()) starts.push_back(at + 2);
  }
  return starts;
}

}  // namespace Detail

// Replaces what is random or current in a written message: each boundary ("=-", 22 base64
// characters, "==") by "=-BOUNDARY<n>==" numbered in order of first appearance, every Message-Id
// value by "ID", the value of every Date line (with its continuation lines) by "DATE", and every
// content id of the generated form (base-36 ticks "." base-36 random "@" host) by
// "CONTENT-ID-<n>", wherever the id appears (an HTML body refers to it too).
inline std::string Normalise(std::string text) {
  std::vector<std::pair<std::string, std::string>> replacements;
  auto note = [&](const std::string& value, const std::string& placeholder) {
    for (const auto& known : replacements) {
      if (known.first == value) return false;
    }
    replacements.emplace_back(value, placeholder);
    return true;
  };
  int boundaries = 0;
  for (size_t at = text.find("=-"); at != std::string::npos; at = text.find("=-", at + 1)) {
    if (at + 26 > text.size() || text.compare(at + 24, 2, "==") != 0) continue;
    bool letters = true;
    for (size_t i = at + 2; i < at + 24; ++i) letters = letters && Detail::IsBase64Letter(text[i]);
    if (letters && note(text.substr(at, 26), "=-BOUNDARY" + std::to_string(boundaries + 1) + "==")) ++boundaries;
  }
  int contentIds = 0;
  for (size_t start : Detail::LineStarts(text)) {
    for (std::string_view field : {"Message-Id: <", "Content-Id: <"}) {
      if (!Detail::StartsWithIgnoreCase(text, start, field)) continue;
      size_t from = start + field.size();
      size_t close = text.find_first_of(">\r", from);
      if (close == std::string::npos || text[close] != '>') continue;
      std::string id = text.substr(from, close - from);
      if (field.front() == 'M') {
        note(id, "ID");
      } else if (Detail::LooksGenerated(id) && note(id, "CONTENT-ID-" + std::to_string(contentIds + 1))) {
        ++contentIds;
      }
    }
  }
  for (const auto& [value, placeholder] : replacements) {
    if (value.empty()) continue;
    for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + placeholder.size())) {
      text.replace(at, value.size(), placeholder);
    }
  }
  auto starts = Detail::LineStarts(text);
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    if (!Detail::StartsWithIgnoreCase(text, *it, "Date: ")) continue;
    size_t from = *it + 6;
    size_t end = text.find("\r\n", from);
    while (end != std::string::npos && end + 2 < text.size() && (text[end + 2] == ' ' || text[end + 2] == '\t')) {
      end = text.find("\r\n", end + 2);
    }
    text.replace(from, (end == std::string::npos ? text.size() : end) - from, "DATE");
  }
  return text;
}

inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The Python that runs the checker: the system's own when it is installed, else python3 from PATH
// (where a version manager's python3 is a shell script that takes a second or more to start).
inline std::string PythonCommand() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The checker beside the repository (../shared/tools/eml-check), when it and python3 are there.
inline std::optional<std::filesystem::path> EmlCheck() {
  auto checker = TestSupport::RepositoryRoot() / ".." / "shared" / "tools" / "eml-check";
  if (!std::filesystem::exists(checker)) return std::nullopt;
  static const bool pythonHasEmail =
      std::system((PythonCommand() + " -c 'import email' >/dev/null 2>&1").c_str()) == 0;
  if (!pythonHasEmail) return std::nullopt;
  return checker;
}

inline constexpr const char* kEmlCheckMissing = "../shared/tools/eml-check or python3 is not available";

// One file's result from the checker's --json output, flattened: its problems and the lines of
// its summary ("subject: ...", "from: ...", "body: text/plain", "attachment: name | type |
// disposition | content id | size | sha256", "message: subject | name").
struct EmlCheckSummary {
  std::vector<std::string> problems;
  std::vector<std::string> lines;
};

// Runs the checker once over the files; the summaries come back in the files' order (empty
// when the checker's output cannot be read: the caller's comparison then fails and shows it).
inline std::vector<EmlCheckSummary> EmlCheckSummaries(const std::filesystem::path& checker,
                                                      const std::vector<std::string>& files, std::string* raw = nullptr) {
  static constexpr const char* kFlatten = R"(import json, subprocess, sys
out = subprocess.run([sys.executable, sys.argv[1], '--json'] + sys.argv[2:], capture_output=True).stdout.decode('utf-8')
results, _ = json.JSONDecoder().raw_decode(out)
for r in results:
    print('file')
    for p in r['problems']:
        print('problem: ' + p)
    s = r.get('summary')
    if not s:
        continue
    for k in ('subject', 'from', 'to', 'cc', 'bcc'):
        print(k + ': ' + s[k])
    for b in s['bodies']:
        print('body: ' + b)
    for a in s['attachments']:
        print('attachment: ' + ' | '.join(str(a[k]) for k in ('name', 'type', 'disposition', 'content_id', 'size', 'sha256')))
    for m in s['messages']:
        print('message: ' + str(m['subject']) + ' | ' + str(m['name']))
)";
  TestSupport::ScratchFolder folder;
  std::string script = folder.WriteFile(
      "flatten.py", std::span(reinterpret_cast<const uint8_t*>(kFlatten), std::char_traits<char>::length(kFlatten)));
  std::string command = PythonCommand() + " " + Quoted(script) + " " + Quoted(checker.string());
  for (const auto& file : files) command += " " + Quoted(file);
  std::string output = RunCommand(command + " 2>&1");
  if (raw != nullptr) *raw = output;
  std::vector<EmlCheckSummary> summaries;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line == "file") {
      summaries.emplace_back();
    } else if (summaries.empty()) {
      return {};
    } else if (line.rfind("problem: ", 0) == 0) {
      summaries.back().problems.push_back(line.substr(9));
    } else {
      summaries.back().lines.push_back(line);
    }
  }
  if (summaries.size() != files.size()) return {};
  return summaries;
}

}  // namespace TestSupport::MessageTesting
