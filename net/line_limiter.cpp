#include "net/line_limiter.h"

#include <algorithm>

namespace net {

// Past maxKeys distinct keys in one window, the rest share one window, so a
// peer cycling through addresses can neither flood the log nor grow the list.
static const char* const kOverflowKey = "(others)";

LineLimiter::LineLimiter(Report report, int linesPerWindow, double windowSeconds,
                         std::size_t maxKeys)
    : report_(std::move(report)),
      linesPerWindow_(std::max(1, linesPerWindow)),
      windowSeconds_(windowSeconds > 0 ? windowSeconds : 1.0),
      maxKeys_(std::max<std::size_t>(1, maxKeys)) {}

bool LineLimiter::admit(const std::string& key, double now) {
  flush(now);
  auto find = [&](const std::string& k) {
    return std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.key == k; });
  };
  auto it = find(key);
  if (it == windows_.end()) {
    if (windows_.size() >= maxKeys_) {
      it = find(kOverflowKey);
      if (it == windows_.end()) {
        // The overflow window takes the place of the oldest one, whose
        // count is reported early rather than the list growing.
        if (windows_.front().suppressed > 0 && report_)
          report_(windows_.front().key, windows_.front().suppressed);
        windows_.erase(windows_.begin());
        windows_.push_back(Window{kOverflowKey, now, 0, 0});
        it = windows_.end() - 1;
      }
    } else {
      windows_.push_back(Window{key, now, 0, 0});
      it = windows_.end() - 1;
    }
  }
  if (it->written < linesPerWindow_) {
    ++it->written;
    return true;
  }
  ++it->suppressed;
  return false;
}

void LineLimiter::flush(double now) {
  std::vector<Window> kept;
  for (Window& w : windows_) {
    if (now - w.start < windowSeconds_ && now >= w.start) {
      kept.push_back(std::move(w));
      continue;
    }
    if (w.suppressed > 0 && report_) report_(w.key, w.suppressed);
  }
  windows_ = std::move(kept);
}

void LineLimiter::flushAll() {
  for (const Window& w : windows_)
    if (w.suppressed > 0 && report_) report_(w.key, w.suppressed);
  windows_.clear();
}

std::string LineLimiter::suppressedText(int count) {
  return "suppressed " + std::to_string(count) + (count == 1 ? " line" : " lines");
}

}  // namespace net
