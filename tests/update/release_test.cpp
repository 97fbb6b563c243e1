// release.json read from text and fetched from a loopback feed; the
// download of its archive with every check, and the signature.
#include <gtest/gtest.h>

#include <fstream>

#include "support/child_process.h"
#include "support/http_server.h"
#include "update/download.h"
#include "update/http.h"
#include "update/release.h"
#include "update/release_fixture.h"

// Answers and limits are written with designated initializers that leave
// the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using release_fixture::TestKey;
using test_support::HttpServer;

// A digest of the right form with no archive behind it; these tests only read the text.
const std::string kDigest(64, 'a');
// One text answers for a member that is missing, has the wrong type or is out of range, so most
// refusals below share it.
const char* const kMissing = "release.json: no version, update_url, size or sha256";

// The value is put in as it stands. A string has to bring its own quotes, which lets the tests
// also write numbers such as 1e300 or a value of the wrong type.
std::string member(const char* key, const std::string& value) { return "\"" + std::string(key) + "\": " + value; }

// Joins ready-made members into an object. An empty one is left out, which is how the tests make a
// release that lacks a member.
std::string json(const std::string& version, const std::string& sha, const std::string& size, const std::string& url) {
  std::string out = "{";
  auto add = [&](const std::string& m) {
    if (m.empty()) return;
    // out starts as a single brace, so a length above 1 means that a member is already there and a
    // comma is due. This holds even when the first member was left out.
    if (out.size() > 1) out += ", ";
    out += m;
  };
  add(version);
  add(sha);
  add(size);
  add(url);
  return out + "}";
}

TEST(ReleaseJson, ValidReleasesAndTheirReading) {
  update::Release r;
  std::string error;
  // No signature is given and the reading still succeeds: checking the signature is a separate
  // step, done by the download.
  ASSERT_TRUE(update::readRelease(
      json(member("version", "\"1.0.0\""), member("sha256", "\"" + std::string(64, 'A') + "\""),
           member("size", "1234"), member("update_url", "\"/files/o.zip\"")),
      "https://example.org/games/orvane", r, error))
      << error;
  EXPECT_EQ(r.version, "1.0.0");
  EXPECT_EQ(r.sha256, kDigest) << "the digest is lower-cased";
  EXPECT_EQ(r.size, 1234u);
  // The path starts with a slash but is still put behind the whole base, /games/orvane included,
  // and not at the root of the host.
  EXPECT_EQ(r.update_url, "https://example.org/games/orvane/files/o.zip") << "one slash between base and path";
  ASSERT_TRUE(update::readRelease(json(member("version", "\"1\""), member("sha256", "\"" + kDigest + "\""),
                                       member("size", "1e3"), member("update_url", "\"https://cdn.example/o.zip\"")),
                                  "https://example.org", r, error));
  // JSON numbers may carry an exponent, and 1e3 is a whole number, so it is a valid size.
  EXPECT_EQ(r.size, 1000u);
  EXPECT_EQ(r.update_url, "https://cdn.example/o.zip") << "an absolute URL is kept";
}

