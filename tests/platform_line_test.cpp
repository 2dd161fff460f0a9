// The caller's lines on real descriptors: socket pairs, loopback TCP and ptys.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/clock.h"
#include "runtime/process.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "doorkit/session_state.h"
#include "descriptor_helpers.h"
#include "loopback.h"
#include "platform/line.h"
#include "platform/line_driver.h"
#include "doorkit/line_setting.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace {

struct Exited {
  int code;
};
struct CarrierLost {};

void ThrowingExit(int code) { throw Exited{code}; }
int carrierLostCalls = 0;
void ThrowOnCarrierLost() {
  ++carrierLostCalls;
  throw CarrierLost{};
}
void CountCarrierLost() { ++carrierLostCalls; }

// Everything the peer receives until it has been quiet for quietMs.
std::string ReadFor(int fd, int quietMs = 150) { return ReadUntilQuiet(fd, quietMs); }

void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// The data bytes of a telnet stream, its commands dropped.
std::string TelnetData(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(in[i]);
    if (c != 0xFF) {
      out.push_back(in[i]);
      continue;
    }
    uint8_t cmd = i + 1 < in.size() ? static_cast<uint8_t>(in[i + 1]) : 0;
    if (cmd == 0xFF) {
      out.push_back(in[i]);
      ++i;
    } else if (cmd >= 0xFB && cmd <= 0xFE) {
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

int ListenOn(int* port) { return ListenOnLoopback(port); }

int ConnectRetry(int port) {
  for (int i = 0; i < 200; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    usleep(10000);
  }
  return -1;
}

class PlatformLineTest : public ::testing::Test {
 protected:
  static FossilDriver& Installed() {
    LineDriverInstall();
    return TheFossil();
  }
  FossilDriver& fossil = Installed();

  void SetUp() override {
    SessionState = SessionRecord{};
    SignalsInstall();
    SignalsReset();
    SignalsSetHangup({DoorVisitOpen, DoorWatchedPort, DoorCarrierLost, DoorExitCode, DoorPastLimits});
    LineDriverInstall();
    RealClockInstall();
    SetExitHandler(ThrowingExit);
    carrierLostCalls = 0;
    unsetenv("VELK_COM1");
    unsetenv("VELK_COM2");
  }
  void TearDown() override {
    LineDriverReset();
    SignalsReset();
    FossilAttach(nullptr);
    ClockAttach(nullptr);
    SetExitHandler(nullptr);
    unsetenv("VELK_COM1");
  }

  // A socket pair whose door side is named by VELK_COM1=<prefix>fd:N.
  int PairLine(const std::string& prefix, int* doorFd = nullptr) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    setenv("VELK_COM1", (prefix + "fd:" + std::to_string(sv[0])).c_str(), 1);
    if (doorFd) *doorFd = sv[0];
    return sv[1];
  }

  // Status until data is waiting, with real waits between, a second at most.
  bool AwaitData() {
    for (long end = NowMs() + 1000; NowMs() < end;) {
      if (fossil.Status(0) & kStatusDataWaiting) return true;
      ClockWaitForInput();
    }
    return false;
  }
  std::string Receive(std::size_t n) {
    std::string s;
    while (s.size() < n && AwaitData()) s.push_back(static_cast<char>(fossil.Receive(0)));
    return s;
  }
  void Send(const std::string& s) {
    for (char c : s) fossil.Transmit(0, static_cast<uint8_t>(c));
    SyncOutput();
  }
};

// ---- the values of VELK_COM<n> ----

TEST(LineSettingTest, ParsesEveryValue) {
  const std::string longest = "/dev/" + std::string(250, 'x');  // 255 bytes: the most a path holds
  const std::string tooLong = longest + "x";
  struct Row {
    std::string value;
    bool ok;
    LineKind kind = LineKind::Device;
    bool telnet = false, utf8 = false;
    std::string where = "";  // host, device path or fd as text
    int port = 0;
  } rows[] = {
      {.value = "stdio", .ok = true, .kind = LineKind::Stdio},
      {.value = "fd:3", .ok = true, .kind = LineKind::Fd, .where = "3"},
      {.value = "telnet:stdio", .ok = true, .kind = LineKind::Stdio, .telnet = true},
      {.value = "telnet:fd:5", .ok = true, .kind = LineKind::Fd, .telnet = true, .where = "5"},
      {.value = "listen:2323",
       .ok = true,
       .kind = LineKind::Listen,
       .telnet = true,
       .where = "127.0.0.1",
       .port = 2323},
      {.value = "listen:0.0.0.0:23",
       .ok = true,
       .kind = LineKind::Listen,
       .telnet = true,
       .where = "0.0.0.0",
       .port = 23},
      {.value = "telnet:listen:23",
       .ok = true,
       .kind = LineKind::Listen,
       .telnet = true,
       .where = "127.0.0.1",
       .port = 23},
      {.value = "listen:[::1]:23",
       .ok = true,
       .kind = LineKind::Listen,
       .telnet = true,
       .where = "::1",
       .port = 23},
      {.value = "connect:4000", .ok = true, .kind = LineKind::Connect, .where = "127.0.0.1", .port = 4000},
      {.value = "telnet:connect:localhost:4000",
       .ok = true,
       .kind = LineKind::Connect,
       .telnet = true,
       .where = "localhost",
       .port = 4000},
      {.value = "connect:[::1]:4000", .ok = true, .kind = LineKind::Connect, .where = "::1", .port = 4000},
      {.value = "utf8:listen:2323",
       .ok = true,
       .kind = LineKind::Listen,
       .telnet = true,
       .utf8 = true,
       .where = "127.0.0.1",
       .port = 2323},
      {.value = "utf8:telnet:fd:4",
       .ok = true,
       .kind = LineKind::Fd,
       .telnet = true,
       .utf8 = true,
       .where = "4"},
      {.value = "telnet:utf8:fd:4",
       .ok = true,
       .kind = LineKind::Fd,
       .telnet = true,
       .utf8 = true,
       .where = "4"},
      // Any descriptor number the kernel can give is a setting; whether it is
      // open is the line's business (the hand-over once read this one as fd
      // 10000000 while the line refused it).
      {.value = "fd:10000000", .ok = true, .kind = LineKind::Fd, .where = "10000000"},
      {.value = "fd:2147483647", .ok = true, .kind = LineKind::Fd, .where = "2147483647"},
      {.value = "/dev/ttyUSB0", .ok = true, .kind = LineKind::Device, .where = "/dev/ttyUSB0"},
      {.value = longest, .ok = true, .kind = LineKind::Device, .where = longest},
      {.value = "fd:", .ok = false},
      {.value = "fd:-1", .ok = false},
      {.value = "fd:+3", .ok = false},
      {.value = "fd: 3", .ok = false},
      {.value = "fd:\t3", .ok = false},
      {.value = "fd:3x", .ok = false},
      {.value = "fd:2147483648", .ok = false},
      {.value = "fd:99999999999999999999", .ok = false},
      {.value = "stdiox", .ok = false},
      {.value = "stdio:", .ok = false},
      {.value = "listen:", .ok = false},
      {.value = "listen:70000", .ok = false},
      {.value = "listen:0", .ok = false},
      {.value = "connect:host:", .ok = false},
      {.value = "connect::23", .ok = false},
      {.value = "telnet:/dev/ttyS0", .ok = false},
      {.value = tooLong, .ok = false},
      {.value = "COM1", .ok = false},
      {.value = "", .ok = false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    LineSetting setting;
    char reason[200] = {};
    bool ok = ParseLineSetting(r.value.c_str(), 1, &setting, reason, sizeof reason);
    ASSERT_EQ(ok, r.ok) << reason;
    // The hand-over reads the descriptor of the same setting the line opens.
    const int descriptor = !ok                               ? -1
                           : setting.kind == LineKind::Stdio ? 0
                           : setting.kind == LineKind::Fd    ? setting.fd
                                                             : -1;
    EXPECT_EQ(SettingDescriptor(r.value.c_str()), descriptor);
    if (!ok) {
      EXPECT_NE(std::strstr(reason, "VELK_COM1"), nullptr) << reason;
      continue;
    }
    EXPECT_EQ(setting.kind, r.kind);
    EXPECT_EQ(setting.telnet, r.telnet);
    EXPECT_EQ(setting.utf8, r.utf8);
    if (r.kind == LineKind::Fd) {
      EXPECT_EQ(std::to_string(setting.fd), r.where);
    }
    if (r.kind == LineKind::Listen || r.kind == LineKind::Connect) {
      EXPECT_EQ(setting.host, r.where);
      EXPECT_EQ(setting.tcpPort, r.port);
    }
    if (r.kind == LineKind::Device) {
      EXPECT_EQ(setting.path, r.where);
    }
  }
  LineSetting setting;
  char reason[100];
  ASSERT_TRUE(ParseLineSetting(nullptr, 3, &setting, reason, sizeof reason));
  EXPECT_EQ(setting.kind, LineKind::Device);
  EXPECT_STREQ(setting.path, "/dev/ttyS2");  // COM3
  EXPECT_EQ(SettingDescriptor(nullptr), -1);
}

// Each kind's row: the line describes itself in a form the parser reads back
// as the same line, and a value the parser does not know lists every kind.
TEST(LineSettingTest, EveryKindReadsBackItsOwnDescription) {
  const char* samples[] = {"stdio", "fd:7", "listen:[::1]:2323", "connect:10.0.0.1:23", "/dev/ttyS1"};
  static_assert(std::size(samples) == kLineKindCount);
  for (int i = 0; i < kLineKindCount; ++i) {
    SCOPED_TRACE(samples[i]);
    LineSetting setting, again;
    char reason[200] = {}, described[300] = {};
    ASSERT_TRUE(ParseLineSetting(samples[i], 1, &setting, reason, sizeof reason)) << reason;
    EXPECT_EQ(setting.kind, kLineKinds[i].kind);
    DescribeLineSetting(setting, described, sizeof described);
    ASSERT_TRUE(ParseLineSetting(described, 1, &again, reason, sizeof reason)) << described << ": " << reason;
    EXPECT_EQ(again.kind, setting.kind);
    EXPECT_EQ(again.fd, setting.fd);
    EXPECT_STREQ(again.host, setting.host);
    EXPECT_EQ(again.tcpPort, setting.tcpPort);
    EXPECT_STREQ(again.path, setting.path);
  }
  LineSetting setting;
  char reason[300] = {};
  ASSERT_FALSE(ParseLineSetting("COM1", 2, &setting, reason, sizeof reason));
  for (const LineKindRow& row : kLineKinds) EXPECT_NE(std::strstr(reason, row.form), nullptr) << reason;
}

int NoDelay(int fd) {
  int on = -1;
  socklen_t len = sizeof on;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len);
  return on;
}

// Each line value carries bytes both ways, and a hang-up of the other end turns
// the carrier off within one poll. Every TCP line sends its blocks at once,
// without waiting for the caller's delayed ACK, and a host's TCP socket gets
// its own setting back at the end.
TEST_F(PlatformLineTest, EveryLineValueCarriesBytesAndSeesTheHangup) {
  enum Kind { Fd, TelnetFd, TcpFd, Connect, TelnetConnect, Listen, Pty };
  for (Kind kind : {Fd, TelnetFd, TcpFd, Connect, TelnetConnect, Listen, Pty}) {
    SCOPED_TRACE(kind);
    int peer = -1, server = -1, port = 0, hostFd = -1;
    std::thread caller;
    bool telnet = kind == TelnetFd || kind == TelnetConnect || kind == Listen;
    bool tcp = kind == TcpFd || kind == Connect || kind == TelnetConnect || kind == Listen;
    switch (kind) {
      case Fd: peer = PairLine(""); break;
      case TelnetFd: peer = PairLine("telnet:"); break;
      case TcpFd:
        server = ListenOn(&port);
        hostFd = ConnectRetry(port);  // the host's end of its caller's connection
        setenv("VELK_COM1", ("fd:" + std::to_string(hostFd)).c_str(), 1);
        break;
      case Connect:
      case TelnetConnect:
        server = ListenOn(&port);
        // localhost is read without the C library's resolver, as numbers are
        setenv("VELK_COM1",
               ((kind == TelnetConnect ? "telnet:connect:localhost:" : "connect:") + std::to_string(port))
                   .c_str(),
               1);
        break;
      case Listen:
        port = FreePort();
        setenv("VELK_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        caller = std::thread([&] { peer = ConnectRetry(port); });
        break;
      case Pty: {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        setenv("VELK_COM1", ptsname(master), 1);
        peer = master;
        break;
      }
    }
    ASSERT_EQ(fossil.Init(0), kFossilAnswer);
    if (caller.joinable()) caller.join();
    if (server >= 0) {
      peer = accept(server, nullptr, nullptr);
      close(server);
    }
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(fossil.Status(0) & kStatusCarrier);
    if (tcp) {
      EXPECT_EQ(NoDelay(LineDriverLine(0)->OutFd()), 1);
    }

    Send("Hello\r\n\x1b[1;33m");
    std::string got = ReadFor(peer);
    EXPECT_EQ(telnet ? TelnetData(got) : got, "Hello\r\n\x1b[1;33m");

    WriteAll(peer, "abc");
    EXPECT_EQ(Receive(3), "abc");

    close(peer);
    ClockWaitForInput();  // one poll of the key wait
    EXPECT_FALSE(fossil.Status(0) & kStatusCarrier);
    // Receive returns at once after a hang-up, and nothing blocks on the gone caller.
    long start = NowMs();
    EXPECT_EQ(fossil.Receive(0), 0);
    Send(std::string(20000, 'x'));
    EXPECT_LT(NowMs() - start, 500);
    fossil.Deinit(0);
    if (hostFd >= 0) {
      EXPECT_EQ(NoDelay(hostFd), 0);
      close(hostFd);
    }
  }
}

// stdio is the host's own stream: a socket here, and a pty put in raw mode.
TEST_F(PlatformLineTest, StdioOnASocketAndOnARawPty) {
  for (bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "socket");
    int peer, doorSide;
    if (pty) {
      ASSERT_EQ(openpty(&peer, &doorSide, nullptr, nullptr, nullptr), 0);
    } else {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      peer = sv[1], doorSide = sv[0];
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The door's side: standard input and output are the line.
      dup2(doorSide, 0);
      dup2(doorSide, 1);
      close(doorSide);
      close(peer);
      setenv("VELK_COM1", "stdio", 1);
      FossilDriver& f = TheFossil();
      if (f.Init(0) != kFossilAnswer) _exit(10);
      termios t;
      if (pty && (tcgetattr(0, &t) != 0 || (t.c_lflag & (ECHO | ICANON | ISIG)) || (t.c_oflag & OPOST) ||
                  (t.c_iflag & ICRNL)))
        _exit(11);
      for (char c : std::string("ready\n")) f.Transmit(0, static_cast<uint8_t>(c));
      SyncOutput();
      std::string in;
      while (in.size() < 3) {
        if (!(f.Status(0) & kStatusCarrier)) _exit(12);
        if (f.Status(0) & kStatusDataWaiting)
          in.push_back(static_cast<char>(f.Receive(0)));
        else
          ClockWaitForInput();
      }
      // A raw pty passes CR and LF as they are; a socket folds CR LF into CR.
      if (in != (pty ? std::string("\r\n\x03") : std::string("\r\x03q"))) _exit(13);
      for (char c : std::string("done")) f.Transmit(0, static_cast<uint8_t>(c));
      f.Flush(0);
      f.Deinit(0);
      if (pty && (tcgetattr(0, &t) != 0 || !(t.c_lflag & ECHO))) _exit(14);  // modes given back
      _exit(0);
    }
    close(doorSide);
    EXPECT_EQ(ReadFor(peer, 2000).substr(0, 6), "ready\n");
    WriteAll(peer, pty ? "\r\n\x03" : "\r\n\x03q");
    EXPECT_EQ(ReadFor(peer, 2000), "done");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(peer);
  }
}

// An unusable value or a failed open: no answer, a reason on stderr, no carrier.
TEST_F(PlatformLineTest, UnusableLinesDoNotAnswerAndShowNoCarrier) {
  for (const char* value : {"nonsense", "fd:987", "connect:1", "/nonexistent/tty", "/dev/null"}) {
    SCOPED_TRACE(value);
    setenv("VELK_COM1", value, 1);
    testing::internal::CaptureStderr();
    EXPECT_NE(fossil.Init(0), kFossilAnswer);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("VELK_COM1"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(fossil.Status(0) & kStatusCarrier, 0);
    EXPECT_EQ(fossil.Receive(0), 0);
    fossil.Transmit(0, 'x');  // harmless
  }
}

// A host's port that never takes the connection (its queue full, so the
// door's SYNs go unanswered): before, connect: waited for it 136 s, deaf to
// SIGTERM. The wait is bounded, and a signal ends it at once.
TEST_F(PlatformLineTest, AConnectThatIsNeverTakenIsBoundedAndEndsOnASignal) {
  const int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(ls, 0), 0);
  socklen_t len = sizeof addr;
  getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  // The queue holds one connection that nobody accepts; no more fit.
  const int first = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const int second = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  setenv("VELK_COM1", ("connect:" + std::to_string(port)).c_str(), 1);

  LineSetConnectLimit(400);
  testing::internal::CaptureStderr();
  long start = NowMs();
  EXPECT_NE(fossil.Init(0), kFossilAnswer);
  const long took = NowMs() - start;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GE(took, 350);
  EXPECT_LT(took, 2000);
  EXPECT_NE(err.find("connect to 127.0.0.1:" + std::to_string(port) + ": no answer within 1 s"),
            std::string::npos)
      << err;
  LineSetConnectLimit(0);
  fossil.Deinit(0);

  // With the door's own limit, SIGTERM ends the wait.
  std::thread term([] {
    usleep(200000);
    kill(getpid(), SIGTERM);
  });
  testing::internal::CaptureStderr();
  start = NowMs();
  try {
    EXPECT_NE(fossil.Init(0), kFossilAnswer);
  } catch (const Exited&) {
  }
  term.join();
  EXPECT_LT(NowMs() - start, 2000);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("interrupted by a signal"), std::string::npos) << err;
  close(first);
  close(second);
  close(ls);
}

