// File: mime/utils/ArgumentValidator.h
//
// The argument checks shared by the public (buffer, start index, length) forms of the MIME model.
#pragma once

#include <cstdint>
#include <span>

namespace Missive {
class ParserOptions;
}  // namespace Missive

namespace Missive::Utils::ArgumentValidator {

// ArgumentOutOfRangeException ("startIndex") when startIndex is negative or past the end, then
// ("length") when length is negative or runs past the end.
void Validate(std::span<const uint8_t> buffer, int32_t startIndex, int32_t length);

// Slice: buffer[startIndex, startIndex + length), after the checks of Validate.
std::span<const uint8_t> Slice(std::span<const uint8_t> buffer, int32_t startIndex, int32_t length);

// True when options is not null and the range lies within buffer.
bool TryValidate(const ParserOptions* options, std::span<const uint8_t> buffer, int32_t startIndex,
                 int32_t length) noexcept;

}  // namespace Missive::Utils::ArgumentValidator