TEST(ReleaseJson, RefusedReleases) {
  // Four good members; each case swaps or drops one of them, so the refusal can only come from
  // that one.
  const std::string v = member("version", "\"1.0.0\""), s = member("sha256", "\"" + kDigest + "\""),
                    z = member("size", "10"), u = member("update_url", "\"o.zip\"");
  // The size cases mark the range: a whole number above 0, given as a number, and not past 2^53,
  // from where a double can no longer tell neighbouring whole numbers apart. The control bytes are
  // written as JSON escapes, so the JSON itself is valid and the refusal comes from the release
  // reader. In the last case the address is quoted without its query, so ?sig=1 doesn't show in
  // the message.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"not JSON", "[]", "release.json: bad JSON: expected '{' at 0"},
      {"no version", json("", s, z, u), kMissing},
      {"empty version", json(member("version", "\"\""), s, z, u), kMissing},
      {"version not a string", json(member("version", "1"), s, z, u), kMissing},
      {"no url", json(v, s, z, ""), kMissing},
      {"no size", json(v, s, "", u), kMissing},
      {"63 digits", json(v, member("sha256", "\"" + std::string(63, 'a') + "\""), z, u), kMissing},
      {"65 digits", json(v, member("sha256", "\"" + std::string(65, 'a') + "\""), z, u), kMissing},
      {"not hex", json(v, member("sha256", "\"" + std::string(64, 'g') + "\""), z, u), kMissing},
      {"size with a fraction", json(v, s, member("size", "12.5"), u), kMissing},
      {"negative size", json(v, s, member("size", "-5"), u), kMissing},
      {"zero size", json(v, s, member("size", "0"), u), kMissing},
      {"size as a string", json(v, s, member("size", "\"10\""), u), kMissing},
      {"size past 2^53", json(v, s, member("size", "1e300"), u), kMissing},
      {"control byte in the version", json(member("version", "\"1.0\\u001b[31m\""), s, z, u),
       "release.json: a text holds a control character"},
      {"line feed in the url", json(v, s, z, member("update_url", "\"o.zip\\nx\"")),
       "release.json: a text holds a control character"},
      {"plain http archive", json(v, s, z, member("update_url", "\"http://cdn.example/o.zip?sig=1\"")),
       "release.json: the archive is not on a secure address (http://cdn.example/o.zip)"},
  };
  for (const Case& c : cases) {
    update::Release r;
    std::string error;
    EXPECT_FALSE(update::readRelease(c.text, "https://example.org", r, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ReleaseSignature, OverVersionSizeAndDigest) {
  TestKey key, other;
  update::Release r = release_fixture::signedRelease("1.2.3", "archive bytes", "https://x/o.zip", key);
  // 13 is the length of "archive bytes". The address isn't part of the signed text, so a release
  // can be served from another place under the same signature.
  EXPECT_EQ(update::releaseSignedText(r), "orvane-release\n1.2.3\n13\n" + r.sha256 + "\n");
  EXPECT_TRUE(update::releaseSignatureValid(r, key.publicHex));
  EXPECT_FALSE(update::releaseSignatureValid(r, other.publicHex));
  // A key that isn't hex makes the check answer false like any wrong key.
  EXPECT_FALSE(update::releaseSignatureValid(r, "not a key"));
  // The plus turns each lambda into a plain function pointer, which gives the list a single type.
  // The digest change picks a digit that surely differs and is still hex, so it is the signature
  // that fails and not the form of the digest.
  for (auto change : {+[](update::Release& x) { x.version = "9.9.9"; }, +[](update::Release& x) { ++x.size; },
                      +[](update::Release& x) { x.sha256[0] = x.sha256[0] == 'a' ? 'b' : 'a'; },
                      +[](update::Release& x) { x.signature.clear(); }}) {
    // Each change starts from the good release again, so the changes don't add up.
    update::Release changed = r;
    change(changed);
    EXPECT_FALSE(update::releaseSignatureValid(changed, key.publicHex));
  }
}

// Tests that talk to a loopback server. SetUp and TearDown bracket the HTTP settings, publish
// signs with the fixture's key, and the downloads are checked against the public half of that same
// key.
class FeedTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The settings are shared by the whole process and are changed in place, so the old ones are
    // kept and put back for the tests that follow.
    saved = update::httpConfig();
    update::httpConfig().timeouts = {1000, 1000, 1000, 1000};
  }
  void TearDown() override { update::httpConfig() = saved; }

  // Serves release.json for `archive` at /feed and the archive at /files.
  update::Release publish(const std::string& version, const std::string& archive) {
    // The served text holds the short address /files/o.zip. The reader puts it behind the feed's
    // base, which gives /feed/files/o.zip, and the release returned here has that full address, as
    // a fetched one would.
    update::Release r = release_fixture::signedRelease(version, archive, "/files/o.zip", key);
    server.route("/feed/release.json", {.body = release_fixture::releaseJson(r)});
    server.route("/files/o.zip", {.body = archive});
    // Set after the JSON was made, so the feed still serves the short form. The signature stays
    // valid because it doesn't cover the address.
    r.update_url = server.url("/feed/files/o.zip");
    server.route("/feed/files/o.zip", {.body = archive});
    return r;
  }
  update::HttpConfig saved;
  HttpServer server;
  TestKey key;
  test_support::TempFolder temp{"feed_test"};
};

