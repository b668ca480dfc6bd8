#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Platform::HttpClient {

namespace {

// The standard reason phrases (RFC 9110 and the registered extensions).
const char* ReasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-Uri Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "Http Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

bool IsFollowedRedirect(long status) {
  return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl, loaded on the first request rather than with the program: with the thirty-odd
// libraries it brings (TLS, Kerberos, LDAP, ...) it costs every start tens of milliseconds and
// several MiB, also the starts that send no request. The functions used, by name.
struct Curl {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  curl_version_info_data* (*version_info)(CURLversion version);
};

// The soname of the libcurl ABI the headers describe.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loads and sets up libcurl once for the process (never unloaded); raises HttpRequestException
// when it cannot.
const Curl& Library() {
  static Curl curl{};
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    auto find = [&](auto& function, const char* name) {
      void* address = library != nullptr ? ::dlsym(library, name) : nullptr;
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
      if (address == nullptr && failure.empty()) {
        const char* error = ::dlerror();
        failure = error != nullptr ? error : name;
      }
    };
    if (library == nullptr) {
      const char* error = ::dlerror();
      failure = error != nullptr ? error : kCurlLibrary;
      return;
    }
    find(curl.global_init, "curl_global_init");
    find(curl.easy_init, "curl_easy_init");
    find(curl.easy_cleanup, "curl_easy_cleanup");
    find(curl.easy_setopt, "curl_easy_setopt");
    find(curl.easy_perform, "curl_easy_perform");
    find(curl.easy_getinfo, "curl_easy_getinfo");
    find(curl.easy_strerror, "curl_easy_strerror");
    find(curl.version_info, "curl_version_info");
    if (!failure.empty()) return;
    const CURLcode result = curl.global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) failure = curl.easy_strerror(result);
  });
  if (!failure.empty()) throw HttpRequestException(Format(Wordings::HttpLibraryFailed, ToValidUtf8(failure)));
  return curl;
}

struct EasyCleanup {
  void operator()(CURL* handle) const noexcept { Library().easy_cleanup(handle); }
};

// What the write callback gathers for one response.
struct Body {
  Bytes bytes;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  std::exception_ptr failure;  // raised inside the callback (out of memory); never crosses libcurl
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto* body = static_cast<Body*>(user);
  const size_t length = size * count;
  if (length > body->maxBytes - body->bytes.size()) {
    body->tooLarge = true;
    return 0;  // any count other than `length` stops the transfer
  }
  try {
    body->bytes.insert(body->bytes.end(), data, data + length);
  } catch (...) {
    body->failure = std::current_exception();
    return 0;
  }
  return length;
}

template <typename Value>
void SetOption(const Curl& curl, CURL* handle, CURLoption option, Value value) {
  CURLcode code = curl.easy_setopt(handle, option, value);
  if (code != CURLE_OK) throw HttpRequestException(curl.easy_strerror(code));
}

// The host of an http or https address as written ("" when the address is not one): what lies
// between "//" and the path, without user information and port.
std::string_view HostOf(std::string_view url) {
  size_t start;
  if (StartsWithIgnoreCase(url, "http://")) {
    start = 7;
  } else if (StartsWithIgnoreCase(url, "https://")) {
    start = 8;
  } else {
    return {};
  }
  std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);  // an IPv6 address
  return authority.substr(0, authority.find(':'));
}

// Whether libcurl would hand the request to a proxy named by the environment (which then resolves
// the name), or might: any proxy variable that is set counts.
bool ProxyMayApply() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

// A name under the reserved top-level domain "invalid" never resolves (RFC 6761: resolvers answer
// such names negatively at once): such a request fails here with libcurl's own text, without
// loading libcurl or asking a DNS server, unless a proxy may take the request.
void RefuseReservedInvalidName(std::string_view url) {
  std::string_view host = HostOf(url);
  if (host.ends_with('.')) host.remove_suffix(1);
  const bool reserved = EqualsOrdinalIgnoreCase(host, "invalid") || EndsWithIgnoreCase(host, ".invalid");
  if (reserved && !ProxyMayApply()) {
    // libcurl's own text for a name that does not resolve.
    throw HttpRequestException("Could not resolve host: " + ToValidUtf8(HostOf(url)));
  }
}

