// File: platform/encoding/CodePageTable.h
//
// The fixed facts of every code page the platform knows: web name, how it is converted (ICU
// converter, glibc iconv name, generated Mac table, or not provided) and the names that resolve to
// it. Names compare without regard to ASCII case. Internal to platform/; the folder README shows
// the same table.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace Platform::EncodingInternal {

enum class BackendKind {
  Utf8,
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
  Ascii,
  Latin1,
  Icu,     // converterName (decoding), encoderName (encoding; null: the same)
  Iconv,   // converterName: the glibc iconv name
  Mac,     // the generated table of this code page
  NotProvided,
};

struct CodePageInfo {
  int codePage;
  const char* webName;
  BackendKind kind;
  const char* converterName;
  const char* encoderName;
  // Always present, registered provider or not.
  bool builtIn;
};

struct CodePageName {
  const char* name;
  int codePage;
};

// Every code page the platform has a row for, provided or not, by code page.
std::span<const CodePageInfo> AllCodePages();
// The row of codePage; null when there is none.
const CodePageInfo* FindCodePage(int codePage);
// Every name that resolves, with its code page.
std::span<const CodePageName> AllCodePageNames();
// The code page a name resolves to (ASCII case ignored); empty for unknown names.
std::optional<int> CodePageOfName(std::string_view name);

}  // namespace Platform::EncodingInternal
