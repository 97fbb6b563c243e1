// The updater's HTTP client against a scripted server on 127.0.0.1: the
// request it sends, the status rule, lengths, cuts, stalls, cancelling,
// redirects and the certificate checks, each with its exact text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/child_process.h"
#include "support/http_server.h"
#include "update/http.h"

// Answers and limits are written with designated initializers that leave
// the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using test_support::HttpReply;
using test_support::HttpServer;

// Short waits so a stall ends in a second or two.
class HttpTest : public ::testing::Test {
protected:
  // httpConfig() hands out settings shared by the whole process, so they are copied before the
  // change and TearDown puts them back. Without that, a test's own edits, such as the 20000 ms
  // receive wait, would leak into the tests after it.
  void SetUp() override {
    saved = update::httpConfig();
    update::httpConfig().timeouts = {1000, 1000, 1000, 1000};
  }
  void TearDown() override { update::httpConfig() = saved; }

  // What one transfer showed its caller. The body keeps the bytes that reached the sink even when
  // the transfer fails, so a test can check the error and the partial data together.
  struct Fetch {
    bool ok = false;
    std::string body, error;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    int sinkCalls = 0;
  };
  // Runs httpGet with a sink that gathers and never stops the transfer, and checks on the way that
  // no piece is larger than 262144 bytes (256 KiB).
  Fetch get(const std::string& url, const std::atomic<bool>* cancel = nullptr) {
    Fetch f;
    f.ok = update::httpGet(
        url,
        [&](const unsigned char* d, std::uint64_t n) {
          ++f.sinkCalls;
          EXPECT_LE(n, 262144u);
          f.body.append(reinterpret_cast<const char*>(d), n);
          return true;
        },
        f.error, [&](std::uint64_t done, std::uint64_t total) { f.progress.push_back({done, total}); }, cancel);
    return f;
  }

  update::HttpConfig saved;
  // The test framework builds a new fixture for each test, so routes and recorded requests don't
  // carry over.
  HttpServer server;
};

