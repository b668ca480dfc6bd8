// File: mime/DomainList.h
//
// The obsolete source route of a mailbox ("<@relay1,@relay2:user@example.com>"): an ordered list of
// domains, kept without their '@'. Every change raises Changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"

namespace Missive {

class FormatOptions;

class DomainList {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;

  DomainList() = default;
  explicit DomainList(std::vector<std::string> domains) : domains_(std::move(domains)) {}
  DomainList(const DomainList&) = delete;
  DomainList& operator=(const DomainList&) = delete;

  Platform::Event<>& Changed() noexcept { return changed_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(domains_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  void Add(std::string domain);
  // ArgumentOutOfRangeException ("index") outside 0..Count.
  void Insert(int32_t index, std::string domain);
  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  void RemoveAt(int32_t index);
  // Raises Changed even when the list was empty.
  void Clear();

  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  const std::string& operator[](int32_t index) const;
  // Stores value and raises Changed, unless it equals the stored domain.
  void Set(int32_t index, std::string value);

  int32_t IndexOf(std::string_view domain) const noexcept;
  bool Contains(std::string_view domain) const noexcept { return IndexOf(domain) >= 0; }

  const_iterator begin() const noexcept { return domains_.begin(); }
  const_iterator end() const noexcept { return domains_.end(); }

  // Encode: "@domain" for each domain that is not empty or white space, joined by ","; domains
  // with non-ASCII characters in their IDNA ASCII form unless the options are international.
  std::string Encode(const FormatOptions& options) const;
  // The same without converting domains.
  std::string ToString() const;

  // TryParse: index on the first '@'; reads "@domain" entries separated by commas (and comments
  // and white space) into route. Errors: "Incomplete domain-list at offset: {0}" and those of the
  // domains.
  static bool TryParse(std::span<const uint8_t> text, int32_t& index, int32_t endIndex, bool throwOnError,
                       std::vector<std::string>& route);

 private:
  void CheckIndex(int32_t index) const;
  void OnChanged() { changed_.Raise(); }

  std::vector<std::string> domains_;
  Platform::Event<> changed_;
};

}  // namespace Missive
