/*
 * Turns a single compliance flag into its message text, and checks whether a value is NoIssue or
 * exactly one flag. Combined values get no text.
 */
#include "msg_reader/tnef/ComplianceStatus.h"

namespace RivUroraz::Tnef::Enums {

std::string_view ComplianceMessage(ComplianceStatus flag) noexcept {
  switch (flag) {
    case ComplianceStatus::AttributeCountExceeded: return "Too many attributes.";
    case ComplianceStatus::BadAttribute: return "Invalid attribute.";
    case ComplianceStatus::BadAttributeChecksum: return "Invalid attribute checksum.";
    case ComplianceStatus::BadAttributeLength: return "Invalid attribute length.";
    case ComplianceStatus::BadAttributeLevel: return "Invalid attribute level.";
    case ComplianceStatus::BadAttributeValue: return "Invalid attribute value.";
    case ComplianceStatus::BadDate: return "Invalid date.";
    case ComplianceStatus::BadMessageClass: return "Invalid message class.";
    case ComplianceStatus::BadMessageCodepage: return "Invalid message codepage.";
    case ComplianceStatus::BadPropertyLength: return "Invalid property length.";
    case ComplianceStatus::BadRowCount: return "Invalid row count.";
    case ComplianceStatus::BadSignature: return "Invalid TNEF signature.";
    case ComplianceStatus::BadVersion: return "Invalid TNEF version.";
    case ComplianceStatus::NestedTooDeep: return "Nesting too deep.";
    case ComplianceStatus::TruncatedStream: return "Truncated TNEF stream.";
    case ComplianceStatus::UnsupportedType: return "Unsupported property type.";
    // NoIssue and every combination of flags land here and give an empty view; for example
    // BadAttribute | BadAttributeChecksum = 6.
    default: return {};
  }
}

bool IsComplianceFlag(ComplianceStatus value) noexcept {
  const auto bits = static_cast<uint32_t>(value);
  // bits & (bits - 1) clears the lowest set bit, so the result is zero only for a power of two: 4
  // & 3 = 0 passes, 6 & 5 = 4 fails. 32768 is the highest flag, and the unsigned cast turns
  // negative values into large numbers that this bound rejects.
  return bits == 0 || (bits <= 32768 && (bits & (bits - 1)) == 0);
}

}  // namespace RivUroraz::Tnef::Enums
