/*
 * Walks the input once from front to back, handing each message over before the next is cut.
 */
#include "message_fuzz.h"

#include <algorithm>

namespace fuzz {

int feedMessages(const MessageHandlers& handlers, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  std::vector<std::uint8_t> message;
  for (int n = 0; n < kMaxMessages && at < size; ++n) {
    const std::uint8_t selector = data[at++];
    std::size_t length = 0;
    if (at < size) length = data[at++];
    if (at < size) length |= static_cast<std::size_t>(data[at++]) << 8;
    // Matters only with more than 65535 bytes left, as the clamp below covers a shorter rest.
    if (length == kRestOfInput) length = size - at;
    // Keeps the copy inside the input: 03 05 00 aa bb asks for 5 bytes and gets 2.
    length = std::min(length, size - at);
    message.assign(data + at, data + at + length);
    at += length;
    const bool toClient = (selector & 1) != 0;
    const auto slot = static_cast<std::uint8_t>((selector >> 1) & 7);
    // A message whose handler is empty has still been consumed and counts towards the limit.
    if (toClient && handlers.client)
      handlers.client(message);
    else if (!toClient && handlers.host)
      handlers.host(slot, message);
  }
  return 0;
}

}  // namespace fuzz
