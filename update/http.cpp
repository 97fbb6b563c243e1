/*
 * Runs the updater's GET requests on the platform's HTTP client and turns each way of failing into
 * one line of text. httpGet checks the address, copies the shared httpConfig settings into the
 * request and passes body blocks to the caller's sink, which can stop the transfer by returning
 * false. httpGetString is the same call with a sink that fills a string up to a limit.
 * isTrustedUpdateUrl is a separate test that httpGet doesn't make, so callers that need it must
 * ask first.
 */
#include "update/http.h"

#include <arpa/inet.h>

#include <mutex>

namespace update {

// One object for the whole process, built on first use. httpGet reads it at each call without a
// lock, so change it while no request is starting.
HttpConfig& httpConfig() {
  static HttpConfig config;
  return config;
}

std::string urlForText(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  // A user name and password before the host stay out of the texts too.
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = shown.find('/', start);
    // The search ends at the first slash, so an '@' in the path stays. The last '@' counts: in
    // "a:b@c@host" it is at 5, and erasing 6 characters leaves "host".
    const std::size_t at = shown.substr(start, end == std::string::npos ? std::string::npos : end - start).rfind('@');
    if (at != std::string::npos) shown.erase(start, at + 1);
  }
  return shown;
}

std::string httpErrorText(const std::string& step, int lastError) {
  switch (lastError) {
    case platform::kHttpTimedOut: return step + ": timed out";
    case platform::kHttpNameNotResolved: return step + ": server not found";
    // The one text without the step, the same word httpGet gives for a cancel it learns of through
    // the outcome.
    case platform::kHttpCancelled: return "cancelled";
    case platform::kHttpCannotConnect: return step + ": can't connect";
    case platform::kHttpConnectionLost: return step + ": connection lost";
    case platform::kHttpSecureFailure: return step + ": secure connection failed";
    default: return step + " failed (error " + std::to_string(lastError) + ")";
  }
}

bool isTrustedUpdateUrl(const std::string& url) {
  platform::UrlParts parts;
  if (!platform::splitHttpUrl(url, parts)) return false;
  if (parts.https) return true;
  const std::string& h = parts.host;
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  in_addr v4{};
  // inet_pton takes only a complete dotted address, so a host name that merely begins with "127."
  // doesn't match. The top byte decides: 0x7F000001 >> 24 is 127.
  return inet_pton(AF_INET, h.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool httpGet(const std::string& url, const HttpSink& sink, std::string& error,
             const HttpProgress& progress, const std::atomic<bool>* cancel) {
  // Thrown before any request, so a missing sink shows up at once instead of in the middle of a
  // transfer.
  if (!sink) throw std::bad_function_call();
  const std::string shown = urlForText(url);
  platform::UrlParts parts;
  // The limits of the Windows client's fixed buffers, kept so an address
  // works the same everywhere.
  if (!platform::splitHttpUrl(url, parts) || parts.host.size() > 255 || parts.path.size() > 2047 ||
      parts.query.size() + 1 > 2047) {
    error = "bad address: " + shown;
    return false;
  }
  platform::HttpGetRequest request;
  request.url = url;
  request.userAgent = "Orvane/0.9.0";
  request.headers = {"Cache-Control: no-cache"};
  request.timeouts = httpConfig().timeouts;
  request.extraTrustFile = httpConfig().extraTrustFile;

  int badStatus = 0;
  bool sinkStopped = false;
  std::uint64_t received = 0, expected = 0;
  platform::HttpGetHandlers handlers;
  handlers.onResponse = [&](int status, std::uint64_t length) {
    if (status != 200) {
      badStatus = status;
      return false;
    }
    expected = length;
    if (progress) progress(0, expected);
    return true;
  };
  handlers.onBody = [&](const unsigned char* data, std::size_t size) {
    // A block is counted and reported only after the sink has taken it, so progress never runs
    // ahead of what was accepted.
    if (!sink(data, size)) {
      sinkStopped = true;
      return false;
    }
    received += size;
    if (progress) progress(received, expected);
    return true;
  };
  // A null flag means the request can't be cancelled. The pointer is kept, not the value, so a
  // flag set during the transfer is seen.
  handlers.cancelled = [cancel] { return cancel && cancel->load(); };

  const platform::HttpGetOutcome o = platform::httpGet(request, handlers);
  if (o.ok) return true;
  // The handlers' own reasons come before the client's: a refused status or a sink's stop also
  // ends the request from a handler, and the outcome alone couldn't name the cause.
  if (badStatus != 0) {
    error = "GET " + shown + ": HTTP " + std::to_string(badStatus);
  } else if (sinkStopped) {
    // The sink's own text stands if it left one. Pass `error` in empty, or an older text would be
    // taken for the sink's.
    if (error.empty()) error = "download stopped";
  } else if (o.cancelled) {
    error = "cancelled";
  } else if (o.cutShort) {
    error = "download cut short (" + std::to_string(o.received) + " of " + std::to_string(o.expected) + " bytes)";
  } else if (o.stoppedByHandler) {
    // Reached when the refused status was 0, since badStatus then still looks unset.
    error = "GET " + shown + ": HTTP 0";
  } else {
    error = httpErrorText(o.duringBody ? std::string("download") : "GET " + shown, o.errorCode);
  }
  return false;
}

bool httpGetString(const std::string& url, std::string& body, std::string& error,
                   std::uint64_t maxBytes, const std::atomic<bool>* cancel) {
  body.clear();
  const std::string shown = urlForText(url);
  auto sink = [&](const unsigned char* data, std::uint64_t size) {
    // Tested before appending, so the body never exceeds maxBytes; exactly maxBytes is accepted.
    // After a failure the string may hold the part that had arrived.
    if (body.size() + size > maxBytes) {
      error = "GET " + shown + ": answer too big";
      return false;
    }
    body.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    return true;
  };
  return httpGet(url, sink, error, HttpProgress(), cancel);
}

}  // namespace update
