// File: mime/Parameter.h
//
// One name=value parameter of a Content-Type or Content-Disposition header, and how its value is
// written: as a bare token, a quoted string, RFC 2047 encoded words inside quotes, or RFC 2231
// extended parameters (charset prefix, percent escapes, numbered continuation sections). Every
// file name of an attachment reaches the output through Encode.
//
// Lengths compared with the fold width and the running column count UTF-16 code units.
//
// Example:
//   Parameter name("filename", "Grüße.txt");
//   std::string text;
//   int32_t column = 31;
//   name.Encode(FormatOptions::Default(), text, column, Platform::Encoding::UTF8());
//   // text == "; filename*=iso-8859-1''Gr%FC%DFe.txt"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mime/FormatOptions.h"
#include "platform/Encoding.h"
#include "platform/Event.h"

namespace Missive {

class Parameter {
 public:
  // ArgumentException "Parameter names are not allowed to be empty." ("name") for an empty name,
  // "Illegal characters in parameter name." ("name") for a name with a character that is not an
  // RFC 2231 attribute character.
  Parameter(std::string name, std::string value);
  // The same, with the charset wished for the encoded forms. ArgumentNullException ("encoding")
  // for a null encoding, before the name checks.
  Parameter(std::shared_ptr<const Platform::Encoding> encoding, std::string name, std::string value);
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  const std::string& ParamName() const noexcept { return name_; }

  const std::string& Value() const noexcept { return value_; }
  // An equal text (ordinal) changes nothing; otherwise Changed is raised.
  void SetValue(std::string value);

  // The charset of the encoded forms; null means the charset passed to Encode.
  const std::shared_ptr<const Platform::Encoding>& ValueCharset() const noexcept { return valueCharset_; }
  // Raises Changed when the charset differs (by code page) from the current one.
  void SetValueCharset(std::shared_ptr<const Platform::Encoding> value);

  ParameterEncodingMethod EncodingMethod() const noexcept { return encodingMethod_; }
  // The same value changes nothing; ArgumentOutOfRangeException ("value") for a value outside
  // Default, Rfc2231 and Rfc2047; otherwise Changed is raised.
  void SetEncodingMethod(ParameterEncodingMethod value);

  // Raised after Value, ValueCharset or EncodingMethod changed.
  Platform::Event<>& Changed() noexcept { return changed_; }

  // Encode: appends ";" and the parameter, folded; column counts the characters of the current
  // line and is updated. charset is used when ValueCharset is null; ArgumentNullException
  // ("charset") when both are null.
  void Encode(const FormatOptions& options, std::string& builder, int32_t& column,
              const std::shared_ptr<const Platform::Encoding>& charset) const;

  // WriteTo: the plain form, name="value" (the value always quoted, '\\' and '"' escaped).
  void WriteTo(std::string& builder) const;
  // ParamName + "=" + the value in double quotes.
  std::string ToString() const;

 private:
  std::string name_;
  std::string value_;
  std::shared_ptr<const Platform::Encoding> valueCharset_;
  ParameterEncodingMethod encodingMethod_ = ParameterEncodingMethod::Default;
  Platform::Event<> changed_;
};

}  // namespace Missive
