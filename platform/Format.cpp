/*
 * Implements composite formatting. AppendFormatArgs scans a format string for literal text,
 * doubled braces and holes of the form {index[,alignment][:format]}. Each argument is rendered by
 * AppendFormatArg, which dispatches on the argument's kind to the number, date and time, guid,
 * exception or formattable writers. A custom formatter from the provider, when present and
 * returning a value, takes precedence over the built-in rendering. On any exception the output
 * string is cut back to its size at entry, so a failed call appends nothing.
 */
#include "platform/Format.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <typeinfo>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"
#include "platform/internal/DateTimeFormat.h"

namespace Platform {

namespace {

// Index and alignment limits: larger values are format errors, so no digit run overflows and no
// padding is sized by them.
constexpr int kIndexLimit = 1'000'000;
constexpr int kWidthLimit = 1'000'000;

[[noreturn]] void ThrowInvalidFormat() { throw FormatException(Wordings::FormatInvalidString); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// __cxa_demangle returns a malloc'd buffer, which the unique_ptr frees with std::free. When status
// is nonzero, the raw mangled name is used instead.
std::string DemangledName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

// Exceptions from this library render through their own ToString. Any other exception renders as
// its demangled dynamic type, a colon and what(); for example, std::runtime_error("x") gives
// "std::runtime_error: x".
void AppendException(std::string& out, const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Exception*>(&error)) {
    out += ours->ToString();
  } else {
    out += DemangledName(typeid(error));
    out += ": ";
    out += error.what();
  }
}

// Guid in the D, N, B, P or X form (lower-case), written in place.
void AppendGuid(std::string& out, const Guid& guid, std::string_view format) {
  // An empty format means D. A format longer than one character becomes '?', which fails the check
  // below. Lower-case letters are raised, so "n" works like "N".
  char form = format.empty() ? 'D' : format[0];
  if (format.size() > 1) form = '?';
  if (form >= 'a' && form <= 'z') form = static_cast<char>(form - 'a' + 'A');
  if (form != 'D' && form != 'N' && form != 'B' && form != 'P' && form != 'X') {
    throw FormatException(Wordings::GuidBadFormatSpecifier);
  }
  // The first three groups are written from the bytes in reverse order within each group (3..0,
  // 5-4, 7-6). The last eight bytes are written in order.
  const std::array<uint8_t, 16> b = guid.ToByteArray();
  const char* hex = "0123456789abcdef";
  auto put = [&](uint8_t byte) {
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  };
  // The X form writes three hex fields and then the eight remaining bytes as a nested brace list,
  // with no dashes.
  if (form == 'X') {
    out += "{0x";
    for (int i : {3, 2, 1, 0}) put(b[static_cast<size_t>(i)]);
    out += ",0x";
    put(b[5]);
    put(b[4]);
    out += ",0x";
    put(b[7]);
    put(b[6]);
    out += ",{";
    for (size_t i = 8; i < 16; ++i) {
      out += i == 8 ? "0x" : ",0x";
      put(b[i]);
    }
    out += "}}";
    return;
  }
  // D writes 8-4-4-4-12 digits with dashes. N writes the same digits with no dashes. B adds braces
  // and P adds parentheses around the dashed form.
  const bool dashes = form != 'N';
  if (form == 'B') out += '{';
  if (form == 'P') out += '(';
  for (int i : {3, 2, 1, 0}) put(b[static_cast<size_t>(i)]);
  if (dashes) out += '-';
  put(b[5]);
  put(b[4]);
  if (dashes) out += '-';
  put(b[7]);
  put(b[6]);
  if (dashes) out += '-';
  put(b[8]);
  put(b[9]);
  if (dashes) out += '-';
  for (size_t i = 10; i < 16; ++i) put(b[i]);
  if (form == 'B') out += '}';
  if (form == 'P') out += ')';
}

// Reads the next character of a hole; running off the end is an unclosed hole.
char Next(std::string_view format, size_t& pos) {
  if (pos >= format.size()) ThrowInvalidFormat();
  return format[pos++];
}

}  // namespace

void AppendFormatArg(std::string& out, const CultureInfo& culture, const FormatArg& arg, std::string_view format) {
  using Kind = FormatArg::Kind;
  switch (arg.GetKind()) {
    // An absent argument writes nothing, so its alignment still pads from an empty string.
    case Kind::Absent:
      break;
    case Kind::Bool:
      out += arg.BoolValue() ? "True" : "False";
      break;
    case Kind::Signed: {
      const int64_t value = arg.SignedValue();
      const bool negative = value < 0;
      // Negation is done in unsigned arithmetic, so INT64_MIN gives a magnitude of
      // 9223372036854775808 without signed overflow.
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      NumberFormatting::AppendInteger(out, magnitude, negative, arg.Bytes(), format, culture.NumberFormat());
      break;
    }
    case Kind::Unsigned:
      NumberFormatting::AppendInteger(out, arg.UnsignedValue(), false, arg.Bytes(), format, culture.NumberFormat());
      break;
    case Kind::Single:
      NumberFormatting::AppendSingle(out, arg.SingleValue(), format, culture.NumberFormat());
      break;
    case Kind::Double:
      NumberFormatting::AppendDouble(out, arg.DoubleValue(), format, culture.NumberFormat());
      break;
    case Kind::Text:
      out += arg.TextValue();
      break;
    case Kind::Character:
      AppendUtf8(out, arg.CharacterValue());
      break;
    case Kind::DateTime:
      Internal::AppendDateTime(out, arg.Object<DateTime>(), format, culture);
      break;
    case Kind::DateTimeOffset:
      Internal::AppendDateTimeOffset(out, arg.Object<DateTimeOffset>(), format, culture);
      break;
    case Kind::TimeSpan:
      Internal::AppendTimeSpan(out, arg.Object<TimeSpan>(), format, culture);
      break;
    case Kind::Guid:
      AppendGuid(out, arg.Object<Guid>(), format);
      break;
    case Kind::Exception:
      AppendException(out, arg.Object<std::exception>());
      break;
    case Kind::ExceptionPtr:
      out += ExceptionToString(arg.Object<std::exception_ptr>());
      break;
    case Kind::Formattable:
      out += arg.Object<IFormattable>().ToString(format, culture);
      break;
  }
}

void AppendFormatArgs(std::string& out, const CultureInfo& culture, std::string_view format,
                      std::span<const FormatArg> args) {
  AppendFormatArgs(out, FormatProvider(culture), format, args);
}

void AppendFormatArgs(std::string& out, const FormatProvider& provider, std::string_view format,
                      std::span<const FormatArg> args) {
  const CultureInfo& culture = provider.Culture();
  const ICustomFormatter* formatter = provider.CustomFormatter();
  // Restored in the catch block, so partial output never survives a format error.
  const size_t originalSize = out.size();
  try {
    size_t pos = 0;
    const size_t length = format.size();
    while (pos < length) {
      // The literal run up to the next brace.
      size_t brace = pos;
      while (brace < length && format[brace] != '{' && format[brace] != '}') ++brace;
      out.append(format.data() + pos, brace - pos);
      pos = brace;
      if (pos >= length) break;
      const char ch = format[pos++];
      // A '}' outside a hole must be doubled: "}}" writes one '}', and a lone '}' is an error.
      // Likewise, "{{" writes one '{'.
      if (ch == '}') {
        if (pos < length && format[pos] == '}') {
          out += '}';
          ++pos;
          continue;
        }
        ThrowInvalidFormat();
      }
      if (pos < length && format[pos] == '{') {
        out += '{';
        ++pos;
        continue;
      }

      // A hole: index.
      char c = Next(format, pos);
      // The index must begin right after the brace; a leading space or sign is an error.
      if (!IsDigit(c)) ThrowInvalidFormat();
      int index = 0;
      do {
        index = index * 10 + (c - '0');
        // The check runs at every digit, so "{1000000}" fails and the int never overflows.
        if (index >= kIndexLimit) ThrowInvalidFormat();
        c = Next(format, pos);
      } while (IsDigit(c));
      while (c == ' ') c = Next(format, pos);

      // Alignment.
      bool leftJustify = false;
      int width = 0;
      // Spaces may follow the comma, then an optional '-', then at least one digit. For example,
      // "{0,-5}" left-justifies in a width of 5.
      if (c == ',') {
        do {
          c = Next(format, pos);
        } while (c == ' ');
        if (c == '-') {
          leftJustify = true;
          c = Next(format, pos);
        }
        if (!IsDigit(c)) ThrowInvalidFormat();
        do {
          width = width * 10 + (c - '0');
          if (width >= kWidthLimit) ThrowInvalidFormat();
          c = Next(format, pos);
        } while (IsDigit(c));
        while (c == ' ') c = Next(format, pos);
      }

      // Format: everything up to the closing brace.
      std::string_view itemFormat;
      // The item format is the raw text up to the first '}'. A '{' inside it is an error, and a
      // '}' cannot be escaped there. The slice excludes the closing brace.
      if (c == ':') {
        const size_t start = pos;
        while (true) {
          c = Next(format, pos);
          if (c == '}') break;
          if (c == '{') ThrowInvalidFormat();
        }
        itemFormat = format.substr(start, pos - 1 - start);
      } else if (c != '}') {
        ThrowInvalidFormat();
      }

      // The range check comes after the whole hole is parsed, so a syntax error is reported before
      // an index that is out of range.
      if (static_cast<size_t>(index) >= args.size()) throw FormatException(Wordings::FormatIndexOutOfRange);
      const size_t start = out.size();
      const FormatArg& arg = args[static_cast<size_t>(index)];
      std::optional<std::string> custom;
      // The custom formatter declines by returning an empty optional, which falls back to the
      // built-in rendering.
      if (formatter != nullptr) custom = formatter->Format(itemFormat, arg, provider);
      if (custom) {
        out += *custom;
      } else {
        AppendFormatArg(out, culture, arg, itemFormat);
      }
      if (width > 0) {
        // Width counts UTF-16 units of the text written for this hole, not bytes: "é" is two bytes
        // but counts as one. For example, "{0,5}" with "ab" inserts three spaces before it.
        const size_t units = Utf16Length(std::string_view(out).substr(start));
        if (units < static_cast<size_t>(width)) {
          const size_t padding = static_cast<size_t>(width) - units;
          if (leftJustify) {
            out.append(padding, ' ');
          } else {
            out.insert(start, padding, ' ');
          }
        }
      }
    }
  } catch (...) {
    out.resize(originalSize);
    throw;
  }
}

}  // namespace Platform
