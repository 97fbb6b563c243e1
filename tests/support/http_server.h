#pragma once
// A tiny HTTP(S) server on 127.0.0.1 for the updater's tests: each path gets
// a scripted answer (status, headers, body, a cut, a stall), and every
// request's head is kept for the test to look at. One connection at a time.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct HttpReply {
  int status = 200;
  std::vector<std::string> headers;  // extra "Name: value" lines
  std::string body;
  bool announceLength = true;        // Content-Length: the body's size, or announced
  std::int64_t announced = -1;       // a Content-Length other than the body's size
  std::int64_t cutAfter = -1;        // close after this many body bytes
  bool stallBeforeAnswer = false;    // read the request, then say nothing
  std::int64_t stallAfter = -1;      // send this many body bytes, then say nothing
};

class HttpServer {
public:
  // With a certificate and key (PEM files) the server speaks TLS.
  HttpServer(const std::filesystem::path& certificate = {}, const std::filesystem::path& key = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https with TLS).
  std::string url(const std::string& path) const;
  // Answers for a path (the part before "?"); unknown paths get 404.
  void route(const std::string& path, const HttpReply& reply);
  std::vector<std::string> requests() const;

private:
  void serve();
  void handle(int fd);

  int listenFd_ = -1;
  int port_ = 0;
  void* tls_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, HttpReply> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A throwaway self-signed certificate for `name` (an IP address or a host
// name) made with the openssl tool into `folder`; false when it failed.
bool makeTestCertificate(const std::filesystem::path& folder, const std::string& name,
                         std::filesystem::path& certificate, std::filesystem::path& key);

// A free loopback port with nothing listening on it (bound, then closed).
int closedLoopbackPort();

}  // namespace test_support
