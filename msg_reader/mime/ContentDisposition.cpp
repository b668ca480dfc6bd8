/*
 * Holds a Content-Disposition value. The string constructor parses with HeaderGrammar::ParseValue
 * into a leading type and HeaderParameters. ToString writes the type, then the typed fields that
 * are set, then every stored parameter. Parsed filename, size and date parameters stay in the
 * parameter list, so the typed fields stay unset after parsing.
 */
#include "msg_reader/mime/ContentDisposition.h"

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime {

ContentDisposition::ContentDisposition() : dispositionType_("attachment") {}

// Delegating first gives every field its default (size -1, no dates) before the parsed type
// replaces "attachment".
ContentDisposition::ContentDisposition(std::string_view value) : ContentDisposition() {
  std::string leading;
  HeaderParameters parameters;
  if (!HeaderGrammar::ParseValue(value, leading, parameters)) {
    throw Platform::FormatException("The specified content disposition is invalid.");
  }
  // An empty leading type raises ArgumentException from SetDispositionType rather than
  // FormatException.
  SetDispositionType(leading);
  parameters_ = std::move(parameters);
}

void ContentDisposition::SetDispositionType(std::string_view value) {
  if (value.empty()) throw Platform::ArgumentException("The parameter 'value' cannot be an empty string.", "value");
  dispositionType_.assign(value);
}

// The comparison ignores case, so "INLINE" counts as inline.
bool ContentDisposition::Inline() const noexcept { return Platform::EqualsOrdinalIgnoreCase(dispositionType_, "inline"); }

std::optional<std::string> ContentDisposition::Parameter(std::string_view name) const {
  if (const std::string* value = parameters_.Find(name)) return *value;
  return std::nullopt;
}

std::string ContentDisposition::ToString() const {
  std::string text = dispositionType_;
  const auto& invariant = Platform::CultureInfo::InvariantCulture();
  if (fileName_) HeaderGrammar::AppendParameter(text, "filename", *fileName_);
  // Dates use the "r" format under the invariant culture, so the text does not depend on the
  // current culture.
  if (creationDate_) HeaderGrammar::AppendParameter(text, "creation-date", creationDate_->ToString("r", invariant));
  if (modificationDate_) {
    HeaderGrammar::AppendParameter(text, "modification-date", modificationDate_->ToString("r", invariant));
  }
  if (readDate_) HeaderGrammar::AppendParameter(text, "read-date", readDate_->ToString("r", invariant));
  // Only a non-negative size is written; -1 means not set.
  if (size_ >= 0) HeaderGrammar::AppendParameter(text, "size", std::to_string(size_));
  // Stored parameters follow the typed fields, in HeaderParameters' iteration order.
  for (const auto& [name, value] : parameters_) HeaderGrammar::AppendParameter(text, name, value);
  return text;
}

}  // namespace RivUroraz::Mime