TEST_F(FeedTest, FetchedFromTheFeedWithTrailingSlashes) {
  const update::Release published = publish("1.0.0", "zip bytes");
  // Any number of slashes after the base must lead to the same request.
  for (const std::string& base : std::vector<std::string>{server.url("/feed"), server.url("/feed/"), server.url("/feed///")}) {
    update::Release r;
    std::string error;
    ASSERT_TRUE(update::fetchRelease(base, r, error)) << error;
    EXPECT_EQ(r.version, "1.0.0");
    EXPECT_EQ(r.update_url, server.url("/feed/files/o.zip"));
    EXPECT_EQ(r.signature, published.signature);
  }
  // Looks at the path that was really asked for: a server that forgives doubled slashes would hide
  // them from the checks above.
  for (const std::string& head : server.requests()) EXPECT_EQ(head.rfind("GET /feed/release.json HTTP", 0), 0u);
}

TEST_F(FeedTest, FeedFailures) {
  update::Release r;
  std::string error;
  EXPECT_FALSE(update::fetchRelease(server.url("/nothing"), r, error));
  EXPECT_EQ(error, "GET " + server.url("/nothing/release.json") + ": HTTP 404");
  // Plain http is accepted for the loopback server but not for another host, and the message names
  // the full address that would have been asked.
  EXPECT_FALSE(update::fetchRelease("http://example.org/games/orvane", r, error));
  EXPECT_EQ(error, "not a secure address: http://example.org/games/orvane/release.json");
  // One byte more than 1 MiB (1048576). It consists of blanks only, yet the error is about the
  // size, so the limit acts before the text is parsed.
  server.route("/big/release.json", {.body = std::string(1048577, ' ')});
  EXPECT_FALSE(update::fetchRelease(server.url("/big"), r, error));
  EXPECT_EQ(error, "GET " + server.url("/big/release.json") + ": answer too big");
  // Set before the call. /feed isn't served in this test, so "cancelled" instead of HTTP 404 shows
  // that the flag is what ended the fetch.
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(update::fetchRelease(server.url("/feed"), r, error, &cancel));
  EXPECT_EQ(error, "cancelled");
}

