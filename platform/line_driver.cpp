#include "platform/line_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/process.h"
#include "doorkit/fossil.h"
#include "doorkit/handover.h"
#include "platform/handover_facts.h"
#include "platform/line.h"
#include "doorkit/line_setting.h"
#include "platform/real_clock.h"

namespace {

constexpr int kMaxPorts = 10;               // COM1 to COM10: the drop file names one digit
constexpr uint16_t kIdentSegment = 0xC0DE;  // the made-up segment of the ident far pointers
constexpr int kFlushBoundMs = 3000;

struct Port {
  Line line;
  bool reported = false;  // its hang-up was reported at a safe point
  bool closing = false;   // Flush was called: the door is on its way out
  int32_t baud = 0;       // the speed the kit asked for, used when the line opens
  char ident[80] = {};
  // The host's hand-over (the drop file's comm type and handle, the command
  // line's line), used when the line opens.
  FossilHandover handover;
  char lineArgument[256] = {};
  // The last decision on the hand-over, which the settings it returns point into.
  HandoverDecision decided;
};

// The ports, each made on its first Init: a door touches the buffers of the
// line it uses only. Iterating visits the ports made so far.
class PortTable {
 public:
  Port& operator[](int i) {
    if (!at_[i]) at_[i] = new Port;
    return *at_[i];
  }
  Port* Made(int i) const { return at_[i]; }
  struct Iterator {
    Port* const* p;
    Port* const* end;
    void Skip() {
      while (p != end && !*p) ++p;
    }
    Port& operator*() const { return **p; }
    Iterator& operator++() {
      ++p;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return p != o.p; }
  };
  Iterator begin() const {
    Iterator it{at_, at_ + kMaxPorts};
    it.Skip();
    return it;
  }
  Iterator end() const { return {at_ + kMaxPorts, at_ + kMaxPorts}; }