TEST_F(HttpTest, TheRequestCarriesAgentNoCacheAndQuery) {
  // The route is given without a query, yet it answers the address with one: the server picks it
  // by path alone.
  server.route("/file", {.body = "hello"});
  const Fetch f = get(server.url("/file?x=1&y=2"));
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.body, "hello");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string head = server.requests()[0];
  // rfind with position 0 matches only at the very start, so this is a prefix test on the request
  // line.
  EXPECT_EQ(head.rfind("GET /file?x=1&y=2 HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: Orvane/0.9.0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
  ASSERT_FALSE(f.progress.empty());
  // Progress pairs are bytes done and bytes in total: (0, 5) comes before the data, (5, 5) at the
  // end.
  EXPECT_EQ(f.progress.front(), std::make_pair(std::uint64_t(0), std::uint64_t(5)));
  EXPECT_EQ(f.progress.back(), std::make_pair(std::uint64_t(5), std::uint64_t(5)));
}

TEST_F(HttpTest, AnEmptyPathIsAskedForAsTheRoot) {
  server.route("/", {.body = "root"});
  // Built by hand so that nothing follows the port; the request line must still name a path.
  const Fetch f = get("http://127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(server.requests()[0].rfind("GET / HTTP/1.1", 0), 0u);
}

TEST_F(HttpTest, BadAddressesFailBeforeAnyTraffic) {
  // In turn: a wrong scheme, no scheme, no host, a host of 256 characters, a path of 2048 with its
  // slash, and a short path whose query is too long.
  for (const std::string& url : std::vector<std::string>{std::string("ftp://127.0.0.1/x"), std::string("127.0.0.1/release.json"),
                                std::string("http://"), std::string("http://" + std::string(256, 'h') + "/"),
                                std::string("http://127.0.0.1/" + std::string(2047, 'p')),
                                std::string("https://127.0.0.1/a?" + std::string(2047, 'q'))}) {
    const Fetch f = get(url);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "bad address: " + update::urlForText(url)) << url.substr(0, 40);
    EXPECT_EQ(f.sinkCalls, 0);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, StatusOtherThan200FailsBeforeTheSink) {
  server.route("/nocontent", {.status = 204, .body = ""});
  server.route("/broken", {.status = 500, .body = "oops"});
  // No route has this path, so the server answers 404.
  const std::string url = server.url("/missing?token=secret");
  Fetch f = get(url);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "GET " + server.url("/missing") + ": HTTP 404") << "the query stays out of the text";
  std::string withUser = server.url("/missing");
  withUser.insert(withUser.find("://") + 3, "player:secret@");
  f = get(withUser);
  EXPECT_EQ(f.error, "GET " + server.url("/missing") + ": HTTP 404") << "so do a user name and password";
  EXPECT_EQ(f.sinkCalls, 0);
  f = get(server.url("/broken"));
  EXPECT_EQ(f.error, "GET " + server.url("/broken") + ": HTTP 500");
  EXPECT_EQ(f.sinkCalls, 0);
  // 204 counts as success in HTTP, but here a status other than 200 is a failure, even with
  // nothing to download.
  f = get(server.url("/nocontent"));
  EXPECT_EQ(f.error, "GET " + server.url("/nocontent") + ": HTTP 204");
}

TEST_F(HttpTest, LengthsCutsAndStalls) {
  std::string thousand(1000, 'x');
  server.route("/unannounced", {.body = std::string(600000, 'u'), .announceLength = false});
  // The answer announces 1000 bytes and ends after 600, which gives both numbers in the expected
  // text.
  server.route("/cut", {.body = thousand, .cutAfter = 600});
  server.route("/stall-answer", {.stallBeforeAnswer = true});
  server.route("/stall-body", {.body = thousand, .stallAfter = 10});
  server.route("/empty", {.body = ""});

  Fetch f = get(server.url("/unannounced"));
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.body.size(), 600000u);
  // 600000 / 262144 is about 2.3, so at least three calls are needed.
  EXPECT_GE(f.sinkCalls, 3) << "pieces are at most 256 KiB";
  // With no announced length the total is reported as 0, so code that shows progress must not
  // divide by it.
  EXPECT_EQ(f.progress.front().second, 0u);

  f = get(server.url("/cut"));
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "download cut short (600 of 1000 bytes)");
  // The sink already had these bytes when the transfer failed, so received data counts only once
  // httpGet has returned true.
  EXPECT_EQ(f.body.size(), 600u);

  f = get(server.url("/stall-answer"));
  // The text tells the stage: a stall before the answer names the address, one within the body
  // says "download".
  EXPECT_EQ(f.error, "GET " + server.url("/stall-answer") + ": timed out");
  f = get(server.url("/stall-body"));
  EXPECT_EQ(f.error, "download: timed out");
  EXPECT_EQ(f.body.size(), 10u);

  f = get(server.url("/empty"));
  EXPECT_TRUE(f.ok) << f.error;
  // An empty file succeeds without a single sink call, so a caller can't count on its sink to run.
  EXPECT_EQ(f.sinkCalls, 0);
}

TEST_F(HttpTest, ConnectionFailures) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::closedLoopbackPort()) + "/x";
  EXPECT_EQ(get(closed).error, "GET " + closed + ": can't connect");
  // The .invalid ending is reserved and never resolves, so this fails at the name lookup and not
  // at the connection.
  EXPECT_EQ(get("http://no-such-host.invalid/x").error, "GET http://no-such-host.invalid/x: server not found");
}

