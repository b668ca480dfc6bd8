// URI references of content locations: the syntax of RFC 3986, taken as its IRI form (RFC 3987:
// UTF-8 characters outside ASCII are allowed where unreserved characters are), and resolution of a
// relative reference against an absolute base (RFC 3986 section 5.2).
//
// A Uri is an immutable value. It keeps the text it was made from: ToString() gives it back as
// written. Only well-formed text makes a Uri; nothing is escaped, trimmed or repaired on the way in.
//
// Example:
//   auto base = Platform::Uri::TryCreate("http://example.com/a/b.html", Platform::UriKind::Absolute);
//   auto link = Platform::Uri::TryCreate("../img/logo.png", Platform::UriKind::Relative);
//   Platform::Uri(*base, *link).ToString();  // "http://example.com/img/logo.png"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace Platform {

PLATFORM_DECLARE_EXCEPTION(UriFormatException, FormatException, "System.UriFormatException",
                           "Invalid URI: The format of the URI could not be determined.");

enum class UriKind { RelativeOrAbsolute = 0, Absolute = 1, Relative = 2 };

class Uri {
 public:
  // Parses text as the kind asks: an absolute URI (with a scheme), a relative reference (without
  // one), or either, the absolute form tried first. Text that is not well formed for the kind raises
  // UriFormatException.
  Uri(std::string_view text, UriKind kind);
  // Resolves a reference against an absolute base (an absolute reference resolves to itself, with
  // its dot segments removed). A relative base raises InvalidOperationException.
  Uri(const Uri& baseUri, const Uri& reference);

  // nullopt where the constructors raise (for resolution: also when the base is relative).
  static std::optional<Uri> TryCreate(std::string_view text, UriKind kind);
  static std::optional<Uri> TryCreate(const Uri& baseUri, const Uri& reference);
  static bool IsWellFormedUriString(std::string_view text, UriKind kind) { return TryCreate(text, kind).has_value(); }

  bool IsAbsoluteUri() const noexcept { return absolute_; }
  const std::string& OriginalString() const noexcept { return text_; }
  const std::string& ToString() const noexcept { return text_; }

  // Components of an absolute URI as written; a relative one raises InvalidOperationException.
  std::string_view Scheme() const;
  std::string_view Authority() const;  // "" when there is none
  std::string_view Host() const;       // without port and user information
  // The path: "cid:part1@example.com" gives "part1@example.com"; an empty path after an authority
  // gives "/".
  std::string_view AbsolutePath() const;
  std::string_view Query() const;     // with its "?", or ""
  std::string_view Fragment() const;  // with its "#", or ""

  // Absolute URIs are equal when they name the same resource: scheme and host compare without regard
  // to case, percent-escapes of unreserved characters and the case of hex digits are normalised, dot
  // segments are removed, a scheme's default port equals no port, and the fragment is ignored.
  // Relative references are equal when their texts are; an absolute one never equals a relative one.
  bool operator==(const Uri& other) const noexcept { return absolute_ == other.absolute_ && key_ == other.key_; }
  size_t Hash() const noexcept;

 private:
  Uri() = default;
  static std::optional<Uri> Parse(std::string_view text, bool absolute);
  static std::optional<Uri> Resolve(const Uri& baseUri, const Uri& reference);
  void RequireAbsolute() const;

  std::string text_;
  bool absolute_ = false;
  // Offsets into text_ of the components; npos marks one that is absent.
  size_t schemeEnd_ = std::string::npos;  // the ":" after the scheme
  size_t authorityStart_ = std::string::npos;
  size_t authorityEnd_ = std::string::npos;
  size_t hostStart_ = 0;
  size_t hostEnd_ = 0;
  size_t pathStart_ = 0;
  size_t pathEnd_ = 0;
  size_t queryStart_ = std::string::npos;     // at "?"
  size_t fragmentStart_ = std::string::npos;  // at "#"
  std::string key_;                           // the normalised form that equality compares
};

}  // namespace Platform

template <>
struct std::hash<Platform::Uri> {
  size_t operator()(const Platform::Uri& uri) const noexcept { return uri.Hash(); }
};
