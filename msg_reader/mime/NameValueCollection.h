// File: msg_reader/mime/NameValueCollection.h
//
// NameValueCollection: raw headers as an ordered collection from name to values. Names compare
// ignoring case (invariant rules) and keep the spelling they were first added with; a name may hold
// several values, in order.
//
// Example:
//   NameValueCollection headers;
//   headers.Add("Received", "a");
//   headers.Add("RECEIVED", "b");      // a second value under "Received"
//   headers.Get("received");           // "a,b"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Text.h"

namespace RivUroraz::Mime::Header {

class NameValueCollection {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> values;
  };

  // Add: appends a value under the name (a new name goes to the end).
  void Add(std::string_view name, std::string value);
  // Set: the name's values become this one value (a new name goes to the end).
  void Set(std::string_view name, std::string value);
  // Get: the values joined by ","; nothing when the name is absent.
  std::optional<std::string> Get(std::string_view name) const;
  // GetValues: the values in order; empty when the name is absent.
  const std::vector<std::string>& GetValues(std::string_view name) const;
  bool Contains(std::string_view name) const;
  // ContainsKeyOrdinal: whether a name of exactly this spelling is present.
  bool ContainsKeyOrdinal(std::string_view name) const;

  std::vector<std::string> AllKeys() const;
  size_t Count() const noexcept { return entries_.size(); }
  const std::vector<Entry>& Entries() const noexcept { return entries_; }

 private:
  Entry& FindOrAdd(std::string_view name);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> index_;
};

}  // namespace RivUroraz::Mime::Header
