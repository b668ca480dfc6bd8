// File: charset_detection/StatusText.h
//
// Number texts of the detector's diagnostic output, written the same whatever the locale (the
// platform's invariant number formatting).
#pragma once

#include <string>

namespace CharsetDetection::Core {

// ShortestText gives the shortest text that reads back as the same float ("0.5", "0.99", "1";
// "1E-05" from an exponent of -5 down).
std::string ShortestText(float value);

// StatusNumberText formats `value` with the number format "0.00############": seven significant
// digits, then at least two and at most sixteen decimals ("0.50", "0.6666667", "0.00").
std::string StatusNumberText(float value);

}  // namespace CharsetDetection::Core
