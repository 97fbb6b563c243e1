/*
 * Serves scripted HTTP/1.1 answers on loopback from a thread of its own. The constructor binds the
 * socket, sets up TLS when a certificate is given and starts the thread, which takes each
 * connection through reading, logging, route look-up and answer before accepting the next. The
 * route table and the request log are shared with the test's thread under one mutex, while an
 * atomic flag ends every waiting loop at shutdown. Two free helpers make a certificate and find a
 * closed port.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace test_support {
namespace {

// Gives plain and TLS connections the same send and receive calls. It owns neither handle:
// handle() frees the SSL object and serve() closes the socket.
struct Conn {
  int fd = -1;
  SSL* ssl = nullptr;

  // Loops because one call may take only part of the data. False means the connection failed
  // part-way, and an empty string succeeds without a call.
  bool send(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                        : static_cast<int>(::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  int recv(char* buf, int size) {
    return ssl ? SSL_read(ssl, buf, size) : static_cast<int>(::recv(fd, buf, static_cast<std::size_t>(size), 0));
  }
};

const char* reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

HttpServer::HttpServer(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  // TLS writes to a client that hung up must fail, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose, so tests running side by side do not collide; the choice is
  // read back below for url().
  addr.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (!certificate.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx, certificate.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
    tls_ = ctx;
  }
  // Started last, because the thread reads the listening socket and the TLS context without a
  // lock.
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  // The flag comes first and the join second, so that the socket and TLS context are released only
  // once the thread no longer uses them.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string HttpServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::route(const std::string& path, const HttpReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = reply;
}

std::vector<std::string> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void HttpServer::serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms time-out lets an idle server look at the stop flag again instead of blocking in
    // accept().
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void HttpServer::handle(int fd) {
  Conn c;
  c.fd = fd;
  // Waits until the client gives up or the server stops.
  auto holdOpen = [&] {
    char b[256];
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      // A read of 0 bytes means the client has closed. Anything else that arrives is thrown away,
      // which also works on raw TLS bytes since their content does not matter here.
      if (::poll(&p, 1, 20) > 0 && ::recv(fd, b, sizeof b, MSG_DONTWAIT) == 0) return;
    }
  };
  if (tls_) {
    c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(c.ssl, fd);
    // A client that breaks off the handshake, for instance by refusing the certificate, leaves no
    // entry in requests().
    if (SSL_accept(c.ssl) != 1) {
      SSL_free(c.ssl);
      return;
    }
  }
  std::string head;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Bytes already decrypted inside the SSL object do not make the socket readable, so polling
    // alone could miss the rest of a request larger than buf.
    if (!(c.ssl && SSL_pending(c.ssl) > 0) && ::poll(&p, 1, 50) <= 0) continue;
    const int n = c.recv(buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  HttpReply reply;
  reply.status = 404;
  reply.body = "not here";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the answer goes out, so a client that has its answer can count on the entry. A
    // head cut short by a hang-up or the deadline is logged too.
    requests_.push_back(head);
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving "/a?x=1" and then "/a" as the
    // key.
    const std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    std::string target = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    target = target.substr(0, target.find('?'));
    const auto it = routes_.find(target);
    // Copied under the lock, so a long stall afterwards does not block route() or requests().
    if (it != routes_.end()) reply = it->second;
  }
  if (reply.stallBeforeAnswer) {
    holdOpen();
  } else {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) + "\r\n";
    for (const std::string& h : reply.headers) out += h + "\r\n";
    if (reply.announceLength) {
      out += "Content-Length: " +
             std::to_string(reply.announced >= 0 ? reply.announced : static_cast<std::int64_t>(reply.body.size())) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    std::string body = reply.body;
    // stallAfter wins when both limits are set, and -1 means no limit. With a 10-byte body and
    // cutAfter 4, the header still announces 10 but 4 bytes follow; a limit at or beyond the
    // body's size changes nothing.
    const std::int64_t stopAt = reply.stallAfter >= 0 ? reply.stallAfter : reply.cutAfter;
    if (stopAt >= 0 && static_cast<std::size_t>(stopAt) < body.size()) body.resize(static_cast<std::size_t>(stopAt));
    c.send(out);
    c.send(body);
    if (reply.stallAfter >= 0) holdOpen();
  }
  if (c.ssl) {
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
}

bool makeTestCertificate(const std::filesystem::path& folder, const std::string& name,
                         std::filesystem::path& certificate, std::filesystem::path& key) {
  certificate = folder / "cert.pem";
  key = folder / "key.pem";
  const bool ip = name.find_first_not_of("0123456789.") == std::string::npos;
  const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                          " -subj /CN=" + name + " -addext subjectAltName=" + (ip ? "IP:" : "DNS:") + name +
                          " -keyout '" + key.string() + "' -out '" + certificate.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(certificate);
}

int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The port must be read back before the socket is closed.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace test_support
