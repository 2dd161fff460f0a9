#include "platform/handover_facts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit/line_setting.h"
#include "platform/console_lock.h"

extern char** environ;

namespace {

void Describe(int fd, bool (*inherited)(int), StreamFact* s) {
  *s = StreamFact{};
  s->fd = fd;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  s->inherited = inherited ? inherited(fd) : true;
  s->fileDev = static_cast<uint64_t>(st.st_dev);
  s->fileIno = static_cast<uint64_t>(st.st_ino);
  if (S_ISSOCK(st.st_mode))
    s->kind = StreamKind::Socket;
  else if (S_ISFIFO(st.st_mode))
    s->kind = StreamKind::Pipe;
  else if (S_ISDIR(st.st_mode))
    s->kind = StreamKind::Directory;
  else if (S_ISREG(st.st_mode))
    s->kind = StreamKind::RegularFile;
  else if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3))
    s->kind = StreamKind::NullDevice;
  else if (S_ISCHR(st.st_mode) && ::isatty(fd) == 1)
    s->kind = StreamKind::Terminal, s->terminal = static_cast<unsigned long>(st.st_rdev);
  else
    s->kind = StreamKind::Device;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, s->name, sizeof s->name - 1);
  s->name[n > 0 ? n : 0] = 0;
}

void AddStream(int fd, bool (*inherited)(int), HandoverFacts* f) {
  if (fd < 0 || FindStream(*f, fd) || f->streamCount >= kMaxStreamFacts) return;
  Describe(fd, inherited, &f->streams[f->streamCount++]);
}

// A character device as the door meets it: /dev/tty stands for the
// controlling terminal, whichever it is (0 when there is none).
unsigned long DeviceOf(const struct stat& st, const HandoverFacts& f) {
  if (!S_ISCHR(st.st_mode)) return 0;
  if (st.st_rdev == makedev(5, 0)) return f.controllingTerminal;
  return static_cast<unsigned long>(st.st_rdev);
}

// The terminal device a path names, 0 when it names none.
unsigned long PathTerminal(const char* path, const HandoverFacts& f) {
  struct stat st;
  if (!path || !path[0] || ::stat(path, &st) != 0) return 0;
  return DeviceOf(st, f);
}

// The terminal device a line setting's path names (a serial device, a pty).
unsigned long SettingTerminal(const char* value, int port, const HandoverFacts& f) {
  if (!value) return 0;
  LineSetting setting;
  char reason[200];
  if (!ParseLineSetting(value, port, &setting, reason, sizeof reason) || setting.kind != LineKind::Device)
    return 0;
  return PathTerminal(setting.path, f);
}

void AddSettingTerminal(unsigned long terminal, const char* name, int nameLength, HandoverFacts* f) {
  if (terminal == 0 || f->settingTerminalCount >= kMaxSettingTerminals) return;
  NamedTerminal& t = f->settingTerminals[f->settingTerminalCount++];
  t.terminal = terminal;
  std::snprintf(t.setting, sizeof t.setting, "%.*s", nameLength, name);
}

// Every VELK_COM<n> of the environment and the terminals it names: a device
// path, or the descriptors stdio and fd:N read and write.
void SettingTerminals(HandoverFacts* f) {
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "VELK_COM", 8) != 0) continue;
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    const int nameLength = static_cast<int>(eq - *e);
    LineSetting setting;
    char reason[200];
    if (!ParseLineSetting(eq + 1, 1, &setting, reason, sizeof reason)) continue;
    struct stat st;
    auto descriptor = [&](int fd) { return ::fstat(fd, &st) == 0 ? DeviceOf(st, *f) : 0; };
    switch (LineKindOf(setting.kind).stream) {
      case LineStream::Path: AddSettingTerminal(PathTerminal(setting.path, *f), *e, nameLength, f); break;
      case LineStream::StandardStreams:
        AddSettingTerminal(descriptor(0), *e, nameLength, f);
        AddSettingTerminal(descriptor(1), *e, nameLength, f);
        break;
      case LineStream::Descriptor: AddSettingTerminal(descriptor(setting.fd), *e, nameLength, f); break;
      case LineStream::OwnSocket: break;  // a connection the door makes is never a terminal
    }
  }
}

// What /proc/<pid>/stat says of a process's place: after the command name in
// parentheses (which may hold anything): state, ppid, pgrp, session, tty_nr.
struct ProcessPlace {
  long parent = 0, session = 0, tty = 0;
};

bool ReadPlace(const char* statPath, ProcessPlace* place) {
  FILE* in = std::fopen(statPath, "re");
  if (!in) return false;
  char line[1024];
  const std::size_t n = std::fread(line, 1, sizeof line - 1, in);
  std::fclose(in);
  line[n] = 0;
  const char* p = std::strrchr(line, ')');
  return p && std::sscanf(p + 1, " %*c %ld %*d %ld %ld", &place->parent, &place->session, &place->tty) == 3;
}

