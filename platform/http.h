#pragma once
// Stands in for WinHTTP: one HTTP or HTTPS GET through libcurl, with the
// answer's status and announced length handed over before any body byte,
// the body in bounded pieces, and failures as the Windows client's error
// numbers where it has one.
// Leaves out: proxies (none is used), HTTP/2, request bodies and every verb
// but GET.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The error numbers the updater's texts are keyed by.
inline constexpr int kHttpTimedOut = 12002;
inline constexpr int kHttpNameNotResolved = 12007;
inline constexpr int kHttpCancelled = 12017;
inline constexpr int kHttpCannotConnect = 12029;
inline constexpr int kHttpConnectionLost = 12030;
inline constexpr int kHttpRedirectFailed = 12156;
inline constexpr int kHttpSecureFailure = 12175;

struct HttpTimeouts {
  long resolveMs = 10000;
  long connectMs = 10000;
  long sendMs = 15000;
  long receiveMs = 30000;  // the longest wait for the next byte
};

struct HttpGetRequest {
  std::string url;
  std::string userAgent;
  std::vector<std::string> headers;  // "Name: value"
  long maxRedirects = 10;            // never from https to http
  HttpTimeouts timeouts;
  std::string extraTrustFile;        // PEM certificates trusted besides the system's
  std::size_t maxPiece = 262144;     // the largest piece handed to onBody
};

struct HttpGetHandlers {
  // The final answer's status and Content-Length (0: none announced),
  // before any body byte; false stops the transfer.
  std::function<bool(int status, std::uint64_t length)> onResponse;
  // One piece of the body; false stops the transfer.
  std::function<bool(const unsigned char* data, std::size_t size)> onBody;
  // Polled before each piece and while waiting; true stops the transfer.
  std::function<bool()> cancelled;
};

struct HttpGetOutcome {
  bool ok = false;
  bool stoppedByHandler = false;  // onResponse or onBody said stop
  bool cancelled = false;
  bool cutShort = false;          // the body ended before its announced length
  bool duringBody = false;        // the failure came after the answer's headers
  int errorCode = 0;              // one of the numbers above, else the client's own
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
};

// The parts of an http or https URL; false when it doesn't split.
struct UrlParts {
  bool https = false;
  std::string host, path, query;
};
bool splitHttpUrl(const std::string& url, UrlParts& parts);

// One GET. Exceptions thrown by a handler end the transfer and are thrown
// again from here once everything is closed.
HttpGetOutcome httpGet(const HttpGetRequest& request, const HttpGetHandlers& handlers);

}  // namespace platform