 private:
  Port* at_[kMaxPorts] = {};
};

PortTable ports;

// The descriptors the door was started with that stay open across exec: only
// those can be a line the host passed on (the door's own are close-on-exec).
std::vector<int> inherited;

bool Inherited(int fd) {
  for (int have : inherited)
    if (have == fd) return true;
  return false;
}

const char* EnvSetting(int port) {
  char name[24];
  std::snprintf(name, sizeof name, "VELK_COM%d", port + 1);
  return std::getenv(name);
}

// The port the drop file named: the one whose hand-over decides where notes
// and the console may go.
int currentPort = 0;

// The hand-over decided for port from what the host handed over and the
// process finds now (doorkit/handover.h), kept in the port.
const HandoverDecision& Decide(int port, Port& p) {
  FossilHandover h = p.handover;
  h.line = p.lineArgument[0] ? p.lineArgument : nullptr;
  HandoverFacts facts;
  GatherHandoverFacts(port + 1, h, EnvSetting(port), Inherited, &facts);
  p.decided = DecideHandover(facts);
  return p.decided;
}

Port* Open(int port) {
  if (port < 0 || port >= kMaxPorts) return nullptr;
  Port* p = ports.Made(port);
  return p && p->line.IsOpen() ? p : nullptr;
}

class LinuxFossil : public FossilDriver {
 public:
  void Transmit(int port, uint8_t ch) override {
    if (Port* p = Open(port)) p->line.Put(ch);
  }
  void TransmitBlock(int port, const uint8_t* data, std::size_t size) override {
    if (Port* p = Open(port)) p->line.PutBlock(data, size);
  }
  uint8_t Receive(int port) override {
    Port* p = Open(port);
    return p ? p->line.Get() : 0;
  }
  uint16_t Status(int port) override {
    Port* p = Open(port);
    if (!p) return 0;     // no line: no carrier, as a PC without a driver shows it
    uint16_t s = 0x2008;  // AH bit 5: room for output; AL bit 3: always set
    if (p->line.Waiting()) s |= kStatusDataWaiting;
    if (p->line.QueueEmpty()) s |= 0x4000;
    if (p->line.Carrier()) s |= kStatusCarrier;
    return s;
  }
  void SetSpeed(int port, int32_t baud) override {
    if (port >= 0 && port < kMaxPorts) ports[port].baud = baud;
  }
  bool Handover(int port, const FossilHandover& handover) override {
    if (port < 0 || port >= kMaxPorts) return handover.commType != kCommLocal;
    Port& p = ports[port];
    p.handover = handover;
    p.handover.line = nullptr;
    std::snprintf(p.lineArgument, sizeof p.lineArgument, "%s", handover.line ? handover.line : "");
    currentPort = port;
    return Decide(port, p).remote;
  }
  uint16_t Init(int port) override {
    if (port < 0 || port >= kMaxPorts) {
      char note[80];
      std::snprintf(note, sizeof note, "COM%d: no such port (COM1 to COM%d)", port + 1, kMaxPorts);
      SysopNote(note);
      return 0;
    }
    Port& p = ports[port];
    if (p.line.IsOpen()) return kFossilAnswer;  // DoorReopen initialises again
    char name[16];
    std::snprintf(name, sizeof name, "VELK_COM%d", port + 1);
    char handed[32];
    const char* source = "";
    const char* value = LineDriverSetting(port, handed, sizeof handed, &source);
    if (p.decided.lineProblem) {
      // /dev/null, a file, a directory: ending at once as a hang-up would say
      // nothing of why.
      char note[800];
      if (std::strcmp(source, "VELK_COM") == 0)
        std::snprintf(note, sizeof note, "COM%d, VELK_COM%d=%s: %s", port + 1, port + 1, value ? value : "",
                      p.decided.lineProblemReason);
      else
        std::snprintf(note, sizeof note, "COM%d, %s from %s: %s", port + 1, value ? value : "", source,
                      p.decided.lineProblemReason);
      SysopNote(note);
      return 0;
    }
    LineSetting setting;
    char reason[200];
    if (!ParseLineSetting(value, port + 1, &setting, reason, sizeof reason) ||
        !p.line.Open(setting, p.baud, reason, sizeof reason)) {
      char note[240];
      std::snprintf(note, sizeof note, "%s: %s", name, reason);
      SysopNote(note);
      return 0;
    }
    p.reported = p.closing = false;
    char ident[160];
    std::snprintf(ident, sizeof ident, "Velk Linux line driver: COM%d on %s%s%.60s", port + 1,
                  setting.utf8 ? "utf8:" : "",
                  setting.telnet && !LineKindOf(setting.kind).telnetAlways ? "telnet:" : "",
                  p.line.Describe());
    std::memcpy(p.ident, ident, sizeof p.ident - 1);
    p.ident[sizeof p.ident - 1] = 0;
    return kFossilAnswer;
  }
  void Deinit(int port) override {
    if (Port* p = Open(port)) {
      p->line.Sync(kFlushBoundMs);
      p->line.Close();
      p->closing = false;
    }
  }
  void Flush(int port) override {
    if (Port* p = Open(port)) {
      p->closing = true;
      p->line.Drain(kFlushBoundMs);
    }
  }
  void DriverInfo(int port, uint8_t* block, uint16_t size) override {
    uint8_t info[kFossilInfoSize] = {};
    info[0] = kFossilInfoSize;                    // size of the block, a word
    info[2] = 5;                                  // FOSSIL revision level (FSC-0015)
    info[3] = 1;                                  // driver revision
    info[4] = static_cast<uint8_t>(port & 0xFF);  // ident: offset = port,
    info[5] = 0;
    info[6] = kIdentSegment & 0xFF;  // segment = kIdentSegment
    info[7] = kIdentSegment >> 8;
    info[8] = 0x00, info[9] = 0x10;    // input buffer 4096 bytes
    info[12] = 0x00, info[13] = 0x40;  // output buffer 16384 bytes
    info[14] = 0x00, info[15] = 0x40;
    info[16] = 80;
    info[17] = 25;
    std::memcpy(block, info, size < kFossilInfoSize ? size : kFossilInfoSize);
    for (uint16_t i = kFossilInfoSize; i < size; ++i) block[i] = 0;
  }
  const char* IdentText(uint32_t farPointer) override {
    unsigned seg = farPointer >> 16, off = farPointer & 0xFFFF;
    if (seg != kIdentSegment || off >= static_cast<unsigned>(kMaxPorts)) return "";
    const Port* p = ports.Made(static_cast<int>(off));
    return p ? p->ident : "";
  }
};

LinuxFossil driver;

}  // namespace

void LineDriverNoteInherited() {
  inherited.clear();
  LineSetInheritedCheck(Inherited);
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (*end != 0 || end == e->d_name || fd == own) continue;
      const int flags = fcntl(static_cast<int>(fd), F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) inherited.push_back(static_cast<int>(fd));
    }
    closedir(d);
    return;
  }
  for (int fd = 0; fd < 1024; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) inherited.push_back(fd);
  }
}

