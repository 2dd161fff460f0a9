#include "platform/line_kinds.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/now_ms.h"
#include "platform/signals.h"

namespace {

long connectLimit = kConnectLimitMs;
bool (*fdInherited)(int) = nullptr;

bool Fail(char* reason, std::size_t n, const char* what, const char* detail) {
  std::snprintf(reason, n, "%s: %s", what, detail);
  return false;
}

// The address of a host given as a number, or "localhost", read without the
// C library's name lookup; nullptr for any other name.
addrinfo* LoopbackOrNumeric(const char* host, int port, sockaddr_storage* storage, addrinfo* one) {
  const char* name = std::strcmp(host, "localhost") == 0 ? "127.0.0.1" : host;
  *storage = {};
  *one = {};
  one->ai_socktype = SOCK_STREAM;
  auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
  if (inet_pton(AF_INET, name, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    one->ai_family = AF_INET;
    one->ai_addrlen = sizeof *v4;
  } else if (inet_pton(AF_INET6, name, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    one->ai_family = AF_INET6;
    one->ai_addrlen = sizeof *v6;
  } else {
    return nullptr;
  }
  one->ai_addr = reinterpret_cast<sockaddr*>(storage);
  return one;
}

// Whether host names other than localhost are refused: a statically linked
// program would look them up through the system's resolver modules, loaded at
// run time, which must be of the C library version it was built with.
#ifdef VELK_STATIC_PROGRAM
bool namesRefused = true;
#else
bool namesRefused = false;
#endif

// The addresses of the host of a listen: or connect: line: a number or
// localhost as it stands, another name through the C library's lookup (in
// *looked, for freeaddrinfo). nullptr with a reason when there is none.
addrinfo* Addresses(const LineSetting& setting, bool passive, sockaddr_storage* storage, addrinfo* one,
                    addrinfo** looked, char* reason, std::size_t n) {
  *looked = nullptr;
  if (addrinfo* res = LoopbackOrNumeric(setting.host, setting.tcpPort, storage, one)) return res;
  if (namesRefused) {
    std::snprintf(reason, n,
                  "%s: host names other than localhost need the dynamically linked velkdoor "
                  "(this one is static); give the address as a number",
                  setting.host);
    return nullptr;
  }
#ifdef VELK_STATIC_PROGRAM
  (void)passive;
  return nullptr;  // the static program has no lookup linked in
#else
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  char port[16];
  std::snprintf(port, sizeof port, "%d", setting.tcpPort);
  int rc = getaddrinfo(setting.host, port, &hints, looked);
  if (rc != 0) {
    *looked = nullptr;
    Fail(reason, n, setting.host, gai_strerror(rc));
    return nullptr;
  }
  return *looked;
#endif
}

int ListenAndAccept(const LineSetting& setting, char* reason, std::size_t n) {
  sockaddr_storage storage;
  addrinfo one;
  addrinfo* looked = nullptr;
  addrinfo* res = Addresses(setting, true, &storage, &one, &looked, reason, n);
  if (!res) return -1;
  int ls = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  if (ls >= 0) setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (ls < 0 || bind(ls, res->ai_addr, res->ai_addrlen) != 0 || listen(ls, 1) != 0) {
    std::snprintf(reason, n, "listen on %s:%d: %s", setting.host, setting.tcpPort, std::strerror(errno));
    if (looked) freeaddrinfo(looked);
    if (ls >= 0) close(ls);
    return -1;
  }
  if (looked) freeaddrinfo(looked);
  // Whoever connects first is the caller; a signal gives up the wait.
  for (;;) {
    pollfd p[2] = {{ls, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    int r = poll(p, SignalWakeFd() >= 0 ? 2 : 1, -1);
    if (PendingSignal()) {
      close(ls);
      Fail(reason, n, "listen", "interrupted by a signal");
      return -1;
    }
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (p[0].revents & POLLIN)) {
      int fd = accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        close(ls);
        return fd;
      }
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) break;
    }
  }
  std::snprintf(reason, n, "accept on port %d: %s", setting.tcpPort, std::strerror(errno));
  close(ls);
  return -1;
}

// One connect, waited for no longer than the limit, and given up at once when
// a signal comes: a host's port that never accepts (its queue full) held the
// door in a blocking connect for over two minutes, deaf to SIGTERM. 0, or the
// errno; EINTR for a signal.
int ConnectOne(int fd, const addrinfo* a) {
  if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  const long deadline = NowMs() + connectLimit;
  for (;;) {
    if (PendingSignal()) return EINTR;
    const long left = deadline - NowMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p[2] = {{fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int r = poll(p, SignalWakeFd() >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return errno;
    if (r > 0 && p[0].revents) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
      return err;
    }
  }
}

int ConnectTo(const LineSetting& setting, char* reason, std::size_t n) {
  sockaddr_storage storage;
  addrinfo one;
  addrinfo* looked = nullptr;
  addrinfo* res = Addresses(setting, false, &storage, &one, &looked, reason, n);
  if (!res) return -1;
  int err = 0;
  for (addrinfo* a = res; a; a = a->ai_next) {
    int fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = ConnectOne(fd, a);
    if (err == 0) {
      if (looked) freeaddrinfo(looked);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    close(fd);
    if (err == EINTR) break;
  }
  if (looked) freeaddrinfo(looked);
  if (err == EINTR)
    std::snprintf(reason, n, "connect to %s:%d: interrupted by a signal", setting.host, setting.tcpPort);
  else if (err == ETIMEDOUT)
    std::snprintf(reason, n, "connect to %s:%d: no answer within %ld s", setting.host, setting.tcpPort,
                  (connectLimit + 999) / 1000);
  else
    std::snprintf(reason, n, "connect to %s:%d: %s", setting.host, setting.tcpPort, std::strerror(err));
  return -1;
}

// ---- each kind's opening ----

bool OpenStdio(const LineSetting&, OpenedStream* stream, char* reason, std::size_t n) {
  if (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0)
    return Fail(reason, n, "stdio", "standard input or output is closed");
  stream->inFd = 0, stream->outFd = 1;
  return true;
}

bool OpenFd(const LineSetting& setting, OpenedStream* stream, char* reason, std::size_t n) {
  if (fcntl(setting.fd, F_GETFD) < 0) {
    std::snprintf(reason, n, "fd:%d: the descriptor is not open", setting.fd);
    return false;
  }
  // Only a descriptor the host passed on: one the door opened itself (its
  // log, its signal pipe) is no caller's line.
  if (fdInherited && !fdInherited(setting.fd)) {
    std::snprintf(reason, n, "fd:%d: not a descriptor the door was started with", setting.fd);
    return false;
  }
  stream->inFd = stream->outFd = setting.fd;
  return true;
}

bool OpenListen(const LineSetting& setting, OpenedStream* stream, char* reason, std::size_t n) {
  const int fd = ListenAndAccept(setting, reason, n);
  stream->inFd = stream->outFd = fd;
  return fd >= 0;
}

bool OpenConnect(const LineSetting& setting, OpenedStream* stream, char* reason, std::size_t n) {
  const int fd = ConnectTo(setting, reason, n);
  stream->inFd = stream->outFd = fd;
  return fd >= 0;
}

bool OpenDevice(const LineSetting& setting, OpenedStream* stream, char* reason, std::size_t n) {
  const int fd = open(setting.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(reason, n, setting.path, std::strerror(errno));
  if (!isatty(fd)) {
    close(fd);
    return Fail(reason, n, setting.path, "not a serial device or terminal");
  }
  stream->inFd = stream->outFd = fd;
  return true;
}

// ---- what --check finds of each kind ----

// What an open descriptor is, in a word.
const char* KindOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return nullptr;
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode)) return ::isatty(fd) ? "a terminal" : "a character device";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISREG(st.st_mode)) return "a regular file (no caller can type into it)";
  return "open";
}

CheckResult LookStdio(const LineSetting&, const char* lead, char* out, std::size_t size) {
  const char* in = KindOf(0);
  const char* outKind = KindOf(1);
  if (!in || !outKind) {
    std::snprintf(out, size, "%sstandard input and output, but %s is not open", lead,
                  !in ? "standard input" : "standard output");
    return kCheckProblem;
  }
  std::snprintf(out, size, "%sstandard input (%s) and output (%s)", lead, in, outKind);
  return kCheckOk;
}

CheckResult LookFd(const LineSetting& setting, const char* lead, char* out, std::size_t size) {
  const char* kind = KindOf(setting.fd);
  if (!kind) {
    std::snprintf(out, size, "%sdescriptor %d, which is not open here (the host passes it to the door)", lead,
                  setting.fd);
    return kCheckProblem;
  }
  std::snprintf(out, size, "%sdescriptor %d (%s)", lead, setting.fd, kind);
  return kCheckOk;
}

CheckResult LookListen(const LineSetting& setting, const char* lead, char* out, std::size_t size) {
  std::snprintf(out, size, "%sthe door listens on %s:%d for one telnet caller (not tried: nothing is opened)",
                lead, setting.host, setting.tcpPort);
  return kCheckOk;
}

CheckResult LookConnect(const LineSetting& setting, const char* lead, char* out, std::size_t size) {
  std::snprintf(out, size, "%sthe door connects to %s:%d, which the host opens for it (not tried)", lead,
                setting.host, setting.tcpPort);
  return kCheckOk;
}

CheckResult LookDevice(const LineSetting& setting, const char* lead, char* out, std::size_t size) {
  struct stat st;
  if (::stat(setting.path, &st) != 0) {
    std::snprintf(out, size, "%sthe device %s: %s", lead, setting.path, std::strerror(errno));
    return kCheckProblem;
  }
  if (!S_ISCHR(st.st_mode)) {
    std::snprintf(out, size, "%s%s is not a device", lead, setting.path);
    return kCheckProblem;
  }
  if (::access(setting.path, R_OK | W_OK) != 0) {
    std::snprintf(out, size,
                  "%sthe device %s: %s (the door's user needs read and write access, often "
                  "the dialout group)",
                  lead, setting.path, std::strerror(errno));
    return kCheckProblem;
  }
  std::snprintf(out, size, "%sthe device %s, raw 8N1", lead, setting.path);
  return kCheckOk;
}

// In the order of LineKind, as kLineKinds is.
constexpr LineKindActions kActions[kLineKindCount] = {
    {.kind = LineKind::Stdio, .open = OpenStdio, .look = LookStdio},
    {.kind = LineKind::Fd, .open = OpenFd, .look = LookFd},
    {.kind = LineKind::Listen, .open = OpenListen, .look = LookListen},
    {.kind = LineKind::Connect, .open = OpenConnect, .look = LookConnect},
    {.kind = LineKind::Device, .open = OpenDevice, .look = LookDevice},
};

// A kind added to LineKind without its actions leaves a row empty or out of order.
constexpr bool ActionsComplete() {
  for (int i = 0; i < kLineKindCount; ++i)
    if (static_cast<int>(kActions[i].kind) != i || !kActions[i].open || !kActions[i].look) return false;
  return true;
}
static_assert(ActionsComplete(), "every line kind needs its row of actions, in the order of LineKind");

}  // namespace

const LineKindActions& LineActionsOf(LineKind kind) { return kActions[static_cast<int>(kind)]; }

bool LineRefuseHostNames(bool refused) {
  const bool was = namesRefused;
#ifdef VELK_STATIC_PROGRAM
  refused = true;  // nothing to look a name up with
#endif
  namesRefused = refused;
  return was;
}

void LineSetConnectLimit(long ms) { connectLimit = ms > 0 ? ms : kConnectLimitMs; }
void LineSetInheritedCheck(bool (*inherited)(int fd)) { fdInherited = inherited; }
