#include "platform/line.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line_kinds.h"
#include "platform/now_ms.h"
#include "platform/signals.h"

namespace {

long stallLimit = kStallLimitMs;
long keyHold = kKeyHoldMs;

// The options the door will do: it echoes and suppresses go-ahead, and binary
// goes both ways. Everything else a caller proposes is refused.
const telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

bool IsSocket(int fd) {
  int type;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

bool IsTcp(int fd) {
  int protocol = 0;
  socklen_t len = sizeof protocol;
  return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) == 0 && protocol == IPPROTO_TCP;
}

void KeepAlive(int fd) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // A caller whose connection died silently is noticed in about two minutes.
  int idle = 60, interval = 15, count = 4;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

speed_t SpeedFor(long baud) {
  struct {
    long baud;
    speed_t speed;
  } static const kSpeeds[] = {
      {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
  };
  for (const auto& s : kSpeeds)
    if (s.baud == baud) return s.speed;
  return 0;
}

// The gone-caller errors of a read or a write.
bool IsHangupErrno(int e) {
  return e == EPIPE || e == ECONNRESET || e == EIO || e == ENOTCONN || e == ETIMEDOUT || e == EBADF ||
         e == ENXIO || e == EHOSTUNREACH || e == ENETDOWN || e == ENETUNREACH;
}

}  // namespace

void LineTelnetEvent(telnet_t*, void* event, void* user) {
  Line* line = static_cast<Line*>(user);
  telnet_event_t* ev = static_cast<telnet_event_t*>(event);
  switch (ev->type) {
    case TELNET_EV_DATA: line->Take(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size); break;
    case TELNET_EV_SEND: line->Emit(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size); break;
    default:
      // Commands, negotiation and subnegotiation never reach the door; a
      // protocol error from the caller is not the door's error.
      break;
  }
}

namespace {
void TelnetHandler(telnet_t* t, telnet_event_t* ev, void* user) { LineTelnetEvent(t, ev, user); }
}  // namespace

Line::Line() = default;

void LineSetStallLimit(long ms) { stallLimit = ms > 0 ? ms : kStallLimitMs; }
void LineSetKeyHold(long ms) { keyHold = ms > 0 ? ms : kKeyHoldMs; }

Line::~Line() {
  if (telnet_) telnet_free(telnet_);
  delete savedTios_;
}

void Line::SetRaw(int fd, bool device, long baud) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  savedTios_ = new termios(t);
  tiosFd_ = fd;
  // No echo, no CR translation, no output processing, no signals: 8 bits through.
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  t.c_cflag |= CS8 | CREAD;
  if (device) {
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // leaving must not drop DTR
    speed_t sp = SpeedFor(baud);
    if (sp) {
      cfsetispeed(&t, sp);
      cfsetospeed(&t, sp);
    }
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  int bits;
  modemLines_ = device && !(t.c_cflag & CLOCAL) && ioctl(fd, TIOCMGET, &bits) == 0;
}

bool Line::Open(const LineSetting& setting, long baud, char* reason, std::size_t n) {
  if (open_) return true;
  setting_ = setting;
  hungUp_ = false;
  outLen_ = inHead_ = inLen_ = 0;
  backlog_ = false;
  afterCr_ = false;
  quietSince_ = -1;
  utf8_.Reset();
  cp437Keys_.Reset();
  OpenedStream stream;
  if (!LineActionsOf(setting.kind).open(setting, &stream, reason, n)) return false;
  inFd_ = stream.inFd, outFd_ = stream.outFd;
  DescribeLineSetting(setting, describe_, sizeof describe_);
  socket_ = IsSocket(inFd_);
  tty_ = isatty(inFd_);
  // Raw clients on sockets and pipes send CR LF for Enter; a serial line or a
  // terminal passes every byte.
  foldCr_ = !tty_;
  const LineKindRow& kind = LineKindOf(setting.kind);
  if (tty_) SetRaw(inFd_, kind.serial, baud);
  if (socket_) KeepAlive(inFd_);
  // The queue goes out in whole blocks already; Nagle would only hold the last
  // one of a screen back until the caller's delayed ACK comes (about 40 ms).
  // A host's own socket gets its setting back at the end.
  savedNoDelay_ = -1;
  if (IsTcp(outFd_)) {
    socklen_t len = sizeof savedNoDelay_;
    if (!kind.hostStream || getsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &savedNoDelay_, &len) != 0)
      savedNoDelay_ = -1;
    int on = 1;
    setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  // Nothing blocks: the waits are polls. The host's flags come back at the end.
  savedInFlags_ = fcntl(inFd_, F_GETFL);
  if (savedInFlags_ >= 0) fcntl(inFd_, F_SETFL, savedInFlags_ | O_NONBLOCK);
  if (outFd_ != inFd_) {
    savedOutFlags_ = fcntl(outFd_, F_GETFL);
    if (savedOutFlags_ >= 0) fcntl(outFd_, F_SETFL, savedOutFlags_ | O_NONBLOCK);
  }
  if (setting.telnet) {
    telnet_ = telnet_init(kTelopts, TelnetHandler, 0, this);
    // As a BBS answers a call: the door echoes, no go-ahead, 8-bit clean, so
    // the caller's telnet goes to character mode without local echo. The
    // option table keeps each option's state both ways (RFC 1143), so a caller
    // whose telnet already agreed with the host is not asked into a loop.
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  }
  plainOut_ = !telnet_ && !setting_.utf8;
  open_ = true;
  return true;
}

void Line::Restore() {
  if (savedTios_) {
    termios t = *savedTios_;
    if (LineKindOf(setting_.kind).serial) t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(tiosFd_, TCSANOW, &t);
    delete savedTios_;
    savedTios_ = nullptr;
  }
  if (savedInFlags_ >= 0) fcntl(inFd_, F_SETFL, savedInFlags_);
  if (savedOutFlags_ >= 0) fcntl(outFd_, F_SETFL, savedOutFlags_);
  // The host's socket goes back to its own choice of Nagle.
  if (savedNoDelay_ >= 0) setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &savedNoDelay_, sizeof savedNoDelay_);
  savedInFlags_ = savedOutFlags_ = savedNoDelay_ = -1;
}

