#pragma once
// Captures what a test writes to a standard stream.
#include <iostream>
#include <sstream>
#include <string>

namespace test_support {

class CaptureStream {
public:
  explicit CaptureStream(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStream() { stream_.rdbuf(old_); }
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;
  std::string text() const { return buffer_.str(); }

private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* old_;
};

}  // namespace test_support
