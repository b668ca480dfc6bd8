// File: platform/JsonConfiguration.h
//
// Reads a JSON settings file into a flat map from key to text, the way the original platform's
// JSON configuration reader does:
//  - the root must be an object; nested objects flatten to "A:B", arrays to "A:0", "A:1", ...;
//    an empty object or array under a key gives that key with no value;
//  - strings give their text, numbers their literal text ("1.50", "1e3"; integers their decimal
//    text, so "-0" gives "0"), true and false give "True" and "False", null gives no value;
//  - keys compare without regard to case; a key that occurs twice (after flattening, ignoring case)
//    makes the file invalid; the map keeps the keys in the order of the file;
//  - "//" and "/* */" comments are skipped and a UTF-8 byte-order mark is accepted; invalid UTF-8
//    anywhere, a trailing comma, a number beyond the range of a double and nesting deeper than
//    MaxDepth objects and arrays make the file invalid.
// Nothing recurses over the input: the parser keeps its own stack.
//
// Example:
//   auto settings = Platform::JsonConfiguration::Load(mainDir, "appsettings.json");
//   if (const auto* silent = settings.Find("Silent"); silent && *silent == "1") ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/OrderedMap.h"
#include "platform/Text.h"

namespace Platform {

// Key to value (none for null and for empty objects and arrays), keys ignoring case, in file order.
using ConfigurationData =
    OrderedMap<std::string, std::optional<std::string>, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

namespace JsonConfiguration {

// The deepest nesting of objects and arrays accepted, the root object counting as 1.
inline constexpr int MaxDepth = 64;

// Load: reads fileName in folder (a rooted fileName is taken as it is). A missing file (or folder)
// raises FileNotFoundException "The configuration file '<fileName>' was not found and is not
// optional. The expected physical path was '<path>'." with FileName() the full path; a file that
// cannot be read raises the platform's I/O kinds (UnauthorizedAccessException, IOException); a
// file that breaks a rule above raises FormatException "Could not parse the JSON file '<path>'. "
// followed by the reason, with the position where the parser gives one.
ConfigurationData Load(std::string_view folder, std::string_view fileName);

// Parse: reads JSON text. A text that breaks a rule above raises FormatException "Could not parse
// the JSON text. " followed by the reason; nothing else is raised but std::bad_alloc.
ConfigurationData Parse(std::string_view text);

}  // namespace JsonConfiguration

}  // namespace Platform
