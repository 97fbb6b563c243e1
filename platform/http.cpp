// Stands in for WinHTTP's session, connection and request handles: one
// libcurl easy handle per GET, closed on every path.
// Leaves out: the system proxy settings (no proxy is used, and no
// environment variable is read) and connection reuse between calls.
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <strings.h>

namespace platform {
namespace {

// libcurl's global set-up must not run twice at once, so threads making their first calls together
// wait here for a single run.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state one transfer's callbacks share.
struct Transfer {
  // Both pointers borrow httpGet's arguments, which outlive the transfer because httpGet blocks
  // until it ends.
  const HttpGetRequest* request = nullptr;
  const HttpGetHandlers* handlers = nullptr;
  CURL* curl = nullptr;
  HttpGetOutcome outcome;
  bool responseSeen = false;
  // The two block fields describe the answer whose headers are arriving now; each new status line
  // resets them.
  std::uint64_t blockLength = 0;
  bool blockHasLocation = false;
  long redirectsSeen = 0;
  std::exception_ptr thrown;

  // Once true, outcome.cancelled stays true, even if the handler later answers false.
  bool cancelNow() {
    if (handlers->cancelled && handlers->cancelled()) outcome.cancelled = true;
    return outcome.cancelled;
  }
};

bool startsWithNoCase(const char* text, std::size_t size, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return size >= n && strncasecmp(text, prefix, n) == 0;
}

bool isFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl calls this once per header line, with the size in the third parameter, the second being
// always 1. Returning anything but that size ends the transfer. Exceptions are stored, since they
// must not pass through libcurl's C code, and httpGet throws them again.
std::size_t onHeaderLine(char* data, std::size_t, std::size_t size, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  try {
    if (startsWithNoCase(data, size, "HTTP/")) {
      // A status line begins a new answer, so a redirect's length or location can't carry over
      // into the next one.
      t.blockLength = 0;
      t.blockHasLocation = false;
    } else if (startsWithNoCase(data, size, "content-length:")) {
      // The line isn't null-terminated, hence the copy for strtoull. 15 is the length of
      // "content-length:"; leading spaces are skipped, and text without a number gives 0, the same
      // as no length.
      t.blockLength = std::strtoull(std::string(data + 15, size - 15).c_str(), nullptr, 10);
    } else if (startsWithNoCase(data, size, "location:")) {
      t.blockHasLocation = true;
    } else if ((size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n')) {
      // The end of one answer's headers: an interim answer or a redirect the
      // client follows is not the answer the caller sees.
      long status = 0;
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
      if (status / 100 == 1) return size;
      // With maxRedirects at 10, ten redirects pass unseen and an eleventh is reported to the
      // caller as the answer. A redirect status without a Location header is reported as well, as
      // there is nowhere to go.
      if (isFollowedRedirect(status) && t.blockHasLocation && t.redirectsSeen < t.request->maxRedirects) {
        ++t.redirectsSeen;
        return size;
      }
      // Opens the gate in onBodyBytes, which drops all bytes until this is set.
      t.responseSeen = true;
      t.outcome.expected = t.blockLength;
      if (t.handlers->onResponse && !t.handlers->onResponse(static_cast<int>(status), t.blockLength)) {
        t.outcome.stoppedByHandler = true;
        return 0;
      }
    }
    return size;
  } catch (...) {
    t.thrown = std::current_exception();
    return 0;
  }
}

// Needs handlers->onBody to be set; unlike onResponse and cancelled, it is called without a test.
// Returning 0 makes libcurl stop with a write error, which httpGet then explains from the
// outcome's flags.
std::size_t onBodyBytes(char* data, std::size_t, std::size_t size, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (!t.responseSeen) return size;  // the body of a redirect being followed
  try {
    if (t.cancelNow()) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size;) {
      // Example: 10000 bytes with a maxPiece of 4096 go out as 4096, 4096 and 1808. maxPiece must
      // be at least 1, or done would never advance.
      const std::size_t n = size - done < t.request->maxPiece ? size - done : t.request->maxPiece;
      if (!t.handlers->onBody(p + done, n)) {
        t.outcome.stoppedByHandler = true;
        return 0;
      }
      done += n;
      // Counted after the handler accepts, so a refused piece isn't part of received.
      t.outcome.received += n;
    }
    return size;
  } catch (...) {
    t.thrown = std::current_exception();
    return 0;
  }
}

// Called by libcurl also while no data flows, so a cancel is noticed during a wait. Any result but
// 0 aborts the transfer.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  try {
    return t.cancelNow() ? 1 : 0;
  } catch (...) {
    t.thrown = std::current_exception();
    return 1;
  }
}

