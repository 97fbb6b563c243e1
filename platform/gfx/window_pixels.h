#pragma once
// Frames drawn on the CPU, copied into the window by the program itself over
// a connection of its own to the X server. A device that draws on the CPU
// hands its swapchain's frames to the X server the same way, but holds its
// one queue while it does, so nothing is drawn meanwhile; with this the
// copy runs on a thread of its own beside the next frames.
//
// Only an X11 window whose pixels are 32 bits of blue, green, red and a
// spare byte, in the client's byte order, can take the frames as they are;
// for any other `open` says why not and the swapchain shows the frames.
#include <cstdint>
#include <memory>
#include <string>

struct GLFWwindow;

namespace window {

class WindowPixels {
public:
  // Null, with the reason in `why`, when the window can't be written so.
  static std::unique_ptr<WindowPixels> open(GLFWwindow* window, std::string* why);
  ~WindowPixels();
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  // Copies `height` rows of `width` pixels (four bytes each, blue first),
  // `pitch` bytes apart, to the window's top left corner, and returns once
  // the server has drawn them, so the caller may write over them. False
  // once the connection or the window has failed; later calls do nothing.
  bool put(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch);

  // The window's pixels as the server holds them, rows of `width` pixels
  // of four bytes with no padding (tests compare them with the frame).
  bool read(std::uint32_t width, std::uint32_t height, std::string& out);

private:
  struct Connection;
  explicit WindowPixels(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> connection;
  bool failed = false;
};

}  // namespace window