// The statically linked build has no name lookup of the system's: a host name
// other than localhost is refused with a reason that says so, while localhost
// and numbers still connect and listen.
TEST_F(PlatformLineTest, StaticBuildRefusesHostNamesButTakesLocalhostAndNumbers) {
  const bool was = LineRefuseHostNames(true);
  for (const char* value :
       {"connect:bbs.example:4000", "telnet:connect:bbs.example:4000", "listen:bbs.example:2323"}) {
    SCOPED_TRACE(value);
    setenv("VELK_COM1", value, 1);
    testing::internal::CaptureStderr();
    EXPECT_NE(fossil.Init(0), kFossilAnswer);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bbs.example: host names other than localhost need the dynamically linked velkdoor"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("give the address as a number"), std::string::npos) << err;
    EXPECT_EQ(fossil.Status(0) & kStatusCarrier, 0);
    fossil.Deinit(0);
  }
  for (std::string host : {"localhost", "127.0.0.1", "[::1]"}) {
    SCOPED_TRACE(host);
    int port = 0;
    int server = ListenOn(&port);
    if (host == "[::1]") {
      close(server);
      server = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in6 a = {};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      socklen_t len = sizeof a;
      if (bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(server, 1) != 0) {
        close(server);
        continue;  // no IPv6 loopback on this machine
      }
      getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin6_port);
    }
    setenv("VELK_COM1", ("connect:" + host + ":" + std::to_string(port)).c_str(), 1);
    ASSERT_EQ(fossil.Init(0), kFossilAnswer);
    int peer = accept(server, nullptr, nullptr);
    close(server);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(fossil.Status(0) & kStatusCarrier);
    fossil.Deinit(0);
    close(peer);
  }
  int port = FreePort(), peer = -1;
  setenv("VELK_COM1", ("listen:localhost:" + std::to_string(port)).c_str(), 1);
  std::thread caller([&] { peer = ConnectRetry(port); });
  EXPECT_EQ(fossil.Init(0), kFossilAnswer);
  caller.join();
  EXPECT_GE(peer, 0);
  fossil.Deinit(0);
  if (peer >= 0) close(peer);
  LineRefuseHostNames(was);
}

