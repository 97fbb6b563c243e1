#pragma once
// The self-updater. Until it is built no copy updates itself.
#include <string>

namespace update {

class Updater {
public:
  Updater(const std::string& version, const std::string& feed) : version_(version), feed_(feed) {}
  void startCheck() {}

private:
  std::string version_;
  std::string feed_;
};

// The --update-test tool: writes a one-line JSON report; 0 when written.
int selfTest(const std::string& feed, const std::string& outputPath, const std::string& version);

}  // namespace update
