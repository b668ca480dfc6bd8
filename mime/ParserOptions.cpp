/*
 * Holds the default parser options and maps each parsed part's content type to the entity class
 * that represents it. The instance overload of CreateEntity clones the options, so new entities
 * share a copy instead of the caller's object. The static overload tries registered factories
 * first, then the built-in classes chosen by case-insensitive type and subtype. depth against the
 * nesting limit decides whether containers are built or become plain MimePart leaves. IsEncoded
 * keeps transfer-encoded embedded messages from being parsed as messages.
 */
#include "mime/ParserOptions.h"

#include "mime/utils/CharsetUtils.h"

namespace Missive {

// The header charset defaults to StrictUtf8; every other member takes its in-class default.
ParserOptions::ParserOptions() : headerCharset_(Utils::CharsetUtils::StrictUtf8()) {}

const std::shared_ptr<ParserOptions>& ParserOptions::Default() {
  // Allocated once and never freed, so the returned reference stays valid even inside other static
  // destructors; the function-local static is initialized once even with concurrent callers.
  static auto* instance = new std::shared_ptr<ParserOptions>(std::make_shared<ParserOptions>());
  return *instance;
}

}  // namespace Missive

#include "mime/ContentType.h"
#include "mime/Header.h"
#include "mime/MimeEntityConstructorArgs.h"
#include "mime/MimePart.h"
#include "mime/Multipart.h"
#include "mime/utils/MimeUtils.h"

namespace Missive {

namespace {

bool EqualsAny(std::string_view text, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    if (Platform::EqualsOrdinalIgnoreCase(text, name)) return true;
  }
  return false;
}

template <typename T>
std::shared_ptr<MimeEntity> Make(const MimeEntityConstructorArgs& args) {
  return std::make_shared<T>(args);
}

}  // namespace

// Only the first well-formed Content-Transfer-Encoding header counts; malformed ones are skipped
// and later duplicates are never read. With no such header, or a value TryParse rejects, the
// result is false.
bool ParserOptions::IsEncoded(const std::vector<std::shared_ptr<Header>>& headers) {
  for (const auto& header : headers) {
    if (header->Malformed() || !Platform::EqualsOrdinalIgnoreCase(header->FieldName(), "Content-Transfer-Encoding")) {
      continue;
    }
    ContentEncoding encoding;
    if (!Utils::MimeUtils::TryParse(header->Value(), encoding)) return false;
    // The comparison uses the enum's numeric order, so it depends on how ContentEncoding orders
    // its members.
    return static_cast<int32_t>(encoding) > 3;
  }
  return false;
}

std::shared_ptr<MimeEntity> ParserOptions::CreateEntity(std::shared_ptr<ContentType> contentType,
                                                        const std::vector<std::shared_ptr<Header>>& headers,
                                                        bool toplevel, int32_t depth) const {
  // Works on a clone, so later changes to this object do not reach the entities it creates.
  return CreateEntity(Clone(), std::move(contentType), headers, toplevel, depth);
}

