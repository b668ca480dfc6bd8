// File: mime/utils/MessageIdList.h
//
// The message ids of a References-style header: kept without angle brackets, written with them.
// Every change raises Changed.
//
// Example:
//   Missive::MessageIdList ids;
//   ids.Add("<a@b>");
//   ids.Add("c@d");
//   ids.ToString();  // "<a@b> <c@d>"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"

namespace Missive {

class MessageIdList {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;

  MessageIdList() = default;
  MessageIdList(const MessageIdList&) = delete;
  MessageIdList& operator=(const MessageIdList&) = delete;

  // Raised after every change, also by Clear on an empty list.
  Platform::Event<>& Changed() noexcept { return changed_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(ids_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  // Add, Insert: an id longer than one character that starts with '<' and ends with '>' loses both
  // brackets; anything else is stored as it is. Insert: ArgumentOutOfRangeException ("index")
  // outside 0..Count.
  void Add(std::string_view messageId);
  void Insert(int32_t index, std::string_view messageId);
  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  void RemoveAt(int32_t index);
  void Clear();

  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  const std::string& operator[](int32_t index) const;
  // Stores the normalised id and raises Changed, unless it equals the stored one.
  void Set(int32_t index, std::string_view messageId);

  // Ordinal comparison with the stored ids; the argument is not normalised.
  bool Contains(std::string_view messageId) const noexcept;
  int32_t IndexOf(std::string_view messageId) const noexcept;

  const_iterator begin() const noexcept { return ids_.begin(); }
  const_iterator end() const noexcept { return ids_.end(); }

  // Every id as "<" id ">", separated by single spaces; "" for an empty list.
  std::string ToString() const;

 private:
  void OnChanged() { changed_.Raise(); }
  static std::string Normalize(std::string_view messageId);
  void CheckIndex(int32_t index) const;

  std::vector<std::string> ids_;
  Platform::Event<> changed_;
};

}  // namespace Missive
