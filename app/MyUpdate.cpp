/*
 * Runs the start-up update check. CheckUpdate builds the address from the SiteUrl setting through
 * VersionUrl. GetSiteVersion fetches and decodes the body, or reports the failure and returns
 * NoVersion. FoundNewVersion compares that answer with the program's own version. Both texts go
 * through ParseVersion and ParseComponent, and CheckUpdate turns their exceptions into the same
 * error line and log entry that a failed request gets. When the site is newer, Chance_10_Percent
 * uses the clock to decide whether the site is opened.
 */
#include "app/MyUpdate.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <new>

#include "app/MyConsole.h"
#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "app/MyShell.h"
#include "app/STRINGHE.h"
#include "app/StringExt.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

// Passed to GetBytes as the whole request's limit. The test's "no answer" case fails with this
// limit named in the failure text.
constexpr std::chrono::milliseconds kTimeout{850};
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
// The failure's full text in the error line is shortened to this many characters.
constexpr std::size_t kFailureTextLimit = 52;

// The blanks a number may have around it.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One component: blanks, an optional sign, decimal digits, blanks; 0 to 2147483647.
int32_t ParseComponent(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t digitsStart = i;
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at one past the Int32 maximum keeps value * 10 inside int64 however many digits
    // follow, and the overflow stays marked.
    if (value > int64_t{2147483648}) {
      overflow = true;
      value = int64_t{2147483648};
    }
  }
  const bool digits = i > digitsStart;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // This format check comes before the overflow check, so "99999999999x" raises FormatException,
  // not OverflowException.
  if (!digits || i != text.size()) throw Platform::FormatException("Input string was not in a correct format.");
  if (overflow || (!negative && value > 2147483647)) {
    throw Platform::OverflowException("Value was either too large or too small for an Int32.");
  }
  // A sign with zero passes: "-0" and "+0" read as 0.
  if (negative && value != 0) {
    throw Platform::ArgumentOutOfRangeException("version", "Version's parameters must be greater than or equal to zero.");
  }
  return static_cast<int32_t>(value);
}

// Major, minor, build and revision; a missing one is -1.
std::array<int32_t, 4> ParseVersion(std::string_view text) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // A fifth part sets count to 5, so "1.2.3.4.5" fails the count test below. The count is
    // checked before any number is read, so "<html>moved</html>" (one part) raises
    // ArgumentException.
    if (count == parts.size()) {
      count = parts.size() + 1;
      break;
    }
    parts[count++] = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count < 2 || count > 4) throw Platform::ArgumentException("Version string portion was too short or too long.", "input");
  std::array<int32_t, 4> version{-1, -1, -1, -1};
  for (std::size_t i = 0; i < count; ++i) version[i] = ParseComponent(parts[i]);
  return version;
}

// The error line of a failed check, and the failure in the log.
void ReportFailure(const std::string& url, const std::exception_ptr& failure) {
  MyConsole::WriteError(STRINGHE::UpdateError() + url + " - " +
                        StringExt::HeadAndTail(Platform::ExceptionToString(failure), kFailureTextLimit));
  MyLog::Quietly([&] { MyLog::AppLogger().Error(failure); });
}

}  // namespace

std::string MyUpdate::SiteUrl() {
  std::optional<std::string> site = MyOptions::GetSetting("SiteUrl");
  if (Platform::IsNullOrWhiteSpace(site)) return std::string(DefaultSiteUrl);
  if (site->back() == '/') site->pop_back();
  return *site;
}

std::string MyUpdate::VersionUrl() { return SiteUrl() + "/" + std::string(MyInit::ProductName) + ".latest"; }

void MyUpdate::CheckUpdate() {
  const std::string url = VersionUrl();
  const std::string site = GetSiteVersion(url);
  // This is an exact match. After a failed request GetSiteVersion has already written its error
  // line, so CheckUpdate writes nothing more.
  if (site == NoVersion) return;
  bool newer = false;
  try {
    newer = FoundNewVersion(site, std::string(MyInit::AppVersion));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    ReportFailure(url, std::current_exception());
    return;
  }
  if (newer) {
    MyConsole::WriteLine(STRINGHE::UpdateFound() + ": " + site);
    if (Chance_10_Percent()) MyShell::ShellOpen(SiteUrl());
  } else {
    MyConsole::WriteLine(STRINGHE::UpToDate() + ": " + site);
  }
}

std::string MyUpdate::GetSiteVersion(const std::string& url) {
  try {
    const Platform::Bytes body = Platform::HttpClient::GetBytes(url, kTimeout, kMaxAnswerBytes);
    if (auto preamble = Platform::Encoding::DetectPreamble(body)) {
      // The mark's bytes are skipped before decoding, so they never reach the version text.
      return preamble->encoding->GetString(Platform::ByteSpan(body).subspan(preamble->length));
    }
    return Platform::Encoding::UTF8()->GetString(body);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    ReportFailure(url, std::current_exception());
    return std::string(NoVersion);
  }
}

bool MyUpdate::FoundNewVersion(const std::string& site, const std::string& current) {
  const std::array<int32_t, 4> published = ParseVersion(site);
  const std::array<int32_t, 4> own = ParseVersion(current);
  return own < published;
}

// Millisecond 8, 18 or 998 gives true; 0 or 7 gives false.
bool MyUpdate::Chance_10_Percent() { return Platform::DateTime::Now().Millisecond() % 10 == 8; }

}  // namespace Quillon