std::shared_ptr<MimeEntity> ParserOptions::CreateEntity(const std::shared_ptr<ParserOptions>& options,
                                                        std::shared_ptr<ContentType> contentType,
                                                        const std::vector<std::shared_ptr<Header>>& headers,
                                                        bool toplevel, int32_t depth) {
  MimeEntityConstructorArgs args(options, contentType, headers, toplevel);
  const auto& registeredEntityTypes_ = options->registeredEntityTypes_;
  const int32_t mimeNestingLimit_ = options->mimeNestingLimit_;
  const std::string& type = contentType->TopType();
  const std::string& subtype = contentType->SubType();
  // A depth equal to the limit is not below it: with the default 1024, parts at depth 1024 get no
  // container classes.
  bool belowLimit = depth < mimeNestingLimit_;
  if (!registeredEntityTypes_.empty()) {
    auto found = registeredEntityTypes_.find(type + "/" + subtype);
    // At or past the limit, a registered factory is used only if it is marked as a MimePart kind;
    // otherwise the built-in choice below applies.
    if (found != registeredEntityTypes_.end() && (belowLimit || found->second.isMimePart)) {
      return found->second.factory(args);
    }
  }
  if (Platform::EqualsOrdinalIgnoreCase(type, "text")) {
    if (belowLimit && Platform::EqualsOrdinalIgnoreCase(subtype, "rfc822-headers")) return Make<TextRfc822Headers>(args);
    return Make<TextPart>(args);
  }
  if (Platform::EqualsOrdinalIgnoreCase(type, "multipart")) {
    // At the limit, every multipart subtype becomes a MimePart.
    if (!belowLimit) return Make<MimePart>(args);
    if (EqualsAny(subtype, {"alternative"})) return Make<MultipartAlternative>(args);
    if (EqualsAny(subtype, {"related"})) return Make<MultipartRelated>(args);
    if (EqualsAny(subtype, {"report"})) return Make<MultipartReport>(args);
    if (EqualsAny(subtype, {"encrypted"})) return Make<Cryptography::MultipartEncrypted>(args);
    if (EqualsAny(subtype, {"signed"})) return Make<Cryptography::MultipartSigned>(args);
    return Make<Multipart>(args);
  }
  if (Platform::EqualsOrdinalIgnoreCase(type, "message")) {
    // Notification, delivery-status and feedback-report parts ignore both the depth and the
    // transfer encoding.
    if (EqualsAny(subtype, {"disposition-notification", "global-disposition-notification"})) {
      return Make<MessageDispositionNotification>(args);
    }
    if (EqualsAny(subtype, {"delivery-status", "global-delivery-status"})) return Make<MessageDeliveryStatus>(args);
    if (EqualsAny(subtype, {"feedback-report"})) return Make<MessageFeedbackReport>(args);
    if (EqualsAny(subtype, {"rfc822", "global", "news", "external-body", "rfc2822"})) {
      // A transfer-encoded embedded message cannot be read as headers and body directly, so it
      // becomes a MimePart, as it does at the limit.
      if (belowLimit && !IsEncoded(headers)) return Make<MessagePart>(args);
      return Make<MimePart>(args);
    }
    if (EqualsAny(subtype, {"partial"})) {
      // message/partial ignores the depth limit.
      if (!IsEncoded(headers)) return Make<MessagePartial>(args);
      return Make<MimePart>(args);
    }
    if (EqualsAny(subtype, {"global-headers"})) {
      if (belowLimit && !IsEncoded(headers)) return Make<TextRfc822Headers>(args);
      return Make<MimePart>(args);
    }
    return Make<MimePart>(args);
  }
  if (Platform::EqualsOrdinalIgnoreCase(type, "application")) {
    if (EqualsAny(subtype, {"pkcs7-mime", "x-pkcs7-mime"})) return Make<Cryptography::ApplicationPkcs7Mime>(args);
    if (EqualsAny(subtype, {"pkcs7-signature", "x-pkcs7-signature"})) {
      return Make<Cryptography::ApplicationPkcs7Signature>(args);
    }
    if (EqualsAny(subtype, {"pgp-encrypted", "x-pgp-encrypted"})) return Make<Cryptography::ApplicationPgpEncrypted>(args);
    if (EqualsAny(subtype, {"pgp-signature", "x-pgp-signature"})) return Make<Cryptography::ApplicationPgpSignature>(args);
    if (EqualsAny(subtype, {"vnd.ms-tnef", "ms-tnef"})) return Make<Tnef::TnefPart>(args);
    // Listed application subtypes get their own classes and rtf is treated as text; any other
    // subtype, and any other top type, falls through to MimePart.
    if (EqualsAny(subtype, {"rtf"})) return Make<TextPart>(args);
  }
  return Make<MimePart>(args);
}

}  // namespace Missive
