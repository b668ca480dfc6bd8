// File: mime/ParserOptions.h
//
// The settings every parser of the MIME model consults: strictness of addresses, parameters and
// encoded words, nesting limits, the charset tried for undeclared 8-bit header text, and entity
// classes registered by media type. Default() is one shared instance; the MIME parser works on a
// Clone() of it, so parsing never changes the shared defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Encoding.h"
#include "platform/Text.h"

namespace Missive {

class MimeEntity;
class MimeEntityConstructorArgs;
class ContentType;
class Header;

// How strictly input is read. Parsers that know two levels treat Rigorous as strict and the others
// as lenient.
enum class RfcComplianceMode : int32_t { Permissive = -1, Tolerant = 0, Rigorous = 1 };

// An entity class registered for a media type: how to make one, and whether it is a MimePart kind.
struct EntityRegistration {
  std::function<std::shared_ptr<MimeEntity>(const MimeEntityConstructorArgs&)> factory;
  bool isMimePart = false;
};

// Keyed by "type/subtype", compared ordinally without regard to case.
using EntityTypeMap = std::unordered_map<std::string, EntityRegistration, Platform::OrdinalIgnoreCaseHash,
                                         Platform::OrdinalIgnoreCaseEqual>;

class ParserOptions {
 public:
  ParserOptions();

  // The shared default instance (built on first use, never destroyed).
  static const std::shared_ptr<ParserOptions>& Default();

  // Every member copied, the registered types into a table of the clone's own.
  std::shared_ptr<ParserOptions> Clone() const { return std::make_shared<ParserOptions>(*this); }

  EntityTypeMap& RegisteredEntityTypes() noexcept { return registeredEntityTypes_; }
  const EntityTypeMap& RegisteredEntityTypes() const noexcept { return registeredEntityTypes_; }

  // StrictUtf8 of CharsetUtils by default.
  const std::shared_ptr<const Platform::Encoding>& HeaderCharset() const noexcept { return headerCharset_; }
  void SetHeaderCharset(std::shared_ptr<const Platform::Encoding> value) { headerCharset_ = std::move(value); }

  RfcComplianceMode AddressConformance() const noexcept { return addressConformance_; }
  void SetAddressConformance(RfcComplianceMode value) noexcept { addressConformance_ = value; }
  int32_t GroupNestingLimit() const noexcept { return groupNestingLimit_; }
  void SetGroupNestingLimit(int32_t value) noexcept { groupNestingLimit_ = value; }
  int32_t MimeNestingLimit() const noexcept { return mimeNestingLimit_; }
  void SetMimeNestingLimit(int32_t value) noexcept { mimeNestingLimit_ = value; }
  RfcComplianceMode ParameterConformance() const noexcept { return parameterConformance_; }
  void SetParameterConformance(RfcComplianceMode value) noexcept { parameterConformance_ = value; }
  RfcComplianceMode EncodedWordConformance() const noexcept { return encodedWordConformance_; }
  void SetEncodedWordConformance(RfcComplianceMode value) noexcept { encodedWordConformance_ = value; }
  bool AcceptUnquotedCommas() const noexcept { return acceptUnquotedCommas_; }
  void SetAcceptUnquotedCommas(bool value) noexcept { acceptUnquotedCommas_ = value; }
  bool AcceptLocalOnlyAddresses() const noexcept { return acceptLocalOnlyAddresses_; }
  void SetAcceptLocalOnlyAddresses(bool value) noexcept { acceptLocalOnlyAddresses_ = value; }
  bool MboxContentLength() const noexcept { return mboxContentLength_; }

  // CreateEntity: the entity for a parsed part of that content type (registered factories first,
  // then the built-in kinds; at MimeNestingLimit multiparts and embedded messages become leaves).
  std::shared_ptr<MimeEntity> CreateEntity(std::shared_ptr<ContentType> contentType,
                                           const std::vector<std::shared_ptr<Header>>& headers, bool toplevel,
                                           int32_t depth) const;
  // The same with the options object the new entities share (the parser's own).
  static std::shared_ptr<MimeEntity> CreateEntity(const std::shared_ptr<ParserOptions>& options,
                                                  std::shared_ptr<ContentType> contentType,
                                                  const std::vector<std::shared_ptr<Header>>& headers, bool toplevel,
                                                  int32_t depth);
  // IsEncoded: whether the first Content-Transfer-Encoding header names base64, quoted-printable or
  // x-uuencode.
  static bool IsEncoded(const std::vector<std::shared_ptr<Header>>& headers);
  void SetMboxContentLength(bool value) noexcept { mboxContentLength_ = value; }

 private:
  EntityTypeMap registeredEntityTypes_;
  std::shared_ptr<const Platform::Encoding> headerCharset_;
  RfcComplianceMode addressConformance_ = RfcComplianceMode::Tolerant;
  int32_t groupNestingLimit_ = 3;
  int32_t mimeNestingLimit_ = 1024;
  RfcComplianceMode parameterConformance_ = RfcComplianceMode::Tolerant;
  RfcComplianceMode encodedWordConformance_ = RfcComplianceMode::Tolerant;
  bool acceptUnquotedCommas_ = true;
  bool acceptLocalOnlyAddresses_ = true;
  bool mboxContentLength_ = false;
};

}  // namespace Missive