TEST_F(FeedTest, DownloadChecks) {
  const std::string archive = "the archive's bytes";
  const update::Release good = publish("1.0.0", archive);
  // Nothing here creates the .update folder, so the download has to make it.
  const fs::path target = temp.path() / ".update" / "update.zip";
  // Clears the error first, so a text left from the case before can't pass for a new one.
  auto run = [&](const update::Release& r, std::string& error) {
    error.clear();
    return update::download(r, target, error, update::DownloadProgress(), nullptr, key.publicHex);
  };
  std::string error;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  ASSERT_EQ(update::download(good, target, error, [&](std::uint64_t d, std::uint64_t t) { progress.push_back({d, t}); },
                             nullptr, key.publicHex),
            update::DownloadResult::Ok)
      << error;
  EXPECT_EQ(test_support::readTextFile(target), archive);
  // The last report has to be the full size out of the full size, 19 of 19, so a progress bar ends
  // full.
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t(archive.size()), std::uint64_t(archive.size())));
  EXPECT_TRUE(update::verifyArchive(target, good, error)) << error;

  // Each damage is refused with its text and leaves no file.
  auto served = [&](const std::string& path, const test_support::HttpReply& reply) {
    server.route(path, reply);
    update::Release r = good;
    r.update_url = server.url(path);
    return r;
  };
  // Damaged stands for content or a signature that doesn't fit the release, Failed for a transfer
  // that went wrong. The same shortage shows both: 18 bytes with no length announced look like a
  // complete answer of the wrong size, while 5 of 19 announced bytes are a transfer cut short.
  struct Case {
    const char* name;
    update::Release release;
    update::DownloadResult result;
    std::string error;
  } cases[] = {
      {"one byte more", served("/more", {.body = archive + "x"}), update::DownloadResult::Damaged,
       "the download is bigger than release.json says"},
      {"one byte less, unannounced", served("/less", {.body = archive.substr(1), .announceLength = false}),
       update::DownloadResult::Damaged, "size 18 bytes, release.json says 19"},
      {"other bytes", served("/other", {.body = std::string(archive.size(), 'z')}), update::DownloadResult::Damaged,
       "SHA-256 " + release_fixture::sha256Hex(std::string(archive.size(), 'z')) + " doesn't match release.json's " +
           good.sha256},
      {"cut short", served("/cut", {.body = archive, .cutAfter = 5}), update::DownloadResult::Failed,
       "download cut short (5 of 19 bytes)"},
      {"missing", served("/gone", {.status = 404}), update::DownloadResult::Failed,
       "GET " + server.url("/gone") + ": HTTP 404"},
      {"signed by another key",
       [&] {
         // The signature is well formed and made over the right text, only with a key the updater
         // doesn't know.
         TestKey other;
         update::Release r = good;
         r.signature = other.signHex(update::releaseSignedText(r));
         return r;
       }(),
       update::DownloadResult::Damaged, "release.json's signature doesn't match the update key"},
      {"size changed after signing",
       [&] {
         update::Release r = good;
         // The signed text still says 19 bytes, so the signature fails before the size is compared
         // with the download.
         r.size += 1;
         return r;
       }(),
       update::DownloadResult::Damaged, "release.json's signature doesn't match the update key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.release, error), c.result) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // The good download above left its file at this very path, so the first refusal also has to
    // take away what was there before.
    EXPECT_FALSE(fs::exists(target)) << c.name;
  }
  // The signature is checked before anything is fetched.
  const std::size_t before = server.requests().size();
  update::Release unsigned_ = good;
  unsigned_.signature.clear();
  EXPECT_EQ(run(unsigned_, error), update::DownloadResult::Damaged);
  EXPECT_EQ(server.requests().size(), before);

  // An archive changed on disk after its download is caught again.
  ASSERT_EQ(run(good, error), update::DownloadResult::Ok);
  { std::ofstream(target, std::ios::binary) << std::string(archive.size(), 'E'); }
  // The new bytes are as many as the old ones, so the size can't give the change away and the
  // digest has to be computed again from the file.
  EXPECT_FALSE(update::verifyArchive(target, good, error));
  EXPECT_EQ(error, "the downloaded archive changed on disk");
}

TEST_F(FeedTest, ACancelledDownloadLeavesNoFile) {
  const update::Release good = publish("1.0.0", std::string(1000, 'b'));
  const fs::path target = temp.path() / ".update" / "update.zip";
  // Already set when the download starts, so the test doesn't depend on how fast the server
  // answers.
  std::atomic<bool> cancel{true};
  std::string error;
  EXPECT_EQ(update::download(good, target, error, update::DownloadProgress(), &cancel, key.publicHex),
            update::DownloadResult::Failed);
  EXPECT_EQ(error, "cancelled");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FeedTest, AnUnwritableTargetFailsWithoutFetching) {
  const update::Release good = publish("1.0.0", "bytes");
  // A folder stands where the archive should go, so the target can't be opened for writing. The
  // release itself is good and its archive is served, which leaves the target as the only cause of
  // the failure.
  fs::create_directories(temp.path() / "dir.zip");
  std::string error;
  EXPECT_EQ(update::download(good, temp.path() / "dir.zip", error, update::DownloadProgress(), nullptr, key.publicHex),
            update::DownloadResult::Failed);
  EXPECT_EQ(error, "can't write " + (temp.path() / "dir.zip").generic_string());
}

}  // namespace
