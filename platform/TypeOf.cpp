/*
 * Holds the out-of-line helpers of TypeOf.h: DottedName cuts the type out of a compiler function
 * signature for NameOf, and ThrowInvalidCast raises the exception that the Unbox functions use
 * when a value is of another kind.
 */
#include "platform/TypeOf.h"

#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Platform::TypeOfInternal {

std::string DottedName(std::string_view prettyFunction) {
  // "... [with T = Ns::Outer::Inner; std::string_view = ...]" or "... [with T = Ns::Inner]".
  constexpr std::string_view kMarker = "T = ";
  std::size_t start = prettyFunction.find(kMarker);
  if (start == std::string_view::npos) return std::string(prettyFunction);
  start += kMarker.size();
  int depth = 0;
  std::size_t end = start;
  // The scan stops at the first ';' or unmatched closing bracket at depth zero, so "[with T =
  // Ns::Inner]" ends at ']' while "T = std::vector<int, A>; ..." keeps the whole "std::vector<int,
  // A>".
  for (; end < prettyFunction.size(); ++end) {
    const char c = prettyFunction[end];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ';' && depth == 0) break;
  }
  std::string name;
  std::string_view text = prettyFunction.substr(start, end - start);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "::") {
      name += '.';
      ++i;
    } else {
      name += text[i];
    }
  }
  return name;
}

void ThrowInvalidCast(const Value& value, const TypeInfo& target) {
  // Null gets its own message because it has no type to name.
  if (value.IsNull()) throw InvalidCastException(Wordings::InvalidCastNullToValueType);
  const TypeInfo* source = value.GetType();
  throw InvalidCastException(Format(CultureInfo::InvariantCulture(), Wordings::InvalidCastFromTo,
                                    source ? source->FullName() : std::string(), target.FullName()));
}

}  // namespace Platform::TypeOfInternal
