/*
 * Keeps headers as a vector of entries in insertion order plus a case-insensitive map from each
 * name to its entry's index. Every lookup goes through the map, and every insertion goes through
 * FindOrAdd, which keeps the two in step.
 */
#include "msg_reader/mime/NameValueCollection.h"

namespace RivUroraz::Mime::Header {

// Stored indexes stay valid because entries are only appended. The first spelling of a name is
// kept both as the map key and in the entry.
NameValueCollection::Entry& NameValueCollection::FindOrAdd(std::string_view name) {
  auto it = index_.find(name);
  if (it != index_.end()) return entries_[it->second];
  index_.emplace(std::string(name), entries_.size());
  entries_.push_back(Entry{std::string(name), {}});
  return entries_.back();
}

void NameValueCollection::Add(std::string_view name, std::string value) { FindOrAdd(name).values.push_back(std::move(value)); }

// On an existing name, Set replaces all its values but keeps the entry's position and first
// spelling.
void NameValueCollection::Set(std::string_view name, std::string value) {
  Entry& entry = FindOrAdd(name);
  entry.values.clear();
  entry.values.push_back(std::move(value));
}

// Values are joined with "," and no space; a present name whose only value is empty gives ""
// rather than nothing.
std::optional<std::string> NameValueCollection::Get(std::string_view name) const {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  std::string joined;
  const std::vector<std::string>& values = entries_[it->second].values;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += values[i];
  }
  return joined;
}

const std::vector<std::string>& NameValueCollection::GetValues(std::string_view name) const {
  // A function-local static empty vector lets an absent name still return a reference that
  // outlives the call.
  static const std::vector<std::string> kNone;
  auto it = index_.find(name);
  return it == index_.end() ? kNone : entries_[it->second].values;
}

bool NameValueCollection::Contains(std::string_view name) const { return index_.find(name) != index_.end(); }

// The map matches ignoring case, and the stored first spelling then checks the exact case. After
// Add("Received", ...), "received" is contained but not ordinally.
bool NameValueCollection::ContainsKeyOrdinal(std::string_view name) const {
  auto it = index_.find(name);
  return it != index_.end() && entries_[it->second].name == name;
}

std::vector<std::string> NameValueCollection::AllKeys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& entry : entries_) keys.push_back(entry.name);
  return keys;
}

}  // namespace RivUroraz::Mime::Header
