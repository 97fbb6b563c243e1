// The places where the join-code client joins the session. Hosting and
// joining by address are whole; registering with a join-code server, joining
// by code, hole punching and the relay are not built yet, so a host
// configured with a server hosts by address only and a join by code is
// refused with an error text.
#include <cstring>

#include "net/join_code.h"
#include "net/session_impl.h"

namespace net {

std::string normalizeJoinCode(const std::string& text) {
  std::string code;
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\0' || std::strchr(kJoinCodeAlphabet, c) == nullptr) return {};
    code.push_back(c);
    if (code.size() > 3) return {};
  }
  return code.size() == 3 ? code : std::string();
}

bool readRendezvousHeader(const std::uint8_t* data, std::size_t size, std::uint8_t& type) {
  if (data == nullptr || size < 5) return false;
  const std::uint32_t magic = static_cast<std::uint32_t>(data[0]) |
                              static_cast<std::uint32_t>(data[1]) << 8 |
                              static_cast<std::uint32_t>(data[2]) << 16 |
                              static_cast<std::uint32_t>(data[3]) << 24;
  if (magic != kRendezvousMagic || data[4] == 0) return false;
  type = data[4];
  return true;
}

int ENET_CALLBACK rendezvousIntercept(ENetHost* host, ENetEvent* event) {
  (void)event;
  std::uint8_t type = 0;
  if (!readRendezvousHeader(host->receivedData, host->receivedDataLength, type)) return 0;
  // A datagram outside a poll, or for another host, is consumed and dropped.
  if (currentSession != nullptr && currentSession->enetHost == host)
    currentSession->onRendezvousPacket(type, host->receivedData + 5, host->receivedDataLength - 5,
                                       host->receivedAddress, enet_time_get());
  return 1;
}

void Session::Impl::startRegistration(std::uint32_t now) { (void)now; }

bool Session::Impl::startJoinByCode(const std::string& code, std::string& error) {
  (void)code;
  error = "joining by code is not available in this build";
  return false;
}

void Session::Impl::rendezvousStep(std::uint32_t now) {
  (void)now;
  if (!rendezvousActive || enetHost == nullptr) return;
}

void Session::Impl::withdrawAndReset() {
  rendezvousActive = false;
  joinCode.clear();
  relays.clear();
  connectedViaRelay = false;
  pendingFailure = Reason::None;
}

void Session::Impl::fail(Reason reason) {
  if (pendingFailure == Reason::None) pendingFailure = reason;
}

void Session::Impl::onRendezvousPacket(std::uint8_t type, const std::uint8_t* payload,
                                       std::size_t size, const ENetAddress& sender,
                                       std::uint32_t now) {
  (void)type; (void)payload; (void)size; (void)sender; (void)now;
}

}  // namespace net
