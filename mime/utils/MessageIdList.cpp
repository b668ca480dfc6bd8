/*
 * Stores message ids without their angle brackets in a vector and raises Changed after every
 * change. Add, Insert and Set normalise their argument; Contains and IndexOf compare it as given;
 * ToString puts the brackets back.
 */
#include "mime/utils/MessageIdList.h"

#include <algorithm>

#include "platform/Exception.h"

namespace Missive {

std::string MessageIdList::Normalize(std::string_view messageId) {
  // size > 1 keeps a lone "<" as it is, while "<>" becomes "".
  if (messageId.size() > 1 && messageId.front() == '<' && messageId.back() == '>') {
    return std::string(messageId.substr(1, messageId.size() - 2));
  }
  return std::string(messageId);
}

void MessageIdList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
}

void MessageIdList::Add(std::string_view messageId) {
  ids_.push_back(Normalize(messageId));
  OnChanged();
}

void MessageIdList::Insert(int32_t index, std::string_view messageId) {
  // Index == Count is allowed here, and it appends.
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  ids_.insert(ids_.begin() + index, Normalize(messageId));
  OnChanged();
}

void MessageIdList::RemoveAt(int32_t index) {
  CheckIndex(index);
  ids_.erase(ids_.begin() + index);
  OnChanged();
}

void MessageIdList::Clear() {
  ids_.clear();
  OnChanged();
}

const std::string& MessageIdList::operator[](int32_t index) const {
  CheckIndex(index);
  return ids_[static_cast<size_t>(index)];
}

void MessageIdList::Set(int32_t index, std::string_view messageId) {
  CheckIndex(index);
  std::string& stored = ids_[static_cast<size_t>(index)];
  // The raw argument is compared before it is normalised. Setting "<a@b>" over a stored "a@b"
  // therefore stores the same text and still raises Changed.
  if (stored == messageId) return;
  stored = Normalize(messageId);
  OnChanged();
}

bool MessageIdList::Contains(std::string_view messageId) const noexcept { return IndexOf(messageId) >= 0; }

int32_t MessageIdList::IndexOf(std::string_view messageId) const noexcept {
  // Exact byte comparison that returns the first match.
  const auto found = std::find(ids_.begin(), ids_.end(), messageId);
  return found == ids_.end() ? -1 : static_cast<int32_t>(found - ids_.begin());
}

std::string MessageIdList::ToString() const {
  std::string text;
  text.reserve(128);
  for (const std::string& id : ids_) {
    if (!text.empty()) text.push_back(' ');
    text.push_back('<');
    text.append(id);
    text.push_back('>');
  }
  return text;
}

}  // namespace Missive
