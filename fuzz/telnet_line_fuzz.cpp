// The caller's line with the telnet protocol, in process over a socket pair.
// Structured runs send a payload wrapped in telnet (0xFF doubled, negotiation,
// subnegotiation and NOPs between the bytes, written in pieces of any size):
// the door receives exactly the payload, with CR LF and CR NUL as one CR, and
// never a byte of a command. Raw runs send any bytes at all, with or without
// UTF-8: no crash, and never more bytes out than went in.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "platform/line.h"
#include "doorkit/line_setting.h"

namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kNop = 241;
constexpr uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254;

struct Stream {
  const uint8_t* p;
  std::size_t n;
  bool More() const { return n > 0; }
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// The wire form of a fuzz stream, and the payload it carries.
void Build(Stream in, std::string& wire, std::string& payload) {
  while (in.More()) {
    const uint8_t b = in.Next();
    if (b != kIac) {
      wire += static_cast<char>(b);
      payload += static_cast<char>(b);
      continue;
    }
    const uint8_t c = in.Next();
    const uint8_t opt = in.Next();
    switch (c % 7) {
      case 0: wire += {char(kIac), char(kNop)}; break;
      case 1: wire += {char(kIac), char(kWill), char(opt)}; break;
      case 2: wire += {char(kIac), char(kWont), char(opt)}; break;
      case 3: wire += {char(kIac), char(kDo), char(opt)}; break;
      case 4: wire += {char(kIac), char(kDont), char(opt)}; break;
      case 5: {
        // Any option, COMPRESS2 (86) included: the line drops a compression
        // start the door never offered, so what follows still arrives.
        wire += {char(kIac), char(kSb), char(opt)};
        for (int k = c / 7 % 9; k > 0 && in.More(); --k) {
          const uint8_t s = in.Next();
          wire += static_cast<char>(s);
          if (s == kIac) wire += static_cast<char>(kIac);
        }
        wire += {char(kIac), char(kSe)};
        break;
      }
      default:  // the data byte FFh
        wire += {char(kIac), char(kIac)};
        payload += static_cast<char>(kIac);
        break;
    }
  }
}

// What the door receives of the payload: CR LF and CR NUL as CR, then, on
// this CP437 line, a UTF-8 key of a CP437 character as that character.
std::string Folded(const std::string& payload) {
  std::string folded;
  bool afterCr = false;
  for (unsigned char b : payload) {
    const bool drop = afterCr && (b == 0x0A || b == 0x00);
    afterCr = b == 0x0D;
    if (!drop) folded += static_cast<char>(b);
  }
  std::string out;
  Cp437KeyDecoder keys;
  uint8_t taken[4];
  for (unsigned char b : folded) out.append(reinterpret_cast<char*>(taken), keys.Push(b, taken));
  out.append(reinterpret_cast<char*>(taken), keys.Release(taken));
  return out;
}

void Discard(int fd) {
  char buf[4096];
  while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

int Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Everything the line can take in now. The door learns of new input from the
// clock's poll; this loop tells the line the same way.
void Receive(Line& line, int fd, std::string& got) {
  for (int rounds = 0; rounds < 100000; ++rounds) {
    while (line.Waiting()) got += static_cast<char>(line.Get());
    if (Unread(fd) == 0) return;
    line.NotePoll(true, POLLIN);
  }
  __builtin_trap();  // input that never drains
}

// A sleep that a signal cannot cut short (libFuzzer's timeout alarm lands
// here often): a held key must be past its hold when the last look is made.
void SleepAtLeast(long ms) {
  timespec left{ms / 1000, ms % 1000 * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const std::size_t piece = data[1] % 64 + 1;
  const bool structured = !(mode & 1);
  const bool utf8 = !structured && (mode & 2);
  std::string wire, payload;
  if (structured)
    Build(Stream{data + 2, size - 2}, wire, payload);
  else
    wire.assign(reinterpret_cast<const char*>(data + 2), size - 2);

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  // A key cut between pieces waits for its rest however slow the run is; at
  // the end what is still held is let go.
  LineSetKeyHold(3600000);
  std::string got;
  {
    Line line;
    LineSetting setting;
    setting.kind = LineKind::Fd;
    setting.telnet = true;
    setting.utf8 = utf8;
    setting.fd = sv[0];
    char reason[200];
    if (!line.Open(setting, 38400, reason, sizeof reason)) __builtin_trap();
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      const std::size_t n = wire.size() - at < piece ? wire.size() - at : piece;
      if (write(sv[1], wire.data() + at, n) != static_cast<ssize_t>(n)) __builtin_trap();
      Receive(line, sv[0], got);
      line.Sync(0);
      Discard(sv[1]);
    }
    Receive(line, sv[0], got);
    // Only a run that ends inside a key waits out the hold (most do not).
    if (line.HoldMsLeft() >= 0) {
      LineSetKeyHold(1);
      SleepAtLeast(2);
      Receive(line, sv[0], got);
    }
    if (line.HungUp()) __builtin_trap();  // the caller is still there
    line.Close();
  }
  close(sv[0]);
  close(sv[1]);
  if (structured && got != Folded(payload)) {
    if (getenv("FUZZ_DEBUG")) {
      for (unsigned char c : wire) fprintf(stderr, "%02x ", c);
      fprintf(stderr, "\nwant ");
      for (unsigned char c : Folded(payload)) fprintf(stderr, "%02x ", c);
      fprintf(stderr, "\ngot  ");
      for (unsigned char c : got) fprintf(stderr, "%02x ", c);
      fprintf(stderr, "\n");
    }
    __builtin_trap();
  }
  if (got.size() > wire.size()) __builtin_trap();
  return 0;
}
