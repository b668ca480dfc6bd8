// File: charset_detection/StatusText.h
//
// Number texts of the detector's diagnostic output, written the same whatever the locale.
#pragma once

#include <string>

namespace CharsetDetection::Core {

// ShortestText gives the shortest decimal text that reads back as the same float ("0.5",
// "0.99", "1"; scientific where that is shorter, e.g. "1e-05").
std::string ShortestText(float value);

// StatusNumberText formats `value` like the custom number format "0.00############": the value
// rounded to seven significant digits, then at least two and at most sixteen decimals ("0.50",
// "0.9384999", "0.00").
std::string StatusNumberText(float value);

}  // namespace CharsetDetection::Core
