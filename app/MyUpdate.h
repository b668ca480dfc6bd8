// File: app/MyUpdate.h
//
// MyUpdate: the update check of every start. One plain HTTP GET for VersionUrl (SiteUrl +
// "/Quillon.latest"), at most 850 ms including name resolution and at most 64 KiB of body; the
// answer, a version as dotted numbers, is compared with the program's own.
//
// SiteUrl is the settings key "SiteUrl" (a trailing "/" dropped); absent or blank, it is
// DefaultSiteUrl, an address under the reserved .invalid domain that never resolves, so the check
// fails with its error line until a site is set.
//
// Example:
//   MyUpdate::CheckUpdate();
#pragma once

#include <string>
#include <string_view>

namespace Quillon {

class MyUpdate {
 public:
  MyUpdate() = delete;

  static constexpr std::string_view DefaultSiteUrl = "http://quillon.invalid";
  // What stands for a missing answer.
  static constexpr std::string_view NoVersion = "0.0.0";

  static std::string SiteUrl();
  static std::string VersionUrl();

  // CheckUpdate: writes UpdateFound + ": " + the site's version when it is newer (and, in one start
  // out of ten, opens SiteUrl), else UpToDate + ": " + the site's version; nothing for "0.0.0". An
  // answer that is not a version writes the request's error line and logs the failure.
  static void CheckUpdate();
  // GetSiteVersion: the body at url, decoded as UTF-8 unless a byte-order mark names another
  // encoding, not trimmed; after any failure the error line (UpdateError + url + " - " + the
  // failure's full text shortened to 52 characters), the failure logged, and "0.0.0".
  static std::string GetSiteVersion(const std::string& url);
  // FoundNewVersion: whether current is lower than site. Both are versions of 2 to 4 dot-separated
  // numbers (each 0 to 2147483647, blanks around each allowed, a missing one lower than 0); a text
  // that is none raises ArgumentException (2 to 4 parts), FormatException, OverflowException or
  // ArgumentOutOfRangeException (a negative number).
  static bool FoundNewVersion(const std::string& site, const std::string& current);
  // Chance_10_Percent: the current local time's millisecond ends in 8.
  static bool Chance_10_Percent();
};

}  // namespace Quillon
