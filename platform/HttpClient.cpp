#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>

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

void EnsureLibrary() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) throw HttpRequestException(Format(Wordings::HttpLibraryFailed, curl_easy_strerror(result)));
}

struct EasyCleanup {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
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
void SetOption(CURL* handle, CURLoption option, Value value) {
  CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) throw HttpRequestException(curl_easy_strerror(code));
}

[[noreturn]] void ThrowTimedOut(std::chrono::milliseconds timeout) {
  throw HttpRequestException(Format(Wordings::HttpTimedOut, static_cast<int64_t>(timeout.count())));
}

}  // namespace

Bytes GetBytes(std::string_view url, std::chrono::milliseconds timeout, std::size_t maxBytes) {
  using Clock = std::chrono::steady_clock;
  if (timeout.count() <= 0) throw ArgumentOutOfRangeException("timeout");
  EnsureLibrary();
  const Clock::time_point deadline = Clock::now() + timeout;

  std::unique_ptr<CURL, EasyCleanup> owner(curl_easy_init());
  if (!owner) throw HttpRequestException(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* handle = owner.get();
  char errorText[CURL_ERROR_SIZE] = {};
  Body body;
  body.maxBytes = maxBytes;
  SetOption(handle, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A name lookup runs on a thread of libcurl's that the system resolver may hold for its own
  // time-outs (seconds per attempt when no DNS answer comes). Without this option the clean-up
  // below joins that thread, so a request would last until the resolver gives up, whatever the
  // time-out; with it the thread is left to end on its own. A library older than the header
  // refuses the option, and then the join stays.
  (void)curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif
  SetOption(handle, CURLOPT_HTTPGET, 1L);
  SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so that each target's scheme can be judged.
  SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  SetOption(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  SetOption(handle, CURLOPT_ERRORBUFFER, errorText);
  SetOption(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  SetOption(handle, CURLOPT_WRITEDATA, &body);

  std::string current(url);
  for (int redirects = 0;; ++redirects) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) ThrowTimedOut(timeout);
    SetOption(handle, CURLOPT_URL, current.c_str());
    SetOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    errorText[0] = '\0';
    body.bytes.clear();
    const CURLcode code = curl_easy_perform(handle);
    if (body.failure) std::rethrow_exception(body.failure);
    if (body.tooLarge) throw HttpRequestException(Format(Wordings::HttpBodyTooLarge, static_cast<uint64_t>(maxBytes)));
    if (code == CURLE_OPERATION_TIMEDOUT) ThrowTimedOut(timeout);
    if (code != CURLE_OK) {
      throw HttpRequestException(ToValidUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
    }

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    if (IsFollowedRedirect(status) && curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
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
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
}

}  // namespace Platform::HttpClient