const char* LineDriverSetting(int port, char* buf, std::size_t size, const char** source) {
  (void)buf;
  (void)size;
  const char* unused = nullptr;
  const char*& from = source ? *source : unused;
  if (port < 0 || port >= kMaxPorts) {
    from = "no such port";
    return nullptr;
  }
  Port& p = ports[port];
  const HandoverDecision& d = Decide(port, p);
  from = p.lineArgument[0] == 0 && EnvSetting(port) ? "VELK_COM" : d.lineSource;
  return d.portDevice ? nullptr : d.line;
}

const HandoverDecision& LineDriverDecision(int port) {
  if (port < 0 || port >= kMaxPorts) port = currentPort;
  return Decide(port, ports[port]);
}

bool LineDriverInheritedFd(int fd) { return Inherited(fd); }

void LineDriverInstall() {
  FossilAttach(&driver);
  AddSyncHandler(LineDriverSync);
  static const WaitSource source = {LineDriverPollFds, LineDriverNoteEvents, LineDriverInputBuffered,
                                    LineDriverHeldMs};
  AddWaitSource(&source);
}

Line* LineDriverLine(int port) {
  Port* p = Open(port);
  return p ? &p->line : nullptr;
}

bool LineDriverTakeHangup(int port) {
  Port* p = Open(port);
  if (!p || p->reported || p->closing || !p->line.HungUp()) return false;
  p->reported = true;
  return true;
}

void LineDriverHangUpAll() {
  for (Port& p : ports)
    if (p.line.IsOpen()) p.line.HangUp();
}

// The queue written out at the end of the program may wait this long for a
// caller who has stopped reading. At every other sync point what fits goes out
// and the rest waits in the queue: the wait that follows (for a key, or a
// sleep) writes it as the caller makes room, so the door's timers go on
// running for a caller who reads slowly or not at all.
constexpr int kExitSyncMs = 3000;

void LineDriverSync() {
  for (Port& p : ports)
    if (p.line.IsOpen()) p.line.Sync(ProcessExiting() ? kExitSyncMs : 0);
}

int LineDriverPollFds(pollfd* fds, int room, bool input) {
  int n = 0;
  for (Port& p : ports) {
    if (!p.line.IsOpen() || p.line.HungUp()) continue;
    const Line& l = p.line;
    // Room on the line matters while output waits in its queue.
    const short out = l.QueueEmpty() ? 0 : POLLOUT;
    const bool oneFd = l.OutFd() == l.InFd();
    if (n < room)
      fds[n++] = {l.InFd(), static_cast<short>((input ? POLLIN : 0) | l.HangupEvents() | (oneFd ? out : 0)),
                  0};
    if (out && !oneFd && n < room) fds[n++] = {l.OutFd(), POLLOUT, 0};
  }
  return n;
}

void LineDriverNoteEvents(const pollfd* fds, int n) {
  for (int i = 0; i < n; ++i) {
    const bool hungUp = fds[i].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL);
    for (Port& p : ports) {
      Line& l = p.line;
      if (!l.IsOpen()) continue;
      if (l.InFd() == fds[i].fd)
        l.NotePoll(fds[i].events & POLLIN, static_cast<short>(fds[i].revents & ~POLLOUT));
      if (l.InFd() == fds[i].fd || l.OutFd() == fds[i].fd) {
        if (hungUp)
          l.HangUp();
        else if (fds[i].revents & POLLOUT)
          l.Sync(0);  // room for what waits in the queue
      }
    }
  }
}

bool LineDriverInputBuffered() {
  for (Port& p : ports)
    if (p.line.IsOpen() && p.line.Buffered()) return true;
  return false;
}

int LineDriverHeldMs() {
  int least = -1;
  for (Port& p : ports) {
    const int held = p.line.IsOpen() ? p.line.HoldMsLeft() : -1;
    if (held >= 0 && (least < 0 || held < least)) least = held;
  }
  return least;
}

void LineDriverRestore() {
  for (Port& p : ports)
    if (p.line.IsOpen()) p.line.Restore();
}

namespace {
bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace

bool LineDriverIsStandardError() {
  struct stat st;
  if (fstat(2, &st) != 0) return false;
  for (Port& p : ports)
    if (p.line.IsOpen() && (SameFile(2, p.line.InFd()) || SameFile(2, p.line.OutFd()))) return true;
  // Before the line opens, and for what a host may relay: the hand-over says.
  return !LineDriverDecision(currentPort).notesToStandardError;
}

void LineDriverReset() {
  for (Port& p : ports) {
    p.line.Close();
    p.reported = p.closing = false;
    p.ident[0] = 0;
    p.handover = FossilHandover{};
    p.lineArgument[0] = 0;
  }
  currentPort = 0;
}