// ---- raw sockets: CR LF and CR NUL are one CR, also split across reads ----

TEST_F(PlatformLineTest, RawSocketFoldsCrLfAndCrNul) {
  int peer = PairLine("");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  WriteAll(peer, std::string("a\r\nb\r\0c\r", 8));
  EXPECT_EQ(Receive(6), "a\rb\rc\r");
  ReadFor(peer, 20);
  WriteAll(peer, "\nd\n\n\r\r");  // the LF after a CR of the last read, then bare LFs pass
  EXPECT_EQ(Receive(5), "d\n\n\r\r");
  close(peer);
}

// ---- telnet ----

// What the door asks of a telnet caller as it answers: WILL ECHO, WILL SGA,
// DO SGA, WILL BINARY, DO BINARY.
const std::string kBbsNegotiation("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15);

TEST_F(PlatformLineTest, TelnetDoublesIacAndKeepsNegotiationFromTheDoor) {
  int peer = PairLine("telnet:");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  SyncOutput();
  EXPECT_EQ(ReadFor(peer, 50), kBbsNegotiation);
  Send(
      "A\xFF"
      "B");
  EXPECT_EQ(ReadFor(peer),
            "A\xFF\xFF"
            "B");

  // IAC IAC is a data byte; a command split over three reads; a NOP; CR NUL and CR LF.
  WriteAll(peer, "x\xFF\xFFy");
  EXPECT_EQ(Receive(3), "x\xFFy");
  WriteAll(peer, "1\xFF");
  EXPECT_EQ(Receive(1), "1");
  WriteAll(peer, "\xFD");
  ClockWaitForInput();
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  WriteAll(peer, std::string("\x03"
                             "2\xFF\xF1"
                             "3\r\0"
                             "4\r\n",
                             10));
  EXPECT_EQ(Receive(5), "23\r4\r");
  SyncOutput();
  EXPECT_EQ(ReadFor(peer), "");  // the split DO SGA agreed to the door's own WILL SGA
  // An unknown option is refused, and nothing of it reaches the door.
  WriteAll(peer,
           "\xFF\xFB\x18"
           "\xFF\xFD\x1F"
           "z");
  EXPECT_EQ(Receive(1), "z");
  SyncOutput();
  std::string answers = ReadFor(peer);
  EXPECT_NE(answers.find("\xFF\xFE\x18"), std::string::npos);  // DONT TTYPE
  EXPECT_NE(answers.find("\xFF\xFC\x1F"), std::string::npos);  // WONT NAWS
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  close(peer);
}

TEST_F(PlatformLineTest, TelnetCommandSplitAcrossReadsAndALoneTrailingIac) {
  int peer = PairLine("telnet:");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  SyncOutput();
  EXPECT_EQ(ReadFor(peer, 50), kBbsNegotiation);
  // IAC / DO / NAWS in three reads: no byte of it is a key, and it is answered.
  for (const char* part : {"\xFF", "\xFD", "\x1F"}) {
    WriteAll(peer, part);
    ClockWaitForInput();
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  }
  SyncOutput();
  EXPECT_EQ(ReadFor(peer), "\xFF\xFC\x1F");  // WONT NAWS
  // A lone IAC at the end of a read waits for its second byte.
  WriteAll(peer, "k\xFF");
  EXPECT_EQ(Receive(1), "k");
  ClockWaitForInput();
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  WriteAll(peer, "\xFFm");
  EXPECT_EQ(Receive(2), "\xFFm");
  close(peer);
}

TEST_F(PlatformLineTest, ListenNegotiatesAsABbsDoes) {
  int port = FreePort();
  setenv("VELK_COM1", ("listen:" + std::to_string(port)).c_str(), 1);
  int peer = -1;
  std::thread caller([&] { peer = ConnectRetry(port); });
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  caller.join();
  ASSERT_GE(peer, 0);
  SyncOutput();
  EXPECT_EQ(ReadFor(peer), kBbsNegotiation);
  // Deinit closes a connection of the door's own.
  fossil.Deinit(0);
  char b;
  EXPECT_EQ(read(peer, &b, 1), 0);
  close(peer);
}

// ---- utf8: ----

TEST_F(PlatformLineTest, Utf8LineSpeaksUnicodeBothWays) {
  int peer = PairLine("utf8:");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  Send("\xC9\xCD\xBB\xB0\xDB\x1B[0m\r\n");
  EXPECT_EQ(ReadFor(peer), "╔═╗░█\x1B[0m\r\n");
  // Box drawing and accents come back as CP437; what has no glyph is dropped,
  // and so is a broken sequence.
  WriteAll(peer, "║é☃\xC3x┼");
  EXPECT_EQ(Receive(4), "\xBA\x82x\xC5");
  close(peer);
}

// ---- a CP437 line's keys from a UTF-8 terminal ----

struct KeyCase {
  const char* name;
  std::string in;
  std::string out;  // what the door receives, in CP437
};

// Whole sequences of characters CP437 has become them, of those it lacks one
// "?"; everything else is the bytes themselves, each the CP437 character it is.
TEST(Cp437KeyDecoderTest, TakesUtf8OfCp437CharactersAndLeavesEveryOtherByte) {
  const KeyCase cases[] = {
      {"accent", "Caf\xC3\xA9!", "Caf\x82!"},
      {"box drawing and shade", "\xE2\x95\x91\xE2\x96\x91", "\xBA\xB0"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"lone high bytes", "\x82\x9B\xFF\xB0", "\x82\x9B\xFF\xB0"},
      {"lead then ASCII", "\xE0x\xC3 ", "\xE0x\xC3 "},
      {"lead then lead", "\xC3\xC3\xA9", "\xC3\x82"},
      {"lead then a cut sequence", "\xE2\x95\xC3\xA9", "\xE2\x95\x82"},
      {"a character CP437 lacks is one key", "\xE2\x82\xAC", "?"},
      {"two of them, then a letter", "\xC5\x93\xE2\x82\xACx", "??x"},
      {"a control glyph is never made", "\xE2\x98\xBA", "?"},
      {"four bytes, not CP437", "\xF0\x9F\x98\x80", "?"},
      {"one CP437 has only below 80h", "\xE2\x86\x91", "?"},
      {"overlong", "\xC1\x81\xE0\x80\x80", "\xC1\x81\xE0\x80\x80"},
      {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"ASCII and controls", "a\x1B[A\r\x7F", "a\x1B[A\r\x7F"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Cp437KeyDecoder keys;
    std::string got;
    uint8_t out[4];
    for (char ch : c.in) got.append(reinterpret_cast<char*>(out), keys.Push(static_cast<uint8_t>(ch), out));
    got.append(reinterpret_cast<char*>(out), keys.Release(out));
    EXPECT_EQ(got, c.out);
    EXPECT_FALSE(keys.Holding());
  }
  // A held start is given up as its own bytes.
  Cp437KeyDecoder keys;
  uint8_t out[4];
  EXPECT_EQ(keys.Push(0xE2, out), 0u);
  EXPECT_EQ(keys.Push(0x95, out), 0u);
  EXPECT_TRUE(keys.Holding());
  ASSERT_EQ(keys.Release(out), 2u);
  EXPECT_EQ(out[0], 0xE2);
  EXPECT_EQ(out[1], 0x95);
}

// On the real line, plain and telnet: a sequence split across reads is still
// one key, and a lone lead byte becomes its CP437 character once the rest has
// not come, woken by a wait that would otherwise last seconds.
TEST_F(PlatformLineTest, Cp437LineTakesUtf8KeysWholeAndLoneBytesAsThey) {
  for (const char* prefix : {"", "telnet:"}) {
    SCOPED_TRACE(*prefix ? prefix : "plain");
    int peer = PairLine(prefix);
    ASSERT_EQ(fossil.Init(0), kFossilAnswer);
    ReadFor(peer, 50);  // the telnet negotiation

    WriteAll(peer, "\xC3\xA9\x82");
    EXPECT_EQ(Receive(2), "\x82\x82");

    WriteAll(peer, "\xE2");
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
    WriteAll(peer, "\x95");
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
    WriteAll(peer, "\x91z");
    EXPECT_EQ(Receive(2), "\xBAz");
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);

    // A character CP437 lacks, cut across two reads: one key, "?".
    WriteAll(peer, "\xE2\x82");
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
    WriteAll(peer, "\xAC!");
    EXPECT_EQ(Receive(2), "?!");
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);

    WriteAll(peer, "\xE0");
    const long start = NowMs();
    while (!(fossil.Status(0) & kStatusDataWaiting) && NowMs() - start < 5000)
      ClockWaitForInputUntil(TheClock().Seconds() + 5);
    EXPECT_LT(NowMs() - start, 2500);
    EXPECT_EQ(fossil.Receive(0), 0xE0);

    // Receive itself waits no longer for a lone one.
    WriteAll(peer, "\xC3");
    EXPECT_EQ(fossil.Receive(0), 0xC3);

    // A sleep is no wait for keys: a held key past its wait does not wake it
    // over and over (the process takes next to no CPU while it sleeps).
    WriteAll(peer, "\xE2");
    ClockWaitForInput();  // sees it readable: the next look takes it in
    EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
    ASSERT_GE(LineDriverHeldMs(), 0);
    timespec before, after;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    ClockSleep(400);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const long cpuMs = (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
    EXPECT_LT(cpuMs, 150);
    EXPECT_EQ(Receive(1), "\xE2");
    fossil.Deinit(0);
    close(peer);
    LineDriverReset();
  }
}

// ---- the output queue ----

TEST_F(PlatformLineTest, AScreenLeavesInAHandfulOfWrites) {
  int doorFd;
  int peer = PairLine("", &doorFd);
  int big = 1 << 20;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  Line* line = LineDriverLine(0);
  ASSERT_NE(line, nullptr);
  // A full coloured screen: 25 rows of 80 characters with colour changes, about 4 KiB.
  std::string screen = "\x1b[2J\x1b[H";
  for (int row = 0; row < 25; ++row) {
    screen += "\x1b[1;3" + std::to_string(row % 8) + "m";
    for (int i = 0; i < 12; ++i) screen += "\xC4\xC4\xC4\xC4\x1b[0m ab";
    screen += "\r\n";
  }
  ASSERT_GT(screen.size(), 3000u);
  long before = line->writeCalls;
  for (char c : screen) fossil.Transmit(0, static_cast<uint8_t>(c));
  EXPECT_EQ(line->writeCalls, before);  // nothing written before the sync point
  ClockWaitForInput();                  // the key wait is a sync point
  EXPECT_EQ(line->writeCalls - before, 1);
  // A screen larger than the queue's high mark goes out in a few writes.
  before = line->writeCalls;
  for (int i = 0; i < 5; ++i)
    for (char c : screen) fossil.Transmit(0, static_cast<uint8_t>(c));
  SyncOutput();
  EXPECT_LE(line->writeCalls - before, 4);
  EXPECT_EQ(ReadFor(peer).size(), screen.size() * 6);
  close(peer);
}

// A block goes out exactly as its bytes would one by one: the same bytes after
// telnet and UTF-8, in the same writes, on each kind of line.
TEST_F(PlatformLineTest, ABlockGoesOutAsItsBytesWouldOneByOne) {
  std::string block;
  for (int i = 0; i < 20000; ++i)
    block.push_back(static_cast<char>((i * 7) & 0xFF));  // IAC and high bytes too
  const uint8_t* data = reinterpret_cast<const uint8_t*>(block.data());
  for (const char* prefix : {"", "utf8:", "telnet:"}) {
    SCOPED_TRACE(prefix);
    int doorFd;
    int peer = PairLine(prefix, &doorFd);
    int big = 1 << 20;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ASSERT_EQ(fossil.Init(0), kFossilAnswer);
    Line* line = LineDriverLine(0);
    ASSERT_NE(line, nullptr);
    SyncOutput();
    ReadFor(peer, 50);  // nothing, or the telnet negotiation
    long before = line->writeCalls;
    for (uint8_t c : {uint8_t('x'), uint8_t('y')}) fossil.Transmit(0, c);  // a queue not empty at the start
    fossil.TransmitBlock(0, data, block.size());
    SyncOutput();
    long blockWrites = line->writeCalls - before;
    std::string byBlock = ReadFor(peer);
    before = line->writeCalls;
    for (uint8_t c : {uint8_t('x'), uint8_t('y')}) fossil.Transmit(0, c);
    for (uint8_t c : block) fossil.Transmit(0, c);
    SyncOutput();
    EXPECT_EQ(line->writeCalls - before, blockWrites);
    std::string byByte = ReadFor(peer);
    EXPECT_GT(byByte.size(), block.size());
    EXPECT_TRUE(byBlock == byByte);
    LineDriverReset();
    close(peer);
  }
}

// A line found empty is not read again until a poll reports it or a moment
// has passed; a key, bytes that come while the door is busy, and a hang-up
// are all still seen.
TEST_F(PlatformLineTest, AnEmptyLineIsReadAgainOnlyAfterAPollOrAMoment) {
  int peer = PairLine("");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  Line* line = LineDriverLine(0);
  ASSERT_NE(line, nullptr);
  long reads = line->readCalls;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(line->readCalls - reads, 1);
  // A key: the poll reports it, one read takes it, and the looks after it are free.
  std::thread typer([&] {
    usleep(20000);
    WriteAll(peer, "k");
  });
  ClockWaitForInput();
  typer.join();
  ClockWaitForInput();  // the first wait may have ended at a whole second before the key came
  reads = line->readCalls;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(fossil.Receive(0), 'k');
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(line->readCalls - reads, 1);
  // Bytes that come while the door is busy and does not poll are seen soon after.
  WriteAll(peer, "x");
  usleep(30000);
  EXPECT_TRUE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(fossil.Receive(0), 'x');
  // A hang-up is noticed at the next poll.
  EXPECT_TRUE(fossil.Status(0) & kStatusCarrier);
  close(peer);
  long start = NowMs();
  ClockWaitForInput();
  EXPECT_LT(NowMs() - start, 500);
  EXPECT_FALSE(fossil.Status(0) & kStatusCarrier);
}

// A wait of a span for the caller's next byte is one wait: a byte ends it with
// time left, a quiet span ends it with none, and the look after a quiet span
// reads nothing.
TEST_F(PlatformLineTest, AWaitOfASpanEndsAtTheCallersByteOrAtItsEnd) {
  int peer = PairLine("");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  Line* line = LineDriverLine(0);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  long reads = line->readCalls;
  EXPECT_EQ(ClockWaitForInputMs(30), 0);
  EXPECT_FALSE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(line->readCalls - reads, 0);
  std::thread typer([&] {
    usleep(20000);
    WriteAll(peer, "k");
  });
  EXPECT_GT(ClockWaitForInputMs(10000), 0);
  typer.join();
  EXPECT_TRUE(fossil.Status(0) & kStatusDataWaiting);
  EXPECT_EQ(fossil.Receive(0), 'k');
  LineDriverReset();
  close(peer);
}

// ---- deinit leaves the host's caller connected ----

TEST_F(PlatformLineTest, DeinitOnFdLeavesTheSocketOpenForTheHost) {
  int doorFd;
  int peer = PairLine("", &doorFd);
  int flags = fcntl(doorFd, F_GETFL);
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  Send("bye");
  fossil.Flush(0);
  fossil.Deinit(0);
  EXPECT_EQ(ReadFor(peer), "bye");
  EXPECT_EQ(fcntl(doorFd, F_GETFL), flags);  // the host's flags are back
  // The host carries on with its caller on the same socket.
  WriteAll(doorFd, "menu");
  EXPECT_EQ(ReadFor(peer), "menu");
  WriteAll(peer, "k");
  char b = 0;
  EXPECT_EQ(read(doorFd, &b, 1), 1);
  EXPECT_EQ(b, 'k');
  close(peer);
  close(doorFd);
}

// Deinit ends the door's use of each kind of line as its row says: the
// host's stream stays open for the host, the door's own connection and a
// device are closed, and the caller's side sees the end.
TEST_F(PlatformLineTest, DeinitEndsEachKindAsItsRowSays) {
  for (LineKind kind : {LineKind::Fd, LineKind::Connect, LineKind::Listen, LineKind::Device}) {
    SCOPED_TRACE(static_cast<int>(kind));
    int peer = -1, server = -1, port = 0, doorFd = -1;
    std::thread caller;
    switch (kind) {
      case LineKind::Fd: peer = PairLine("", &doorFd); break;
      case LineKind::Connect:
        server = ListenOn(&port);
        setenv("VELK_COM1", ("connect:" + std::to_string(port)).c_str(), 1);
        break;
      case LineKind::Listen:
        port = FreePort();
        setenv("VELK_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        caller = std::thread([&] { peer = ConnectRetry(port); });
        break;
      case LineKind::Device: {
        peer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(peer, 0);
        grantpt(peer);
        unlockpt(peer);
        setenv("VELK_COM1", ptsname(peer), 1);
        break;
      }
      case LineKind::Stdio: break;
    }
    ASSERT_EQ(fossil.Init(0), kFossilAnswer);
    if (caller.joinable()) caller.join();
    if (server >= 0) {
      peer = accept(server, nullptr, nullptr);
      close(server);
    }
    ASSERT_GE(peer, 0);
    const int lineFd = LineDriverLine(0)->InFd();
    Send("bye");
    fossil.Flush(0);
    fossil.Deinit(0);
    const std::string got = ReadFor(peer);
    EXPECT_EQ(LineKindOf(kind).telnetAlways ? TelnetData(got) : got, "bye");
    // Only the host's own descriptor outlives the door's use of it.
    const bool hostKeeps = kind == LineKind::Fd;
    EXPECT_EQ(LineKindOf(kind).end == LineEnd::HostKeeps, hostKeeps);
    EXPECT_EQ(fcntl(lineFd, F_GETFD) >= 0, hostKeeps);
    // The caller's side: an end of stream (or, on a pty, EIO) once the door
    // has let go; nothing to read while the host still holds the stream.
    pollfd p = {peer, POLLIN, 0};
    char b;
    const bool ended = poll(&p, 1, 200) > 0 && read(peer, &b, 1) <= 0;
    EXPECT_EQ(ended, !hostKeeps);
    close(peer);
    if (hostKeeps) close(doorFd);
  }
}

TEST_F(PlatformLineTest, ReopenKeepsTheLineAndTheIdentNamesIt) {
  int peer = PairLine("telnet:");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);  // DoorReopen initialises again
  uint8_t info[kFossilInfoSize];
  fossil.DriverInfo(0, info, sizeof info);
  EXPECT_EQ(info[0], kFossilInfoSize);
  uint32_t far = info[4] | (info[5] << 8) | (info[6] << 16) | (static_cast<uint32_t>(info[7]) << 24);
  std::string ident = fossil.IdentText(far);
  EXPECT_NE(ident.find("COM1"), std::string::npos) << ident;
  EXPECT_NE(ident.find("telnet:fd:"), std::string::npos) << ident;
  EXPECT_LE(ident.size(), 79u);
  EXPECT_STREQ(fossil.IdentText(0x12345678), "");
  close(peer);
}

// ---- a hang-up or a signal ends the visit within a second ----

TEST_F(PlatformLineTest, HangupDuringASleepEndsTheVisitAtOnce) {
  int peer = PairLine("");
  SessionState.sessionOpen = SessionState.online = true;
  SessionState.baudRate = 38400;
  SessionState.comPort = 1;
  SessionState.hooks.onCarrierLost = ThrowOnCarrierLost;
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  std::thread hangup([&] {
    usleep(100000);
    close(peer);
  });
  long start = NowMs();
  EXPECT_THROW(ClockSleep(5000), CarrierLost);
  hangup.join();
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_EQ(carrierLostCalls, 1);
}

TEST_F(PlatformLineTest, HangupAfterFlushIsNotReportedAgain) {
  int peer = PairLine("");
  SessionState.sessionOpen = SessionState.online = true;
  SessionState.baudRate = 38400;
  SessionState.comPort = 1;
  SessionState.hooks.onCarrierLost = CountCarrierLost;
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  close(peer);
  ClockSleep(20);  // a hook that returns: reported once, and the visit goes on
  ClockSleep(20);
  EXPECT_EQ(carrierLostCalls, 1);
  // DoorExit's own pause after the flush is no lost carrier.
  int peer2 = PairLine("");
  ASSERT_EQ(fossil.Init(1), 0);  // no VELK_COM2
  fossil.Deinit(0);
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  fossil.Flush(0);
  close(peer2);
  ClockSleep(50);
  EXPECT_EQ(carrierLostCalls, 1);
}

TEST_F(PlatformLineTest, SigtermDuringASleepEndsTheVisitAsALostCarrier) {
  int peer = PairLine("");
  SessionState.sessionOpen = SessionState.online = true;
  SessionState.baudRate = 38400;
  SessionState.comPort = 1;
  SessionState.exitCode = 0;
  SessionState.hooks.onCarrierLost = CountCarrierLost;  // returns: the signal still ends it
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  std::thread term([] {
    usleep(100000);
    kill(getpid(), SIGTERM);
  });
  long start = NowMs();
  try {
    ClockSleep(5000);
    ADD_FAILURE() << "the sleep outlived SIGTERM";
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 0);
  }
  term.join();
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_EQ(carrierLostCalls, 1);
  EXPECT_FALSE(fossil.Status(0) & kStatusCarrier);
  close(peer);
}

