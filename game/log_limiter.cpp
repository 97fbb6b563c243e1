/*
 * Passes a source's lines to sink up to a limit per window and counts the rest; the next write or
 * flush after the window reports that count and zeroes it.
 */
#include "game/log_limiter.h"

namespace game {

namespace {

// A clock set back also ends a window.
bool windowOver(double start, double now) { return now - start >= 1.0 || now < start; }

std::string suppressedLine(int count) { return "suppressed " + std::to_string(count) + " lines"; }

}  // namespace

void LogLimiter::flush(double now, const std::function<void(const std::string&)>& sink) {
  for (Source& s : sources_) {
    if (s.suppressed == 0 || !windowOver(s.windowStart, now)) continue;
    sink(suppressedLine(s.suppressed));
    s.suppressed = 0;
  }
}

void LogLimiter::write(int source, double now, const std::string& line,
                       const std::function<void(const std::string&)>& sink) {
  // Any source outside 0 to 5, such as -1, shares entry 6.
  Source& s = sources_[source >= 0 && source < kSources - 1 ? source : kSources - 1];
  if (windowOver(s.windowStart, now)) {
    if (s.suppressed > 0) sink(suppressedLine(s.suppressed));
    s.windowStart = now;
    s.written = 0;
    s.suppressed = 0;
  }
  if (s.written < kLinesPerSecond) {
    ++s.written;
    sink(line);
  } else {
    ++s.suppressed;
  }
}

}  // namespace game
