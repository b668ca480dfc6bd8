/*
 * Keeps the domains of a source route in a vector and writes or reads them in the "@a,@b" form.
 * Every mutator changes the vector before it calls OnChanged, so Changed handlers see the new
 * contents. Set skips both steps when the value is unchanged. Encode and ToString share Join and
 * differ only in whether non-ASCII domains may become Punycode. TryParse is static: it reads raw
 * bytes into a plain vector, not into a DomainList.
 */
#include "mime/DomainList.h"

#include <algorithm>

#include "mime/FormatOptions.h"
#include "mime/encodings/Punycode.h"
#include "mime/utils/ParseUtils.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "mime/ParseException.h"
#include "platform/Text.h"

namespace Missive {

namespace {

// The comma is written only once text already holds an entry, so a skipped empty or white-space
// domain leaves no stray separator: {"a", " ", "b"} gives "@a,@b". A null options pointer never
// converts, and capacity is only a reservation hint.
std::string Join(const std::vector<std::string>& domains, size_t capacity, const FormatOptions* options) {
  std::string text;
  text.reserve(capacity);
  for (const std::string& domain : domains) {
    if (Platform::IsNullOrWhiteSpace(domain)) continue;
    if (!text.empty()) text.push_back(',');
    text.push_back('@');
    // Punycode is used only when options were given, they are not international, and the domain
    // has non-ASCII text.
    if (options != nullptr && !options->International() && Utils::ParseUtils::IsInternational(domain)) {
      text.append(Encodings::Punycode::Shared().Encode(domain));
    } else {
      text.append(domain);
    }
  }
  return text;
}

}  // namespace

void DomainList::CheckIndex(int32_t index) const {
  // Valid indexes are 0..Count - 1. Insert checks its own wider range, because inserting at Count
  // appends.
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
}

void DomainList::Add(std::string domain) {
  domains_.push_back(std::move(domain));
  OnChanged();
}

void DomainList::Insert(int32_t index, std::string domain) {
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  domains_.insert(domains_.begin() + index, std::move(domain));
  OnChanged();
}

void DomainList::RemoveAt(int32_t index) {
  CheckIndex(index);
  domains_.erase(domains_.begin() + index);
  OnChanged();
}

void DomainList::Clear() {
  domains_.clear();
  OnChanged();
}

const std::string& DomainList::operator[](int32_t index) const {
  CheckIndex(index);
  return domains_[static_cast<size_t>(index)];
}

void DomainList::Set(int32_t index, std::string value) {
  CheckIndex(index);
  std::string& stored = domains_[static_cast<size_t>(index)];
  // Returning before the assignment means a no-op Set raises no Changed.
  if (stored == value) return;
  stored = std::move(value);
  OnChanged();
}

int32_t DomainList::IndexOf(std::string_view domain) const noexcept {
  // The comparison is exact and byte-wise, and the first match wins. The result is -1 when the
  // domain is absent, including on an empty list.
  const auto found = std::find(domains_.begin(), domains_.end(), domain);
  return found == domains_.end() ? -1 : static_cast<int32_t>(found - domains_.begin());
}

std::string DomainList::Encode(const FormatOptions& options) const { return Join(domains_, 256, &options); }

std::string DomainList::ToString() const { return Join(domains_, 128, nullptr); }

bool DomainList::TryParse(std::span<const uint8_t> text, int32_t& index, int32_t endIndex, bool throwOnError,
                          std::vector<std::string>& route) {
  // start is kept only for the error offset. On any failure route is left untouched, while index
  // stays where reading stopped.
  const int32_t start = index;
  std::vector<std::string> domains;
  do {
    // Each pass begins on an '@' (the caller's first one, or the one tested by the loop
    // condition), so this step moves onto the domain.
    ++index;  // '@'
    if (index >= endIndex) {
      if (throwOnError) {
        throw ParseException(
            Platform::Format(Platform::CultureInfo::InvariantCulture(), "Incomplete domain-list at offset: {0}", start),
            start, index);
      }
      return false;
    }
    std::string domain;
    // A '[' starts a domain literal. Anything else must be a dot-atom that ends before ',' or ':'.
    if (text[static_cast<size_t>(index)] == '[') {
      if (!Utils::ParseUtils::TryParseDomainLiteral(text, index, endIndex, throwOnError, domain)) return false;
    } else if (!Utils::ParseUtils::TryParseDotAtom(text, index, endIndex, ",:", throwOnError, "domain", domain)) {
      return false;
    }
    domains.push_back(std::move(domain));
    if (!Utils::ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
    while (index < endIndex && text[static_cast<size_t>(index)] == ',') ++index;
    if (!Utils::ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
  } while (index < endIndex && text[static_cast<size_t>(index)] == '@');
  route = std::move(domains);
  return true;
}

}  // namespace Missive
