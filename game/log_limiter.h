#pragma once
// Lines a remote player can cause in the host's log (chat, refusals) are
// held to a few a second per player, so a flooding peer cannot fill the log
// file. What is held back is counted and reported in one line.
#include <array>
#include <functional>
#include <string>

namespace game {

class LogLimiter {
public:
  static constexpr int kLinesPerSecond = 5;
  static constexpr int kSources = 7;  // six player slots and one for everyone else

  // Writes the line through sink unless the source has used up its lines in
  // the current second; a new second first reports what was held back.
  void write(int source, double now, const std::string& line, const std::function<void(const std::string&)>& sink);
  // Reports what a source held back once its second is over, so a flood that
  // stops is still counted in the log without waiting for its next line.
  void flush(double now, const std::function<void(const std::string&)>& sink);
  void clear() { sources_ = {}; }

private:
  struct Source {
    double windowStart = -1e9;
    int written = 0;
    int suppressed = 0;
  };
  std::array<Source, kSources> sources_{};
};

}  // namespace game
