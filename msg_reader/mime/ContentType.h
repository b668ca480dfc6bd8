// File: msg_reader/mime/ContentType.h
//
// ContentType: the value of a Content-Type header as the small MIME reader keeps it: the media type
// (type "/" subtype, both tokens) and its parameters, with CharSet, Boundary and Name as named
// parameters. Grammar (lenient): tokens are runs of printable characters other than the RFC 2045
// tspecials (non-ASCII allowed); parameter values are tokens or quoted strings (with \ escapes);
// white space around ";" and "=" is ignored; empty parameters are skipped.
//
// Example:
//   RivUroraz::Mime::ContentType type("text/plain; charset=us-ascii");
//   type.MediaType();   // "text/plain"
//   type.CharSet();     // "us-ascii"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msg_reader/mime/HeaderParameters.h"

namespace RivUroraz::Mime {

class ContentType {
 public:
  // "application/octet-stream" without parameters.
  ContentType();
  // Parses a whole value; FormatException when the media type is not token "/" token or a
  // parameter does not read.
  explicit ContentType(std::string_view value);

  const std::string& MediaType() const noexcept { return mediaType_; }
  // SetMediaType: FormatException ("The specified content type is invalid.") unless the text,
  // trimmed, is token "/" token; the object is then unchanged.
  void SetMediaType(std::string_view mediaType);

  std::optional<std::string> CharSet() const { return Parameter("charset"); }
  void SetCharSet(std::optional<std::string> value) { SetParameter("charset", std::move(value)); }
  std::optional<std::string> Boundary() const { return Parameter("boundary"); }
  void SetBoundary(std::optional<std::string> value) { SetParameter("boundary", std::move(value)); }
  std::optional<std::string> Name() const { return Parameter("name"); }
  void SetName(std::optional<std::string> value) { SetParameter("name", std::move(value)); }

  const HeaderParameters& Parameters() const noexcept { return parameters_; }
  std::optional<std::string> Parameter(std::string_view name) const;
  // Sets a parameter; an absent value removes it.
  void SetParameter(std::string_view name, std::optional<std::string> value);

  // "type/subtype; name=value; ..." with values quoted where they are not tokens.
  std::string ToString() const;

 private:
  std::string mediaType_;
  HeaderParameters parameters_;
};

}  // namespace RivUroraz::Mime