int errorNumber(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return kHttpTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return kHttpNameNotResolved;
    case CURLE_ABORTED_BY_CALLBACK: return kHttpCancelled;
    case CURLE_COULDNT_CONNECT: return kHttpCannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return kHttpConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
    // splitHttpUrl has already refused other schemes in the first URL, so this is taken to come
    // from a redirect.
    case CURLE_UNSUPPORTED_PROTOCOL: return kHttpRedirectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return kHttpSecureFailure;
    // libcurl's own codes are far below 12000, so they can't be mistaken for the numbers above.
    default: return static_cast<int>(rc);
  }
}

}  // namespace

bool splitHttpUrl(const std::string& url, UrlParts& parts) {
  initCurlOnce();
  parts = UrlParts();
  CURLU* u = curl_url();
  if (!u) return false;
  // With no flags set, libcurl refuses a URL that lacks a scheme instead of guessing one.
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  auto get = [&](CURLUPart part, std::string& out) {
    char* text = nullptr;
    const CURLUcode rc = curl_url_get(u, part, &text, 0);
    // A missing part leaves out as it was, which is empty after the reset above. The text belongs
    // to libcurl and is freed by its own function, which accepts null.
    if (rc == CURLUE_OK && text) out = text;
    curl_free(text);
    return rc;
  };
  std::string scheme;
  if (ok) ok = get(CURLUPART_SCHEME, scheme) == CURLUE_OK;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ok) ok = (scheme == "http" || scheme == "https") && get(CURLUPART_HOST, parts.host) == CURLUE_OK;
  // The results for path and query are ignored because a URL may lack a query. One ending in
  // /a?b=1 gives the path "/a" and the query "b=1", without the question mark.
  if (ok) {
    get(CURLUPART_PATH, parts.path);
    get(CURLUPART_QUERY, parts.query);
    parts.https = scheme == "https";
  }
  curl_url_cleanup(u);
  return ok && !parts.host.empty();
}

HttpGetOutcome httpGet(const HttpGetRequest& request, const HttpGetHandlers& handlers) {
  initCurlOnce();
  Transfer t;
  t.request = &request;
  t.handlers = &handlers;
  UrlParts parts;
  if (!splitHttpUrl(request.url, parts)) {
    t.outcome.errorCode = static_cast<int>(CURLE_URL_MALFORMAT);
    return t.outcome;
  }
  t.curl = curl_easy_init();  // closed below on every path
  if (!t.curl) {
    t.outcome.errorCode = static_cast<int>(CURLE_FAILED_INIT);
    return t.outcome;
  }
  CURL* c = t.curl;
  curl_slist* headers = nullptr;
  // libcurl keeps only a pointer to this list, so it is freed after the transfer and not before.
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects may go from http to https but never back.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, parts.https ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.maxRedirects);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.extraTrustFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.extraTrustFile.c_str());
  // libcurl's connect limit includes the name lookup, so the two are added: 10000 + 10000 gives 20
  // seconds by default.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeouts.resolveMs + request.timeouts.connectMs);
  // No byte for the receive time-out ends the transfer as timed out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The option takes whole seconds: 30000 ms gives 30. A value under 1000 would give 0, which
  // turns the check off, so 1 is the least.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.timeouts.receiveMs / 1000));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(request.maxPiece));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyBytes);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this onTransferInfo would never run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  curl_slist_free_all(headers);
  // Thrown only now, with the handle and the header list released, so a throwing handler leaks
  // neither.
  if (t.thrown) std::rethrow_exception(t.thrown);

  HttpGetOutcome& o = t.outcome;
  // Set on success too, so it tells where a failure happened only when ok is false.
  o.duringBody = t.responseSeen;
  if (rc == CURLE_OK) {
    // A transfer can succeed without a final header block having been seen; the handler is then
    // still asked once, with status 0 and length 0.
    if (!t.responseSeen && handlers.onResponse && !handlers.onResponse(0, 0)) {
      o.stoppedByHandler = true;
      return o;
    }
    // An expected of 0 means no length was announced, so nothing can be compared. With 1000
    // announced and 900 received, cutShort is set. The comparison relies on the body arriving
    // undecoded, as no content decoding is asked for above.
    o.cutShort = o.expected != 0 && o.received != o.expected;
    o.ok = !o.cutShort;
    return o;
  }
  // libcurl's code here only reflects a callback's refusal, so errorCode stays 0 and the flags
  // give the reason.
  if (o.stoppedByHandler || o.cancelled) return o;
  if (rc == CURLE_PARTIAL_FILE) {
    // Here libcurl itself noticed the early end; errorCode stays 0, as in the check above.
    o.cutShort = true;
    return o;
  }
  o.errorCode = errorNumber(rc);
  return o;
}

}  // namespace platform
