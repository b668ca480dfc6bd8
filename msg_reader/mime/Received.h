// File: msg_reader/mime/Received.h
//
// Received: one Received header: its text, the time after its last ";" and the name and value
// pairs before it ("from a.example by b.example with ESMTP").
#pragma once

#include <string>
#include <string_view>

#include "platform/DateTimeOffset.h"
#include "platform/OrderedMap.h"

namespace RivUroraz::Mime::Header {

class Received {
 public:
  using EntryMap = Platform::OrderedMap<std::string, std::string>;

  // The time is the date after the last ";" (Rfc2822DateTime; ArgumentException passes on), or the
  // current time when there is none or it reads as the zero date. The text before the last ";" (all
  // of it without one), with white-space runs collapsed, gives the entries: each "name value" pair,
  // the value with any "(comments)" after it; names starting with "(" and repeated names are
  // skipped.
  explicit Received(std::string_view headerValue);

  const std::string& RawText() const noexcept { return rawText_; }
  const Platform::DateTimeOffset& ReceivedTime() const noexcept { return receivedTime_; }
  const EntryMap& Entries() const noexcept { return entries_; }

  static EntryMap ParseDictionary(std::string_view headerValue);

 private:
  std::string rawText_;
  Platform::DateTimeOffset receivedTime_;
  EntryMap entries_;
};

}  // namespace RivUroraz::Mime::Header
