// File: msg_reader/tnef/ComplianceStatus.h
//
// The TNEF reader's compliance mode and the flags of its compliance status: every deviation from the
// format the reader meets is one flag, recorded (tolerant mode) or raised as MRTnefException
// (enforcing mode).
#pragma once

#include <cstdint>
#include <string_view>

namespace RivUroraz::Tnef {

enum class ComplianceMode : int32_t { Tolerant = 0, Enforcing = 1 };

namespace Enums {

enum class ComplianceStatus : int32_t {
  NoIssue = 0,
  AttributeCountExceeded = 1,
  BadAttribute = 2,
  BadAttributeChecksum = 4,
  BadAttributeLength = 8,
  BadAttributeLevel = 16,
  BadAttributeValue = 32,
  BadDate = 64,
  BadMessageClass = 128,
  BadMessageCodepage = 256,
  BadPropertyLength = 512,
  BadRowCount = 1024,
  BadSignature = 2048,
  BadVersion = 4096,
  NestedTooDeep = 8192,
  TruncatedStream = 16384,
  UnsupportedType = 32768,
};

constexpr ComplianceStatus operator|(ComplianceStatus a, ComplianceStatus b) noexcept {
  return static_cast<ComplianceStatus>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr ComplianceStatus operator&(ComplianceStatus a, ComplianceStatus b) noexcept {
  return static_cast<ComplianceStatus>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
constexpr ComplianceStatus& operator|=(ComplianceStatus& a, ComplianceStatus b) noexcept { return a = a | b; }
// HasFlag: every bit of flag is set in status.
constexpr bool HasFlag(ComplianceStatus status, ComplianceStatus flag) noexcept { return (status & flag) == flag; }

// ComplianceMessage: the text of one flag ("Invalid attribute checksum."); empty for NoIssue and for
// values that are not a single flag.
std::string_view ComplianceMessage(ComplianceStatus flag) noexcept;
// IsComplianceFlag: NoIssue or exactly one of the flags above.
bool IsComplianceFlag(ComplianceStatus value) noexcept;

}  // namespace Enums

}  // namespace RivUroraz::Tnef