void Line::Close() {
  if (!open_) return;
  Restore();
  switch (LineKindOf(setting_.kind).end) {
    case LineEnd::HostKeeps: break;  // the host carries on with its caller
    case LineEnd::Close: close(inFd_); break;
    case LineEnd::HangUp: {
      // Unread input would turn the close into a reset that loses the last output.
      uint8_t buf[512];
      while (recv(inFd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
      shutdown(inFd_, SHUT_WR);
      close(inFd_);
      break;
    }
  }
  if (telnet_) telnet_free(telnet_);
  telnet_ = nullptr;
  open_ = false;
  inFd_ = outFd_ = -1;
}

bool Line::IsTerminal(unsigned long rdev) const {
  if (!open_) return false;
  struct stat st;
  return fstat(inFd_, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

short Line::HangupEvents() const { return socket_ ? POLLRDHUP : 0; }

void Line::HangUp() {
  hungUp_ = true;
  outLen_ = 0;
  backlog_ = false;
}

// ---- output ----

void Line::Emit(const uint8_t* p, std::size_t n) {
  while (n > 0) {
    if (outLen_ == kOutCap) {
      Sync();
      if (outLen_ == kOutCap) outLen_ = 0;  // could not be written: the line is gone
    }
    std::size_t k = kOutCap - outLen_;
    if (k > n) k = n;
    std::memcpy(out_ + outLen_, p, k);
    outLen_ += k;
    p += k;
    n -= k;
  }
}

void Line::PutSlow(uint8_t ch) {
  if (!open_ || hungUp_) return;
  uint8_t buf[4];
  std::size_t n = 1;
  buf[0] = ch;
  // Control codes stay control codes for the caller's terminal.
  if (setting_.utf8 && ch >= 0x80) n = Utf8Encode(Cp437ToUnicode(ch), buf);
  if (telnet_)
    telnet_send(telnet_, reinterpret_cast<const char*>(buf), n);
  else
    Emit(buf, n);
  if (outLen_ >= kOutHigh) Sync();
}

void Line::PutBlock(const uint8_t* p, std::size_t n) {
  if (!plainOut_) {
    for (std::size_t i = 0; i < n; ++i) Put(p[i]);
    return;
  }
  // As Put byte by byte: the queue is written out each time it reaches kOutHigh.
  while (n > 0 && open_ && !hungUp_) {
    if (outLen_ >= kOutHigh) {
      PutSlow(*p++);
      --n;
      continue;
    }
    std::size_t k = kOutHigh - outLen_;
    if (k > n) k = n;
    std::memcpy(out_ + outLen_, p, k);
    outLen_ += k;
    p += k;
    n -= k;
    if (outLen_ == kOutHigh) Sync();
  }
}

void Line::Sync(int maxWaitMs) {
  if (!open_) return;
  if (PendingSignal()) HangUp();  // the host has said the caller is gone: nothing more goes out
  long deadline = -1;
  std::size_t done = 0, doneAtLook = 0;
  while (done < outLen_ && !hungUp_) {
    ssize_t r = write(outFd_, out_ + done, outLen_ - done);
    if (r > 0) {
      ++writeCalls;
      bytesWritten += r;
      done += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The caller reads slowly: wait for room, but not past a hang-up, a
      // signal or the bound; a caller who has taken nothing for the stall
      // limit, in this wait or since an earlier one left bytes behind, is gone.
      const long now = NowMs();
      if (!backlog_ || done > doneAtLook) {
        progressMs_ = now;
        doneAtLook = done;
        backlog_ = true;
      }
      long left = progressMs_ + stallLimit - now;
      // A caller who takes a little now and then is no stall, but must not keep
      // the node past the visit's limits either: no key wait comes while a
      // screen is still going out, so the limits are asked here once a second.
      if (left <= 0 || VisitPastLimits()) {
        HangUp();
        break;
      }
      if (left > 1000) left = 1000;
      if (maxWaitMs >= 0) {
        if (deadline < 0) deadline = now + maxWaitMs;
        if (deadline - now < left) left = deadline - now;
        if (left <= 0) break;
      }
      pollfd p[2] = {{outFd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
      int pr = poll(p, SignalWakeFd() >= 0 ? 2 : 1, static_cast<int>(left));
      if (PendingSignal()) {
        HangUp();
        break;
      }
      if (pr > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
        HangUp();
        break;
      }
      continue;
    }
    HangUp();  // EPIPE, ECONNRESET, EIO: the caller is gone
    break;
  }
  if (done >= outLen_ || hungUp_) {
    outLen_ = 0;
    backlog_ = false;
  } else {
    std::memmove(out_, out_ + done, outLen_ - done);
    outLen_ -= done;
  }
}

void Line::Drain(int maxMs) {
  if (!open_) return;
  long deadline = NowMs() + maxMs;
  const long taken = bytesWritten;
  Sync(maxMs);
  // The door is on its way out: a caller who took nothing in all that time
  // will not take the rest, and the waits after this one need not wait again.
  if (outLen_ > 0 && bytesWritten == taken) HangUp();
  if (!tty_ || hungUp_) return;
  // tcdrain could wait for ever on a stalled serial line: look at the queue instead.
  for (;;) {
    int queued = 0;
    if (ioctl(outFd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (NowMs() >= deadline) return;
    poll(nullptr, 0, 10);
  }
}

// ---- input ----

void Line::TakeByte(uint8_t b) {
  if (inLen_ >= kInCap) return;
  in_[(inHead_ + inLen_) % kInCap] = b;
  ++inLen_;
}

void Line::Take(const uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    if (foldCr_ || telnet_) {
      // CR LF and CR NUL are Enter: one CR.
      bool drop = afterCr_ && (b == 0x0A || b == 0x00);
      afterCr_ = b == 0x0D;
      if (drop) continue;
    }
    if (setting_.utf8) {
      uint32_t cp;
      if (!utf8_.Push(b, &cp)) continue;
      int c = UnicodeToCp437(cp);
      if (c >= 0) TakeByte(static_cast<uint8_t>(c));
    } else {
      uint8_t got[4];
      const std::size_t k = cp437Keys_.Push(b, got);
      for (std::size_t j = 0; j < k; ++j) TakeByte(got[j]);
      if (cp437Keys_.Holding()) heldSinceMs_ = NowMs();
    }
  }
}

int Line::HoldMsLeft() const {
  if (!cp437Keys_.Holding()) return -1;
  const long left = keyHold - (NowMs() - heldSinceMs_);
  return left > 0 ? static_cast<int>(left) : 0;
}

// The rest of a held key has not come in time: the bytes are the CP437
// characters they are (a CP437 caller's own box-drawing or Greek letters).
void Line::ReleaseStaleHold() {
  if (HoldMsLeft() != 0) return;
  uint8_t got[4];
  const std::size_t k = cp437Keys_.Release(got);
  for (std::size_t j = 0; j < k; ++j) TakeByte(got[j]);
}

bool Line::ReadSome() {
  if (!open_ || hungUp_) return false;
  std::size_t room = kInCap - inLen_;
  if (room == 0) return false;
  uint8_t buf[kInCap];
  ssize_t r = read(inFd_, buf, room);
  ++readCalls;
  if (r > 0) {
    // Less than was asked for: the descriptor held no more just now.
    if (static_cast<std::size_t>(r) < room)
      NoteQuiet();
    else
      quietSince_ = -1;
    if (telnet_) {
      uint8_t guarded[kInCap + 2];
      std::size_t n = telnetGuard_.Filter(buf, static_cast<std::size_t>(r), guarded);
      telnet_recv(telnet_, reinterpret_cast<const char*>(guarded), n);
    } else
      Take(buf, static_cast<std::size_t>(r));
    return true;
  }
  if (r == 0) {
    HangUp();  // end of the stream: the caller has gone
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    NoteQuiet();
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && IsHangupErrno(errno)) {
    HangUp();
  }
  return false;
}

void Line::NoteQuiet() { quietSince_ = NowMs(); }

bool Line::KnownQuiet() const { return quietSince_ >= 0 && NowMs() - quietSince_ < kQuietTrustMs; }

void Line::NotePoll(bool watchedInput, short revents) {
  if (revents != 0 || !watchedInput)
    quietSince_ = -1;  // input, a hang-up, or nothing known: read at the next look
  else
    NoteQuiet();
}

bool Line::Waiting() {
  if (inLen_ > 0) return true;
  if (KnownQuiet()) {
    ReleaseStaleHold();
    return inLen_ > 0;
  }
  // Take in what is there now (telnet may turn all of it into nothing).
  for (int i = 0; i < 4 && inLen_ == 0 && !KnownQuiet() && ReadSome(); ++i) {
  }
  if (inLen_ == 0) ReleaseStaleHold();
  return inLen_ > 0;
}

uint8_t Line::Get() {
  while (inLen_ == 0) {
    if (!open_ || hungUp_) return 0;
    if (ReadSome()) continue;
    if (hungUp_) return 0;
    ReleaseStaleHold();
    if (inLen_ > 0) break;
    Sync();  // about to wait: what was written must be seen first
    pollfd p[2] = {{inFd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int hold = HoldMsLeft();
    poll(p, SignalWakeFd() >= 0 ? 2 : 1, hold >= 0 && hold < 1000 ? hold : 1000);
    quietSince_ = -1;
    if (PendingSignal()) return 0;
  }
  uint8_t b = in_[inHead_];
  inHead_ = (inHead_ + 1) % kInCap;
  --inLen_;
  return b;
}

bool Line::Carrier() {
  if (!open_ || hungUp_) return false;
  if (inLen_ == 0) Waiting();  // notices an end of stream
  if (hungUp_) return false;
  if (modemLines_) {
    int bits = 0;
    if (ioctl(inFd_, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
  }
  return !hungUp_;
}
