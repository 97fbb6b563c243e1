// Arbitrary datagrams through the join-code intercept of the session's
// socket, and arbitrary typed targets and codes, as anyone could send or type
// them.
#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/join_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Handed over as ENet hands a received datagram to its intercept.
  std::vector<std::uint8_t> copy(data, data + size);
  ENetHost host{};
  host.receivedData = copy.data();
  host.receivedDataLength = copy.size();
  net::rendezvousIntercept(&host, nullptr);

  const std::string typed(reinterpret_cast<const char*>(data), size);
  const std::string code = net::normalizeJoinCode(typed);
  if (!code.empty() && code.size() != 3) __builtin_trap();
  std::string hostPart;
  std::uint16_t port = 0;
  net::splitTarget(typed, 27031, hostPart, port);
  return 0;
}
