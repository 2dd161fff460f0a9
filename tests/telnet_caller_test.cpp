// A telnet caller through the real program: the caller's side is libtelnet with
// a client's option table, as a telnet program keeps it, on the door's
// `telnet:fd:3` line. The door must ask for what a BBS needs (it echoes, no
// go-ahead, binary both ways), so that the caller's telnet ends in character
// mode without local echo, whatever the caller's telnet had agreed before; on
// a line not named telnet not one telnet byte goes out.
#include "e2e_support.h"

#include <libtelnet.h>

namespace {

// The options as a client's telnet takes them: the door may echo and suppress
// go-ahead, binary goes both ways, the client itself never echoes.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// What the client's side sees: the option states that came out of the
// negotiation, and the data shown on its screen.
class TelnetCaller {
 public:
  explicit TelnetCaller(Door& door) : door_(door) { t_ = telnet_init(kClientOptions, Handler, 0, this); }
  ~TelnetCaller() { telnet_free(t_); }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // The client's telnet agreed on every option with the host before the door
  // started: the host's own requests, answered to the host, not to the door.
  void AgreedWithTheHost() {
    muted_ = true;
    const char host[] = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00";
    telnet_recv(t_, host, sizeof host - 1);
    muted_ = false;
  }
  // The client asks first, crossing the door's own requests on the wire.
  void AsksFirst() {
    telnet_negotiate(t_, TELNET_DO, TELNET_TELOPT_ECHO);
    telnet_negotiate(t_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(t_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(t_, TELNET_DO, TELNET_TELOPT_BINARY);
  }
  void Type(const std::string& keys) { telnet_send(t_, keys.data(), keys.size()); }
  // Reads from the door until done() holds.
  bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return door_.WaitFor(
        [&] {
          Take();
          return done();
        },
        ms);
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return screen.Shows(text); });
  }

  Screen screen{ScreenKind::AnsiSys};
  bool remoteEcho = false, remoteSga = false, remoteBinary = false, localBinary = false;
  int negotiationsSent = 0;  // option commands the client sent to the door

 private:
  void Take() {
    while (seen_ < door_.received.size()) {
      const std::size_t n = door_.received.size() - seen_;
      telnet_recv(t_, door_.received.data() + seen_, n);
      seen_ += n;
    }
  }
  static void Handler(telnet_t*, telnet_event_t* ev, void* user) {
    TelnetCaller& c = *static_cast<TelnetCaller*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA: c.screen.Feed(ev->data.buffer, ev->data.size); break;
      case TELNET_EV_SEND:
        if (c.muted_) break;
        if (ev->data.size == 3 && static_cast<uint8_t>(ev->data.buffer[0]) == 0xFF) ++c.negotiationsSent;
        c.door_.Send(std::string(ev->data.buffer, ev->data.size));
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT: {
        const bool on = ev->type == TELNET_EV_WILL;
        if (ev->neg.telopt == TELNET_TELOPT_ECHO) c.remoteEcho = on;
        if (ev->neg.telopt == TELNET_TELOPT_SGA) c.remoteSga = on;
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) c.remoteBinary = on;
        break;
      }
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) c.localBinary = ev->type == TELNET_EV_DO;
        break;
      default: break;
    }
  }

  Door& door_;
  telnet_t* t_;
  std::size_t seen_ = 0;
  bool muted_ = false;
};

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(TelnetCaller, TheDoorAsksForCharacterModeOnceWhateverTheClientAgreedBefore) {
  enum class Client { Fresh, AgreedWithTheHost, AsksFirst };
  struct Row {
    const char* name;
    Client client;
    int maxClientNegotiations;  // what the client may send the door in all
  } rows[] = {
      {"a client that only answers", Client::Fresh, 5},
      {"a client that agreed with the host before", Client::AgreedWithTheHost, 0},
      {"a client that asks at the same time", Client::AsksFirst, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Node node;
    Door door(node, false, {"VELK_COM1=telnet:fd:3"});
    ASSERT_TRUE(door.Started());
    TelnetCaller caller(door);
    if (row.client == Client::AgreedWithTheHost) caller.AgreedWithTheHost();
    if (row.client == Client::AsksFirst) caller.AsksFirst();

    ASSERT_TRUE(caller.WaitForText("P R O U D L Y"));
    // Character mode without local echo: the door echoes and suppresses
    // go-ahead; 8 bits both ways.
    EXPECT_TRUE(caller.remoteEcho);
    EXPECT_TRUE(caller.remoteSga);
    EXPECT_TRUE(caller.remoteBinary);
    EXPECT_TRUE(caller.localBinary);
    // Asked once each (WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY).
    for (uint8_t command : {0xFB, 0xFD})
      for (uint8_t option : {TELNET_TELOPT_ECHO, TELNET_TELOPT_SGA, TELNET_TELOPT_BINARY}) {
        const std::string ask = {'\xFF', static_cast<char>(command), static_cast<char>(option)};
        const bool asked = !(command == 0xFD && option == TELNET_TELOPT_ECHO);
        EXPECT_EQ(Count(door.received, ask), asked ? 1u : 0u) << +command << " " << +option;
      }
    EXPECT_LE(caller.negotiationsSent, row.maxClientNegotiations);

    // The visit runs on it: any key leads to the menu, R reads.
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForText(kMenuR));
    caller.Type("R");
    EXPECT_TRUE(caller.WaitForText("No Message Waiting"));
    // Nothing more was negotiated for the rest of the visit: no loop of
    // answers to answers.
    std::size_t commands = 0;
    for (const char* c : {"\xFF\xFB", "\xFF\xFC", "\xFF\xFD", "\xFF\xFE"})
      commands += Count(door.received, c);
    EXPECT_EQ(commands, 5u);
    EXPECT_LE(caller.negotiationsSent, row.maxClientNegotiations);
  }
}

TEST(TelnetCaller, ALineNotNamedTelnetSendsNoTelnetByte) {
  Node node;
  Door door(node, false, {"VELK_COM1=fd:3"});
  ASSERT_TRUE(ReachMenu(door));
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("No Message Waiting"));
  EXPECT_EQ(door.received.find('\xFF'), std::string::npos);
}

}  // namespace
