/*
 * Holds a Content-Type value: the media type text and a HeaderParameters list. Parsing and writing
 * go through HeaderGrammar. IsMediaType checks the type "/" subtype form both when parsing and
 * when setting the media type. The charset, boundary and name accessors in the header are thin
 * wrappers over Parameter and SetParameter.
 */
#include "msg_reader/mime/ContentType.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime {

namespace {

// Splits at the first "/", so "a/b/c" fails because "b/c" must itself be a token.
bool IsMediaType(std::string_view text) {
  const size_t slash = text.find('/');
  return slash != std::string_view::npos && HeaderGrammar::IsToken(text.substr(0, slash)) &&
         HeaderGrammar::IsToken(text.substr(slash + 1));
}

[[noreturn]] void ThrowInvalid() { throw Platform::FormatException("The specified content type is invalid."); }

}  // namespace

ContentType::ContentType() : mediaType_("application/octet-stream") {}

// Unlike SetMediaType, this path does not trim; the leading text from ParseValue is checked as
// returned.
ContentType::ContentType(std::string_view value) {
  std::string leading;
  HeaderParameters parameters;
  if (!HeaderGrammar::ParseValue(value, leading, parameters) || !IsMediaType(leading)) ThrowInvalid();
  // Members are assigned only after both checks pass, so a failed parse leaves nothing half-set.
  mediaType_ = std::move(leading);
  parameters_ = std::move(parameters);
}

void ContentType::SetMediaType(std::string_view mediaType) {
  // Trimming lets " application/vnd.ms-outlook " through. The check runs before assignment, so a
  // refused type leaves mediaType_ unchanged.
  const std::string_view trimmed = Platform::Trim(mediaType);
  if (!IsMediaType(trimmed)) ThrowInvalid();
  mediaType_.assign(trimmed);
}

std::optional<std::string> ContentType::Parameter(std::string_view name) const {
  if (const std::string* value = parameters_.Find(name)) return *value;
  return std::nullopt;
}

// An absent value removes the parameter, so SetCharSet(std::nullopt) drops any charset.
void ContentType::SetParameter(std::string_view name, std::optional<std::string> value) {
  if (value) {
    parameters_.Set(std::string(name), std::move(*value));
  } else {
    parameters_.Remove(name);
  }
}

std::string ContentType::ToString() const {
  std::string text = mediaType_;
  for (const auto& [name, value] : parameters_) HeaderGrammar::AppendParameter(text, name, value);
  return text;
}

}  // namespace RivUroraz::Mime