TEST_F(PlatformLineTest, SignalWithoutASessionEndsTheWaitingProgram) {
  std::thread term([] {
    usleep(50000);
    kill(getpid(), SIGHUP);
  });
  long start = NowMs();
  try {
    for (int i = 0; i < 5; ++i) ClockWaitForInput();
    ADD_FAILURE() << "the wait outlived SIGHUP";
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 128 + SIGHUP);
  }
  term.join();
  EXPECT_LT(NowMs() - start, 1000);
}

// Waiting for input never spins: with nothing coming, one wait lasts until the
// next whole second begins.
TEST_F(PlatformLineTest, WaitForInputSleepsToTheNextSecond) {
  int peer = PairLine("");
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  int64_t s0 = TheClock().Seconds();
  while (TheClock().Seconds() == s0) ClockWaitForInput();  // align to a second
  int64_t s1 = TheClock().Seconds();
  int waits = 0;
  while (TheClock().Seconds() == s1) {
    ClockWaitForInput();
    ++waits;
  }
  EXPECT_LE(waits, 2);
  // Input ends the wait at once.
  std::thread typer([&] {
    usleep(50000);
    WriteAll(peer, "k");
  });
  long start = NowMs();
  ClockWaitForInput();
  typer.join();
  EXPECT_LT(NowMs() - start, 500);
  EXPECT_TRUE(fossil.Status(0) & kStatusDataWaiting);
  close(peer);
}

}  // namespace