[[noreturn]] void ThrowTimedOut(std::chrono::milliseconds timeout) {
  throw HttpRequestException(Format(Wordings::HttpTimedOut, static_cast<int64_t>(timeout.count())));
}

}  // namespace

Bytes GetBytes(std::string_view url, std::chrono::milliseconds timeout, std::size_t maxBytes) {
  using Clock = std::chrono::steady_clock;
  if (timeout.count() <= 0) throw ArgumentOutOfRangeException("timeout");
  const Clock::time_point deadline = Clock::now() + timeout;
  RefuseReservedInvalidName(url);
  const Curl& curl = Library();

  std::unique_ptr<CURL, EasyCleanup> owner(curl.easy_init());
  if (!owner) throw HttpRequestException(curl.easy_strerror(CURLE_FAILED_INIT));
  CURL* handle = owner.get();
  char errorText[CURL_ERROR_SIZE] = {};
  Body body;
  body.maxBytes = maxBytes;
  SetOption(curl, handle, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A name lookup runs on a thread of libcurl's that the system resolver may hold for its own
  // time-outs (seconds per attempt when no DNS answer comes). Without this option the clean-up
  // below joins that thread, so a request would last until the resolver gives up, whatever the
  // time-out; with it the thread is left to end on its own. A library older than the header
  // refuses the option, and then the join stays.
  (void)curl.easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif
  SetOption(curl, handle, CURLOPT_HTTPGET, 1L);
  SetOption(curl, handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so that each target's scheme can be judged.
  SetOption(curl, handle, CURLOPT_FOLLOWLOCATION, 0L);
  SetOption(curl, handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  SetOption(curl, handle, CURLOPT_ERRORBUFFER, errorText);
  SetOption(curl, handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  SetOption(curl, handle, CURLOPT_WRITEDATA, &body);

  std::string current(url);
  for (int redirects = 0;; ++redirects) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) ThrowTimedOut(timeout);
    SetOption(curl, handle, CURLOPT_URL, current.c_str());
    SetOption(curl, handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    errorText[0] = '\0';
    body.bytes.clear();
    const CURLcode code = curl.easy_perform(handle);
    if (body.failure) std::rethrow_exception(body.failure);
    if (body.tooLarge) throw HttpRequestException(Format(Wordings::HttpBodyTooLarge, static_cast<uint64_t>(maxBytes)));
    if (code == CURLE_OPERATION_TIMEDOUT) ThrowTimedOut(timeout);
    if (code != CURLE_OK) {
      throw HttpRequestException(ToValidUtf8(errorText[0] != '\0' ? errorText : curl.easy_strerror(code)));
    }

    long status = 0;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    if (IsFollowedRedirect(status) && curl.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
      if (redirects == MaxRedirects) throw HttpRequestException(Format(Wordings::HttpTooManyRedirects, MaxRedirects));
      const std::string_view target(location);
      const bool toHttps = StartsWithIgnoreCase(target, "https://");
      const bool toHttp = StartsWithIgnoreCase(target, "http://");
      if (!toHttps && !(toHttp && !StartsWithIgnoreCase(current, "https://"))) {
        throw HttpRequestException(Format(Wordings::HttpRedirectRefused, ToValidUtf8(target)));
      }
      current.assign(target);
      continue;
    }
    if (status < 200 || status > 299) {
      const char* reason = ReasonPhrase(status);
      throw HttpRequestException(reason ? Format(Wordings::HttpStatusNotSuccess, static_cast<int64_t>(status), reason)
                                        : Format(Wordings::HttpStatusNotSuccessNoReason, static_cast<int64_t>(status)));
    }
    return std::move(body.bytes);
  }
}

bool ResolvesNamesAsynchronously() {
  const curl_version_info_data* info = Library().version_info(CURLVERSION_NOW);
  return info != nullptr && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
}

}  // namespace Platform::HttpClient
