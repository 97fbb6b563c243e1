#pragma once
// The updater's one network client: a GET whose body is streamed to a sink
// (the archive) or collected up to a limit (release.json). Failures leave a
// one-line English text; URLs in texts are shown without their query or
// credentials.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http.h"

namespace update {

using HttpSink = std::function<bool(const unsigned char* data, std::uint64_t size)>;
using HttpProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What every GET of the updater uses; tests trust their own certificate and
// shorten the waits here.
struct HttpConfig {
  platform::HttpTimeouts timeouts;
  std::string extraTrustFile;
};
HttpConfig& httpConfig();

// True when the whole body reached the sink. The status must be 200 before
// any byte reaches it. `error` is set only on failure.
bool httpGet(const std::string& url, const HttpSink& sink, std::string& error,
             const HttpProgress& progress, const std::atomic<bool>* cancel);

// The body into `body`, failing with "GET <url>: answer too big" past maxBytes.
bool httpGetString(const std::string& url, std::string& body, std::string& error,
                   std::uint64_t maxBytes, const std::atomic<bool>* cancel = nullptr);

// The text for a failed step by the client's error number.
std::string httpErrorText(const std::string& step, int lastError);

// The URL as error texts show it: without "user:password@", "?query" or
// "#fragment".
std::string urlForText(const std::string& url);

// True for an https URL, and for an http URL whose host is this machine
// (127.x.x.x, ::1 or localhost): the updater fetches nothing else.
bool isTrustedUpdateUrl(const std::string& url);

}  // namespace update
