#pragma once
// The driver of the fuzz targets that throw arbitrary bytes at the game's
// message handlers, as a hostile peer could. One input is a short sequence
// of messages, so that a handler's state (a hello before a world, a world
// before a state) is reached too:
//
//   repeated: u8 selector, u16 length (little-endian), length bytes
//
// The selector's bit 0 picks the side (0: the host's handler, 1: the
// client's), bits 1-3 the sender's slot on the host (0 to 7, so slots past
// the last real one arrive as well). A length past the end, and the length
// 0xffff (a world message is longer than that), take what is left. At most
// kMaxMessages messages are fed per input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fuzz {

using HostHandler = std::function<void(std::uint8_t slot, const std::vector<std::uint8_t>& message)>;
using ClientHandler = std::function<void(const std::vector<std::uint8_t>& message)>;

struct MessageHandlers {
  HostHandler host;      // may be empty: host messages are skipped
  ClientHandler client;  // may be empty: client messages are skipped
};

inline constexpr int kMaxMessages = 64;
inline constexpr std::size_t kRestOfInput = 0xffff;

// Feeds one fuzz input; returns 0 as libFuzzer expects.
int feedMessages(const MessageHandlers& handlers, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