// The kernel's encoding of a terminal's device in tty_nr: minor in bits 0-7
// and 20-31, major in bits 8-19.
unsigned long TerminalOfTtyNumber(long tty) {
  const unsigned long encoded = static_cast<unsigned long>(tty);
  return static_cast<unsigned long>(
      makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00)));
}

// Whether process leader is among the ancestors of the process whose parent is parent.
bool IsAncestor(long leader, long parent) {
  for (int depth = 0; parent > 1 && depth < 64; ++depth) {
    if (parent == leader) return true;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", parent);
    ProcessPlace up;
    if (!ReadPlace(path, &up)) return false;
    parent = up.parent;
  }
  return false;
}

// Whether process pid has open what name names ("socket:[1234]"): Unknown
// when its descriptors cannot be read (another user's process).
LeaderHandle HoldsOpen(long pid, const char* name) {
  char dirPath[40];
  std::snprintf(dirPath, sizeof dirPath, "/proc/%ld/fd", pid);
  DIR* dir = ::opendir(dirPath);
  if (!dir) return LeaderHandle::Unknown;
  LeaderHandle found = LeaderHandle::NotHeld;
  int looked = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (++looked > 4096) {
      found = LeaderHandle::Unknown;
      break;
    }
    if (e->d_name[0] == '.') continue;
    char path[320], target[64];
    std::snprintf(path, sizeof path, "%s/%s", dirPath, e->d_name);
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    if (n <= 0) {
      if (errno == EACCES || errno == EPERM) found = LeaderHandle::Unknown;
      continue;  // else closed since the listing
    }
    target[n] = 0;
    if (std::strcmp(target, name) == 0) {
      found = LeaderHandle::Held;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The controlling terminal and the session it belongs to.
void ControllingTerminal(HandoverFacts* f) {
  ProcessPlace self;
  if (!ReadPlace("/proc/self/stat", &self) || self.tty == 0) return;
  f->controllingTerminal = TerminalOfTtyNumber(self.tty);
  f->leadsSession = self.session == static_cast<long>(::getpid());
  if (!f->leadsSession) {
    f->leaderIsAncestor = IsAncestor(self.session, self.parent);
    const StreamFact* handle = f->handle > 0 ? FindStream(*f, f->handle) : nullptr;
    if (f->leaderIsAncestor && handle && handle->kind == StreamKind::Socket && handle->name[0])
      f->leaderHandle = HoldsOpen(self.session, handle->name);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    const StreamFact* s = FindStream(*f, fd);
    if (s && s->terminal == f->controllingTerminal) {
      std::snprintf(f->controllingTerminalName, sizeof f->controllingTerminalName, "%s", s->name);
      return;
    }
  }
  std::snprintf(f->controllingTerminalName, sizeof f->controllingTerminalName, "/dev/tty");
}

}  // namespace

namespace {

// The controlling terminal, the console's terminal and their locks: first the
// controlling terminal, for a setting that names /dev/tty names it, and so
// does a descriptor open on it.
void GatherTerminals(HandoverFacts* f) {
  ControllingTerminal(f);
  for (int i = 0; i < f->streamCount; ++i)
    if (f->streams[i].terminal == makedev(5, 0)) f->streams[i].terminal = f->controllingTerminal;
  const char* console = f->consoleSetting;
  if (console && console[0] && std::strcmp(console, "auto") != 0 && std::strcmp(console, "none") != 0)
    f->consoleSettingTerminal = PathTerminal(console, *f);
  f->controllingLock = ConsoleLockLook(f->controllingTerminal);
  f->namedLock = ConsoleLockLook(f->consoleSettingTerminal);
}

}  // namespace

void GatherHandoverFacts(int port, const FossilHandover& handover, const char* comSetting,
                         bool (*inherited)(int fd), HandoverFacts* f) {
  *f = HandoverFacts{};
  f->port = port;
  f->commType = handover.commType;
  f->handle = handover.handle;
  f->lineArgument = handover.line && handover.line[0] ? handover.line : nullptr;
  f->comSetting = comSetting;
  f->consoleSetting = std::getenv("VELK_CONSOLE");
  for (int fd = 0; fd <= 2; ++fd) AddStream(fd, inherited, f);
  if (handover.handle > 2 && handover.handle < 1 << 20) AddStream(handover.handle, inherited, f);
  AddStream(SettingDescriptor(f->lineArgument), inherited, f);
  AddStream(SettingDescriptor(comSetting), inherited, f);
  GatherTerminals(f);
  f->lineArgumentTerminal = SettingTerminal(f->lineArgument, port, *f);
  f->comSettingTerminal = SettingTerminal(comSetting, port, *f);
  SettingTerminals(f);
}

void GatherConsoleFacts(HandoverFacts* f) {
  *f = HandoverFacts{};
  f->noCaller = true;
  f->consoleSetting = std::getenv("VELK_CONSOLE");
  for (int fd = 0; fd <= 2; ++fd) AddStream(fd, nullptr, f);
  GatherTerminals(f);
  SettingTerminals(f);  // a terminal a caller may be on is no console for anyone
}
