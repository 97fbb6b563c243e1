#pragma once
// The one limit on what a remote peer can cause at will: log lines
// (refusals, chat lines) and the chat a host passes on. Each key (a remote
// machine, a player's slot) may pass a few times per window; the rest are
// counted and reported once ("suppressed N lines") when the window is over.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace net {

class LineLimiter {
public:
  using Report = std::function<void(const std::string& key, int suppressed)>;

  // report is called once for every window that held lines back, when that
  // window is over (at the next admit or flush) or at flushAll.
  explicit LineLimiter(Report report, int linesPerWindow = 5, double windowSeconds = 1.0,
                       std::size_t maxKeys = 64);

  // True when a line under this key may be written now; false counts it as
  // suppressed. Times are seconds on any clock that does not go back.
  bool admit(const std::string& key, double now);
  // Closes the windows that are over.
  void flush(double now);
  // Closes every window, over or not (the owner is going away).
  void flushAll();
  // Forgets every window without a report (a new game starts).
  void clear() { windows_.clear(); }

  // The usual wording of a report line.
  static std::string suppressedText(int count);

private:
  struct Window {
    std::string key;
    double start = 0;
    int written = 0;
    int suppressed = 0;
  };
  Report report_;
  int linesPerWindow_;
  double windowSeconds_;
  std::size_t maxKeys_;
  std::vector<Window> windows_;
};

}  // namespace net