TEST_F(HttpTest, CancellingAndStoppingSinks) {
  server.route("/file", {.body = std::string(1000, 'c')});
  // Set before the call, so the transfer must end before any data reaches the sink.
  std::atomic<bool> cancel{true};
  Fetch f = get(server.url("/file"), &cancel);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "cancelled");
  EXPECT_EQ(f.sinkCalls, 0);

  // A stalled answer is cancelled from another thread long before its time-out.
  update::httpConfig().timeouts.receiveMs = 20000;
  server.route("/stall", {.stallBeforeAnswer = true});
  std::atomic<bool> later{false};
  // The main thread is blocked inside get, so the flag has to be raised from here. The join after
  // get keeps the flag and the thread from being destroyed while still in use.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    later = true;
  });
  const auto start = std::chrono::steady_clock::now();
  f = get(server.url("/stall"), &later);
  canceller.join();
  EXPECT_EQ(f.error, "cancelled");
  // Ten seconds lies between the 300 ms of the cancel and the 20 s receive wait, so waiting for
  // the time-out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  std::string error;
  // A sink that returns false without a reason gets the general text; the next call shows that a
  // reason the sink wrote into the same error string is kept.
  EXPECT_FALSE(update::httpGet(server.url("/file"), [](const unsigned char*, std::uint64_t) { return false; }, error,
                               update::HttpProgress(), nullptr));
  EXPECT_EQ(error, "download stopped");
  error.clear();
  EXPECT_FALSE(update::httpGet(
      server.url("/file"),
      [&](const unsigned char*, std::uint64_t) {
        error = "the sink's own words";
        return false;
      },
      error, update::HttpProgress(), nullptr));
  EXPECT_EQ(error, "the sink's own words");
  // An empty sink isn't reported through the error text: the call to it throws, and the exception
  // reaches the caller.
  EXPECT_THROW(update::httpGet(server.url("/file"), update::HttpSink(), error, update::HttpProgress(), nullptr),
               std::bad_function_call);
}

TEST_F(HttpTest, ASinkThatThrowsEndsTheTransferAndThrowsToTheCaller) {
  server.route("/file", {.body = "abc"});
  std::string error;
  // The exception keeps its type and isn't turned into a false result, so a caller whose sink can
  // throw has to handle both ways of failing.
  EXPECT_THROW(update::httpGet(
                   server.url("/file"),
                   [](const unsigned char*, std::uint64_t) -> bool { throw std::runtime_error("disk on fire"); },
                   error, update::HttpProgress(), nullptr),
               std::runtime_error);
}

TEST_F(HttpTest, StringBodiesAndTheirLimit) {
  server.route("/ten", {.body = "0123456789"});
  server.route("/eleven", {.body = "0123456789A"});
  std::string body, error;
  // The limit is inclusive: ten bytes pass with a limit of 10, eleven don't. The refusal leaves
  // the query out of its text.
  EXPECT_TRUE(update::httpGetString(server.url("/ten"), body, error, 10)) << error;
  EXPECT_EQ(body, "0123456789");
  EXPECT_FALSE(update::httpGetString(server.url("/eleven?k=v"), body, error, 10));
  EXPECT_EQ(error, "GET " + server.url("/eleven") + ": answer too big");
}

TEST_F(HttpTest, RedirectsAreFollowedUpToTen) {
  server.route("/final", {.body = "arrived"});
  // /r0 leads to /final and each later one to the one before it, so /rN takes N + 1 redirects: ten
  // from /r9, eleven from /r10.
  for (int i = 0; i < 11; ++i) {
    server.route("/r" + std::to_string(i),
                 {.status = 302, .headers = {"Location: " + (i == 0 ? std::string("/final") : "/r" + std::to_string(i - 1))},
                  .body = "redirect body"});
  }
  Fetch f = get(server.url("/r9"));  // ten redirects
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.body, "arrived") << "a redirect's own body never reaches the sink";
  f = get(server.url("/r10"));  // eleven
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.body.empty());
}

