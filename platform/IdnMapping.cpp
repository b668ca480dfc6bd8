#include "platform/IdnMapping.h"

#include <unicode/uidna.h>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// One ICU mapping for the process: it is immutable and may be used from any thread. Never destroyed,
// so names may still be converted while the process exits.
const UIDNA* Mapping() {
  static const UIDNA* mapping = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* created = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
        &status);
    if (U_FAILURE(status)) {
      // Missing ICU data fails the one-time set-up like any other type initializer.
      throw TypeInitializationException(
          "Platform.IdnMapping",
          std::make_exception_ptr(
              InvalidOperationException(std::string("IDN mapping unavailable: ") + u_errorName(status))));
    }
    return created;
  }();
  return mapping;
}

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

std::string Run(Convert convert, std::string_view name, const char* paramName) {
  if (name.size() > static_cast<size_t>(INT32_MAX / 4)) throw ArgumentException(Wordings::IdnIllegalName, paramName);
  const int32_t length = static_cast<int32_t>(name.size());
  std::string out(name.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed =
        convert(Mapping(), name.data(), length, out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<size_t>(needed));
      continue;
    }
    if (U_FAILURE(status) || info.errors != 0) throw ArgumentException(Wordings::IdnIllegalName, paramName);
    out.resize(static_cast<size_t>(needed));
    return out;
  }
  throw ArgumentException(Wordings::IdnIllegalName, paramName);
}

}  // namespace

std::string IdnMapping::GetAscii(std::string_view unicode) const {
  return Run(uidna_nameToASCII_UTF8, unicode, "unicode");
}

std::string IdnMapping::GetUnicode(std::string_view ascii) const {
  return Run(uidna_nameToUnicodeUTF8, ascii, "ascii");
}

}  // namespace Platform