namespace {

// The kit on the real line and clock: a key from the socket, output to it, and
// a hang-up that ends the visit through the kit's own carrier watch.
TEST_F(PlatformLineTest, TheKitRunsOnTheRealLine) {
  int peer = PairLine("");
  DoorInit();
  DoorOpen(1, 38400, 38400, "Joe Caller", "Joe Caller", 3600, EmuAnsi, 25);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_NE(std::string(SessionState.fossilIdent.c_str()).find("fd:"), std::string::npos);
  DoorWrite("Press a key");
  // The prompt goes out when the key wait begins, before the caller answers.
  std::thread caller([&] {
    if (ReadFor(peer, 500) == "Press a key") WriteAll(peer, "k");
  });
  EXPECT_EQ(DoorGetKey(), 'k');
  caller.join();
  close(peer);
  long start = NowMs();
  try {
    DoorGetKey();
    ADD_FAILURE() << "the key wait outlived the hang-up";
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_FALSE(SessionState.online);
}

// A caller who reads slowly but steadily is no stalled caller: every byte
// arrives, in order, also what was still queued when the door began to wait
// for a key, and the line keeps its carrier.
TEST_F(PlatformLineTest, ACallerWhoReadsSlowlyGetsEverything) {
  int doorFd;
  int peer = PairLine("", &doorFd);
  int small = 4096;
  setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  LineSetStallLimit(300);
  ASSERT_EQ(fossil.Init(0), kFossilAnswer);
  std::string block;
  for (int i = 0; i < 60000; ++i) block.push_back(static_cast<char>('a' + i % 26));
  std::string got;
  std::thread reader([&] {
    // 8 KiB every 50 ms at most: never quiet for as long as the stall limit.
    for (long end = NowMs() + 10000; got.size() < block.size() && NowMs() < end;) {
      usleep(50000);
      char buf[8192];
      ssize_t r = read(peer, buf, sizeof buf);
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    }
  });
  fossil.TransmitBlock(0, reinterpret_cast<const uint8_t*>(block.data()), block.size());
  for (long end = NowMs() + 10000; !LineDriverLine(0)->QueueEmpty() && NowMs() < end;) ClockWaitForInput();
  reader.join();
  EXPECT_TRUE(got == block) << got.size() << " of " << block.size();
  EXPECT_TRUE(fossil.Status(0) & kStatusCarrier);
  LineSetStallLimit(0);
  close(peer);
}

// What ended a visit, as its hook saw it.
const char* endedBy = "";
void RecordTimeOut() {
  endedBy = "time limit";
  TimeExceeded();
}
void RecordIdleTimeout() {
  endedBy = "inactivity limit";
  IdleTimeout();
}
void RecordCarrierLost() {
  endedBy = "carrier lost";
  LostCarrier();
}

// A caller who stops reading, with the window full, neither keeps the node past
// the time limit or the inactivity limit nor for ever: taking nothing for the
// stall limit counts as a hang-up.
TEST_F(PlatformLineTest, ACallerWhoTakesNothingStillMeetsTheLimits) {
  struct Row {
    const char* endedBy;
    int32_t seconds, idleLimit;
    long stallMs;
  } rows[] = {
      {"time limit", 1, 180, 2500},
      {"inactivity limit", 3600, 1, 2500},
      {"carrier lost", 3600, 180, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endedBy);
    int doorFd;
    int peer = PairLine("", &doorFd);
    // The caller's side is full: nothing the door writes from now on is taken.
    int small = 4096;
    setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fcntl(doorFd, F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'f');
    while (write(doorFd, fill.data(), fill.size()) > 0) {
    }
    LineSetStallLimit(row.stallMs);
    // Should the door hang on the caller, the caller reads and hangs up after
    // a while, so that the test fails rather than hangs.
    std::atomic<bool> over{false};
    std::thread rescue([&] {
      for (long end = NowMs() + 10000; !over && NowMs() < end;) usleep(10000);
      if (over) return;
      ReadFor(peer, 20);
      shutdown(peer, SHUT_RDWR);
    });
    DoorInit();
    DoorOpen(1, 38400, 38400, "Joe Caller", "Joe Caller", row.seconds, EmuAnsi, 25);
    SessionState.idleLimit = row.idleLimit;
    SessionState.hooks.onTimeOut = RecordTimeOut;
    SessionState.hooks.onIdleTimeout = RecordIdleTimeout;
    SessionState.hooks.onCarrierLost = RecordCarrierLost;
    endedBy = "";
    long start = NowMs();
    try {
      DoorWrite("Press a key");
      DoorGetKey();
      ADD_FAILURE() << "the key wait returned";
    } catch (const Exited&) {
    }
    EXPECT_LT(NowMs() - start, 6000);
    EXPECT_STREQ(endedBy, row.endedBy);
    over = true;
    rescue.join();
    LineSetStallLimit(0);
    LineDriverReset();
    close(peer);
    close(doorFd);
  }
}

// A caller who takes a few bytes now and then is no stall, yet a long screen
// going out to it must not keep the node past the time limit: the visit ends
// within a few seconds of it, not when the screen is out.
TEST_F(PlatformLineTest, ACallerWhoTricklesStillMeetsTheTimeLimit) {
  int doorFd;
  int peer = PairLine("", &doorFd);
  int small = 4096;
  setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::atomic<bool> over{false};
  std::thread trickle([&] {
    char b[16];
    for (long end = NowMs() + 10000; !over && NowMs() < end;) {
      usleep(100000);
      (void)!read(peer, b, sizeof b);
    }
    if (!over) shutdown(peer, SHUT_RDWR);  // fail rather than hang
  });
  DoorInit();
  DoorOpen(1, 38400, 38400, "Joe Caller", "Joe Caller", 1, EmuAnsi, 25);
  SessionState.hooks.onTimeOut = RecordTimeOut;
  SessionState.hooks.onCarrierLost = RecordCarrierLost;
  endedBy = "";
  long start = NowMs();
  const std::string screen(255, 'x');
  try {
    DoorWrite(TextView(screen.data(), 255));
    for (int i = 0; i < 800; ++i) DoorWrite(TextView(screen.data(), 250));
    DoorGetKey();
    ADD_FAILURE() << "the key wait returned";
  } catch (const Exited&) {
  }
  EXPECT_LT(NowMs() - start, 6000);
  // Whichever the next key wait sees first: the limit, or the line given up.
  EXPECT_TRUE(std::string(endedBy) == "time limit" || std::string(endedBy) == "carrier lost") << endedBy;
  over = true;
  trickle.join();
  LineDriverReset();
  close(peer);
  close(doorFd);
}

}  // namespace
