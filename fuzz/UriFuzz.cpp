// Uri::TryCreate on arbitrary text, for every kind: no crash, the text comes back unchanged, and a
// reference that parses resolves against an absolute base to a well-formed absolute URI, which
// resolves to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/Uri.h"

using Platform::Uri;
using Platform::UriKind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const Uri base("http://a/b/c/d;p?q", UriKind::Absolute);
  for (UriKind kind : {UriKind::Absolute, UriKind::Relative, UriKind::RelativeOrAbsolute}) {
    std::optional<Uri> uri = Uri::TryCreate(text, kind);
    if (!uri) continue;
    if (uri->ToString() != text || !(*uri == *uri)) std::abort();
    if (kind == UriKind::Absolute && !uri->IsAbsoluteUri()) std::abort();
    if (kind == UriKind::Relative && uri->IsAbsoluteUri()) std::abort();
    if (uri->IsAbsoluteUri()) {
      (void)uri->Scheme();
      (void)uri->Host();
      (void)uri->AbsolutePath();
      (void)uri->Query();
      (void)uri->Fragment();
    }
    std::optional<Uri> resolved = Uri::TryCreate(base, *uri);
    if (!resolved || !resolved->IsAbsoluteUri()) std::abort();
    std::optional<Uri> again = Uri::TryCreate(base, *resolved);
    if (!again || again->ToString() != resolved->ToString()) std::abort();
  }
  return 0;
}
