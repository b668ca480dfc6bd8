// File: mime/ContentType.h
//
// The parsed value of a Content-Type header: media type, subtype and parameters. The type listens
// to its parameter list and raises Changed when the parameters change; an entity uses that to
// rewrite its header.
//
// Example:
//   auto type = ContentType::Parse(*ParserOptions::Default(), "text/plain; charset=utf-8");
//   type->Encode(FormatOptions::Default(), Platform::Encoding::UTF8());  // " text/plain; charset=utf-8\r\n"
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mime/FormatOptions.h"
#include "mime/ParameterList.h"
#include "platform/Encoding.h"
#include "platform/Event.h"

namespace Missive {

class ParserOptions;

class ContentType {
 public:
  // The texts are stored as given, without any check; the parameter list starts empty.
  ContentType(std::string mediaType, std::string mediaSubtype);
  ~ContentType();
  ContentType(const ContentType&) = delete;
  ContentType& operator=(const ContentType&) = delete;

  const std::string& TopType() const noexcept { return topType_; }
  const std::string& SubType() const noexcept { return subType_; }
  // TopType + "/" + SubType.
  std::string MimeType() const { return topType_ + "/" + subType_; }

  const std::shared_ptr<ParameterList>& Parameters() const noexcept { return parameters_; }
  // Listens to the new list instead of the old one; raises nothing by itself.
  // ArgumentNullException ("value").
  void SetParameters(std::shared_ptr<ParameterList> value);

  // The "boundary", "charset" and "name" parameters; nothing when absent. Setting nothing removes
  // the parameter.
  std::optional<std::string> Boundary() const { return (*parameters_)["boundary"]; }
  void SetBoundary(const std::optional<std::string>& value) { SetParameter("boundary", value); }
  std::optional<std::string> Charset() const { return (*parameters_)["charset"]; }
  void SetCharset(const std::optional<std::string>& value) { SetParameter("charset", value); }
  std::optional<std::string> Name() const { return (*parameters_)["name"]; }
  void SetName(const std::optional<std::string>& value) { SetParameter("name", value); }

  // Raised when the parameters change.
  Platform::Event<>& Changed() noexcept { return changed_; }

  // IsMimeType: both halves compared ignoring case; "*" matches any value.
  bool IsMimeType(std::string_view mediaType, std::string_view mediaSubtype) const;

  // Encode: the value as written after "Content-Type:": a space, the media type, the parameters
  // folded and encoded, and the options' new line.
  std::string Encode(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset) const;

  // "Content-Type: " + MimeType and the parameters, encoded (as by Encode) or in their plain form;
  // no new line at the end. ArgumentNullException ("charset") for a null charset.
  std::string ToString(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset,
                       bool encode) const;
  // The plain form with the default options.
  std::string ToString() const;

  // TryParse: the content type of the whole buffer, without raising. On false, type may still hold
  // a partly built object (the media type and subtype read so far, without the parameters); the
  // MIME parser uses it. A null type and false when not even the subtype was read.
  [[nodiscard]] static bool TryParse(const ParserOptions& options, std::span<const uint8_t> buffer,
                                     std::shared_ptr<ContentType>& type);
  // Parse: the content type of the UTF-8 text. ParseException on a syntax error ("Invalid type
  // token at position {0}", "Expected '/' at position {0}", "Invalid atom token at position {0}",
  // "Expected ';' at position {0}" and those of the parameter list).
  static std::shared_ptr<ContentType> Parse(const ParserOptions& options, std::string_view text);

 private:
  void SetParameter(std::string_view name, const std::optional<std::string>& value);

  std::shared_ptr<ParameterList> parameters_;
  Platform::ScopedEventConnection parametersConnection_;
  std::shared_ptr<ContentType*> self_;
  std::string topType_;
  std::string subType_;
  Platform::Event<> changed_;
};

}  // namespace Missive
