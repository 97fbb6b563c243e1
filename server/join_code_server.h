#pragma once
// The join-code server and its relay, as the game's join-code client expects
// them: a host registers and gets a three-character code (kept per host
// token, so a host that comes back gets its code again while it is free); a
// joiner looks a code up and the host hears of it; when no direct path
// opens, a relay port of its own forwards between the two bound ends.
//
// The server is a state machine over datagrams and a millisecond clock;
// what it sends goes through a Transport, so the program runs it over UDP
// sockets (udp_transport.h) and tests and the fuzzer over whatever they like.
// Every table is bounded and every entry has a timer.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace joinserver {

struct Limits {
  std::size_t maxHosts = 4096;           // registered and remembered codes together
  std::size_t maxHostsPerMachine = 16;   // registered codes from one IPv4 host
  std::size_t maxJoins = 4096;           // joins between lookup and relay
  std::size_t maxRelays = 256;           // open relay ports
  std::size_t maxRelaysPerMachine = 4;   // open relay ports asked for from one IPv4 host
  std::size_t maxMachines = 65536;       // machines whose lookups are counted
  int lookupsPerMinute = 12;             // per machine; then status "too many tries"
  std::uint64_t hostSilenceMs = 30000;   // a host that stops registering loses its code
  std::uint64_t rememberCodeMs = 3600000;  // its token keeps the code this long after
  std::uint64_t joinLifeMs = 30000;      // a join's relay must be asked for within this
  std::uint64_t relayBindMs = 10000;     // both ends must bind within this
  std::uint64_t relayIdleMs = 60000;     // a relay without traffic this long closes
  std::uint64_t resendMs = 500;          // assignments to a host that has not bound yet
  // Off only on a test server: the host never hears of a joiner, as when
  // every announce is lost, and must take the relay offer unannounced.
  bool announceJoiners = true;
};

// The server's own socket is 0; relay sockets get other numbers.
inline constexpr int kServerSocket = 0;

class Transport {
public:
  virtual ~Transport() = default;
  virtual void send(int socket, const ENetAddress& to, const std::uint8_t* data, std::size_t size) = 0;
  // A new socket on a free port of the server's host; -1 when none opens.
  virtual int openRelay(std::uint16_t& port) = 0;
  virtual void closeRelay(int socket) = 0;
};

class Server {
public:
  explicit Server(Transport& transport, const Limits& limits = {});

  // One received datagram on a socket of the server.
  void onDatagram(int socket, const ENetAddress& from, const std::uint8_t* data, std::size_t size,
                  std::uint64_t nowMs);
  // The timers: codes, joins, relays and lookup counts that run out.
  void tick(std::uint64_t nowMs);

  // Where the log lines go (never a token). Standard output when unset.
  std::function<void(const std::string&)> log;

  std::size_t activeHosts() const;
  std::size_t rememberedHosts() const { return hosts_.size() - activeHosts(); }
  std::size_t joins() const { return joins_.size(); }
  std::size_t relays() const { return relays_.size(); }
  std::size_t machines() const { return lookupBuckets_.size(); }

private:
  struct Host {
    std::uint64_t token = 0;
    std::string code;
    ENetAddress publicAddress{};
    ENetAddress lanAddress{};
    std::uint32_t version = 0;
    std::uint64_t lastSeen = 0;
    bool active = false;
  };
  struct Join {
    std::uint32_t id = 0;
    std::uint64_t hostToken = 0;
    ENetAddress joinerPublic{};
    ENetAddress joinerLan{};
    std::uint32_t requestId = 0;
    std::uint64_t created = 0;
    int relay = -1;  // relay socket, -1 while none
  };
  struct Relay {
    int socket = -1;
    std::uint16_t port = 0;
    std::uint32_t joinId = 0;
    std::uint64_t hostToken = 0, joinerToken = 0;  // one relay token for each end
    ENetAddress hostEnd{}, joinerEnd{};
    ENetAddress hostPublic{}, joinerPublic{};       // where the assignments go
    ENetAddress joinerLan{};
    bool hostBound = false, joinerBound = false;
    std::uint64_t created = 0, lastTraffic = 0, nextResend = 0;
  };
  // Lookup credit of one machine: a lookup costs 60000, a millisecond
  // brings lookupsPerMinute back, up to a minute's worth (whole numbers, so
  // the limit is exact to the millisecond).
  struct Bucket {
    std::uint64_t credit = 0;
    std::uint64_t last = 0;
  };

  void onRegister(const ENetAddress& from, const std::uint8_t* data, std::uint64_t now);
  void onWithdraw(const std::uint8_t* data, std::uint64_t now);
  void onLookup(const ENetAddress& from, const std::uint8_t* data, std::uint64_t now);
  void onRelayRequest(const ENetAddress& from, const std::uint8_t* data, std::uint64_t now);
  void onRelaySocket(Relay& relay, const ENetAddress& from, const std::uint8_t* data,
                     std::size_t size, std::uint64_t now);
  bool takeLookup(std::uint32_t machine, std::uint64_t now);
  std::size_t activeHostsOn(const ENetAddress& machine) const;  // registered codes of that IPv4 host
  Host* newHost(const ENetAddress& from);
  std::string freeCode();
  void sendAssignments(const Relay& relay);
  void closeRelay(std::size_t index, const char* why);
  void send(int socket, const ENetAddress& to, const std::vector<std::uint8_t>& bytes);
  void say(const std::string& line);

  Transport& transport_;
  Limits limits_;
  std::unordered_map<std::uint64_t, Host> hosts_;         // by host token
  std::unordered_map<std::string, std::uint64_t> codes_;  // code to host token, remembered ones too
  std::unordered_map<std::uint32_t, Join> joins_;
  std::deque<std::uint32_t> joinOrder_;                   // oldest first, for the bound
  std::vector<Relay> relays_;
  std::unordered_map<std::uint32_t, Bucket> lookupBuckets_;  // by IPv4 host
};

}  // namespace joinserver
