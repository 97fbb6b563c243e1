#include "game/log_limiter.h"

namespace game {

void LogLimiter::write(int source, double now, const std::string& line,
                       const std::function<void(const std::string&)>& sink) {
  Source& s = sources_[source >= 0 && source < kSources - 1 ? source : kSources - 1];
  if (now - s.windowStart >= 1.0 || now < s.windowStart) {
    if (s.suppressed > 0) sink("suppressed " + std::to_string(s.suppressed) + " lines");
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