TEST(TrustedUpdateUrls, HttpsAnywhereHttpOnlyOnThisMachine) {
  // The whole 127.x.x.x range counts as this machine, as do localhost and the IPv6 loopback, with
  // or without a port.
  for (const char* url : {"https://orvane.net/games/orvane/release.json", "http://127.0.0.1:8000/x",
                          "http://127.1.2.3/x", "http://localhost/x", "http://[::1]:80/x"}) {
    EXPECT_TRUE(update::isTrustedUpdateUrl(url)) << url;
  }
  for (const char* url : {"http://orvane.net/x", "http://10.0.0.1/x", "http://127.0.0.1.evil.example/x",
                          "ftp://127.0.0.1/x", "file:///etc/passwd", "nonsense"}) {
    EXPECT_FALSE(update::isTrustedUpdateUrl(url)) << url;
  }
}

TEST(HttpErrorTexts, Table) {
  EXPECT_EQ(update::httpErrorText("GET u", 12002), "GET u: timed out");
  EXPECT_EQ(update::httpErrorText("GET u", 12007), "GET u: server not found");
  // Cancelling drops the step given as the first argument, so the text is the same at whatever
  // stage it happens.
  EXPECT_EQ(update::httpErrorText("GET u", 12017), "cancelled");
  EXPECT_EQ(update::httpErrorText("connect", 12029), "connect: can't connect");
  EXPECT_EQ(update::httpErrorText("download", 12030), "download: connection lost");
  EXPECT_EQ(update::httpErrorText("GET u", 12175), "GET u: secure connection failed");
  // A code without wording of its own falls back to the step and the number.
  EXPECT_EQ(update::httpErrorText("HTTP", 5), "HTTP failed (error 5)");
}

// TLS with a throwaway certificate made for this run.
class HttpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = update::httpConfig();
    update::httpConfig().timeouts = {2000, 2000, 2000, 2000};
  }
  void TearDown() override { update::httpConfig() = saved; }
  update::HttpConfig saved;
  test_support::TempFolder temp{"https_test"};
};

TEST_F(HttpsTest, CertificateAndHostNameAreChecked) {
  std::filesystem::path cert, key, otherCert, otherKey;
  ASSERT_TRUE(test_support::makeTestCertificate(temp.path(), "127.0.0.1", cert, key));
  // A folder of its own keeps the second certificate and key apart from the first pair.
  std::filesystem::create_directories(temp.path() / "other");
  ASSERT_TRUE(test_support::makeTestCertificate(temp.path() / "other", "updates.example", otherCert, otherKey));

  // The server needs the certificate files, so it is built here and not as a member of the
  // fixture.
  HttpServer good(cert, key);
  good.route("/release.json", {.body = "{}"});
  good.route("/down", {.status = 302, .headers = {"Location: http://127.0.0.1:1/x"}});
  std::string body, error;
  // Not trusted yet: the system's store doesn't know this certificate.
  EXPECT_FALSE(update::httpGetString(good.url("/release.json"), body, error, 100));
  EXPECT_EQ(error, "GET " + good.url("/release.json") + ": secure connection failed");

  // Takes effect on the next request, with the same server still running: only the trust has
  // changed between the two calls.
  update::httpConfig().extraTrustFile = cert.string();
  ASSERT_TRUE(update::httpGetString(good.url("/release.json"), body, error, 100)) << error;
  EXPECT_EQ(body, "{}");
  // Never from https down to http.
  EXPECT_FALSE(update::httpGetString(good.url("/down"), body, error, 100));
  EXPECT_EQ(error, "GET " + good.url("/down") + " failed (error 12156)");

  // A trusted certificate for another name is refused.
  HttpServer wrongName(otherCert, otherKey);
  wrongName.route("/release.json", {.body = "{}"});
  // Trusting this certificate leaves the name as the only thing wrong: it was made for
  // updates.example, while the server is reached as 127.0.0.1.
  update::httpConfig().extraTrustFile = otherCert.string();
  EXPECT_FALSE(update::httpGetString(wrongName.url("/release.json"), body, error, 100));
  EXPECT_EQ(error, "GET " + wrongName.url("/release.json") + ": secure connection failed");
}

}  // namespace
