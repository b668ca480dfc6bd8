// File: platform/HttpClient.h
//
// One HTTP GET over libcurl, for small documents such as a published version text.
//
// Example:
//   Platform::Bytes text = Platform::HttpClient::GetBytes("http://example.org/x.latest",
//                                                        std::chrono::milliseconds(850), 64 * 1024);
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/Bytes.h"

namespace Platform::HttpClient {

// The most redirects one request follows.
inline constexpr int MaxRedirects = 50;

// GetBytes: sends one GET for url and returns the response body, bytes unchanged. The time-out
// covers the whole request: name resolution, connection, every redirect and the body; a name
// lookup still running when it passes is left behind on libcurl's resolver thread, so the call
// returns at its time-out even when no DNS answer ever comes. Redirects
// (300, 301, 302, 303, 307, 308 with a Location) are followed up to MaxRedirects, to http and https
// addresses only and never from an https address to an http one. Proxies come from the
// environment as libcurl reads them (http_proxy, https_proxy, no_proxy); no cookies, no .netrc.
// Without a proxy variable, a host under the reserved domain "invalid" fails at once ("Could not
// resolve host: " + host) without a DNS query.
// Raises ArgumentOutOfRangeException ("timeout") for a time-out that is not positive, and
// HttpRequestException for every failure, its message naming the cause: libcurl's text, a status
// outside 200-299 ("Response status code does not indicate success: 404 (Not Found)."), the
// time-out with its limit, a refused or excess redirect, or a body longer than maxBytes (the
// transfer stops as soon as the body would pass it). Safe from any thread.
Bytes GetBytes(std::string_view url, std::chrono::milliseconds timeout, std::size_t maxBytes);

// ResolvesNamesAsynchronously: whether libcurl resolves host names on a thread of its own, so that
// the time-out also ends a request whose name resolution hangs. Loads libcurl, which GetBytes does
// on the first request (HttpRequestException when it cannot be loaded).
bool ResolvesNamesAsynchronously();

}  // namespace Platform::HttpClient
