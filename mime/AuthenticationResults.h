// File: mime/AuthenticationResults.h
//
// The value of an Authentication-Results or ARC-Authentication-Results header: an optional ARC
// instance, the authentication service id with an optional version, and the method results, each
// with its result keyword, an optional comment, a reason or action and property specifications.
// The parser also takes the form where a mail service puts its own service id (a domain and ';')
// in front of a method.
//
// Two written forms: Encode folds the value for a header (a leading space, continuation lines
// starting with a tab, ending in the options' new line), ToString gives it on one line.
//
// Example:
//   std::shared_ptr<AuthenticationResults> results;
//   int32_t index = 0;
//   if (AuthenticationResults::TryParse(bytes, index, size, false, results)) ...
//   // "mx.example.com; spf=pass smtp.mailfrom=a@example.com"
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/FormatOptions.h"

namespace Missive::Cryptography {

// One property: ptype "." property "=" value (smtp.mailfrom=a@example.com).
class AuthenticationMethodProperty {
 public:
  // QuoteValue: whether the value is written quoted; unset means quoted when it holds one of
  // ( ) < > , ; : \ / [ ] ? = " @ or white space (the parser sets it to whether the value was
  // quoted). An empty value is always written quoted.
  AuthenticationMethodProperty(std::string ptype, std::string property, std::string value,
                               std::optional<bool> quoted = std::nullopt);

  const std::string& PType() const noexcept { return ptype_; }
  const std::string& PropName() const noexcept { return property_; }
  const std::string& PropValue() const noexcept { return value_; }
  const std::optional<bool>& QuoteValue() const noexcept { return quoted_; }
  void SetQuoteValue(std::optional<bool> value) noexcept { quoted_ = value; }

  // Whether the value is written quoted.
  bool WritesQuoted() const noexcept;
  // The value as written: quoted or not.
  std::string ValueText() const;

  // The folded form's tokens: a space, then the property as one token, or in pieces where it
  // would not fit on one line.
  void AppendTokens(const FormatOptions& options, std::vector<std::string>& tokens) const;
  std::string ToString() const;
  void WriteTo(std::string& builder) const;

 private:
  std::string ptype_;
  std::string property_;
  std::string value_;
  std::optional<bool> quoted_;
};

// One method result: [service-id ";"] method ["/" version] "=" result [(comment)] [reason/action]
// properties.
class AuthenticationMethodResult {
 public:
  explicit AuthenticationMethodResult(std::string method);

  const std::optional<std::string>& Office365ServId() const noexcept { return office365ServId_; }
  void SetOffice365ServId(std::optional<std::string> value) { office365ServId_ = std::move(value); }
  const std::string& MethodName() const noexcept { return method_; }
  const std::string& ResultKeyword() const noexcept { return result_; }
  void SetResultKeyword(std::string value) { result_ = std::move(value); }
  const std::optional<std::string>& ResultNote() const noexcept { return resultNote_; }
  void SetResultNote(std::optional<std::string> value) { resultNote_ = std::move(value); }
  const std::optional<std::string>& ActionValue() const noexcept { return action_; }
  void SetActionValue(std::optional<std::string> value) { action_ = std::move(value); }
  const std::optional<std::string>& ReasonValue() const noexcept { return reason_; }
  void SetReasonValue(std::optional<std::string> value) { reason_ = std::move(value); }
  std::vector<AuthenticationMethodProperty>& PropSpecs() noexcept { return properties_; }
  const std::vector<AuthenticationMethodProperty>& PropSpecs() const noexcept { return properties_; }
  const std::optional<int32_t>& MethodVersion() const noexcept { return version_; }
  void SetMethodVersion(std::optional<int32_t> value) noexcept { version_ = value; }

  // Appends the result after a space, or on a new line (new line and tab) when it does not fit;
  // a result longer than a line is cut between its tokens, never inside one.
  void Encode(const FormatOptions& options, std::string& builder, int32_t& column) const;
  std::string ToString() const;
  void WriteTo(std::string& builder) const;

 private:
  std::optional<std::string> office365ServId_;
  std::string method_;
  std::string result_;
  std::optional<std::string> resultNote_;
  std::optional<std::string> action_;
  std::optional<std::string> reason_;
  std::vector<AuthenticationMethodProperty> properties_;
  std::optional<int32_t> version_;
};

class AuthenticationResults {
 public:
  AuthenticationResults() = default;
  explicit AuthenticationResults(std::string authservid);

  const std::optional<std::string>& AuthServId() const noexcept { return authServId_; }
  std::vector<AuthenticationMethodResult>& MethodResults() noexcept { return results_; }
  const std::vector<AuthenticationMethodResult>& MethodResults() const noexcept { return results_; }
  const std::optional<int32_t>& ArcInstance() const noexcept { return instance_; }
  void SetArcInstance(std::optional<int32_t> value) noexcept { instance_ = value; }
  const std::optional<int32_t>& AuthResVersion() const noexcept { return version_; }
  void SetAuthResVersion(std::optional<int32_t> value) noexcept { version_ = value; }

  // TryParse: the value in text[index, endIndex). Errors raise ParseException when throwOnError
  // is set ("Invalid method token at offset 12", offsets into text), else give false. index is
  // left where parsing stopped.
  [[nodiscard]] static bool TryParse(std::span<const uint8_t> text, int32_t& index, int32_t endIndex,
                                     bool throwOnError, std::shared_ptr<AuthenticationResults>& results);

  // Encode: the folded header value after a field name that ends at column (its length + 1 for
  // the colon), ending in the options' new line.
  void Encode(const FormatOptions& options, std::string& builder, int32_t column) const;
  std::string ToString() const;
  void WriteTo(std::string& builder) const;

 private:
  std::optional<std::string> authServId_;
  std::vector<AuthenticationMethodResult> results_;
  std::optional<int32_t> instance_;
  std::optional<int32_t> version_;
};

}  // namespace Missive::Cryptography
