// The end-to-end harness: the real velkdoor in a temporary node directory, the
// caller on a socket pair, and libvterm showing what the caller's terminal
// would show. Every read has a deadline; the door is always killed and reaped.
// Shared by the end-to-end, fault and bad-input tests.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "program_runner.h"
#include "console/cp437.h"

using E2eClock = std::chrono::steady_clock;

// A code page 437 byte from 80h up, in UTF-8.
inline void PutCp437(std::string& out, uint8_t byte) {
  uint8_t utf8[4];
  out.append(reinterpret_cast<const char*>(utf8), Utf8Encode(Cp437ToUnicode(byte), utf8));
}

// Back from Unicode to the code page 437 byte ('?' for anything else).
inline uint8_t ToCp437(uint32_t c) {
  if (c == 0) return ' ';
  const int b = UnicodeToCp437(c);
  return b < 0 ? '?' : static_cast<uint8_t>(b);
}

// How a screen takes the door's bytes.
enum class ScreenKind {
  // A BBS caller's terminal that follows ANSI.SYS: raw code page 437, and
  // ESC[2J also homes the cursor.
  AnsiSys,
  // A caller's terminal of today that follows ECMA-48 (PuTTY, xterm, telnet in
  // one): raw code page 437, ESC[2J leaves the cursor where it is, and a
  // backspace at column 1 goes to column 80 of the row above, as PuTTY's does.
  Ecma48,
  // The local console's terminal: UTF-8.
  Utf8,
};

// One terminal screen of 80 x 25, fed with what the door sent.
class Screen {
 public:
  explicit Screen(ScreenKind kind) : kind_(kind) {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    vs_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(vs_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Chosen before the first byte arrives.
  void SetKind(ScreenKind kind) { kind_ = kind; }

  void Feed(const char* data, std::size_t n) {
    if (kind_ == ScreenKind::Utf8) {
      vterm_input_write(vt_, data, n);
      return;
    }
    // Bytes that may begin ESC[2J wait for the next read.
    std::string in = held_ + std::string(data, n);
    held_.clear();
    static const std::string kClear = "\x1B[2J";
    std::size_t keep = 0;
    for (std::size_t k = 1; k < kClear.size() && k <= in.size(); ++k)
      if (in.compare(in.size() - k, k, kClear, 0, k) == 0) keep = k;
    held_ = in.substr(in.size() - keep);
    in.resize(in.size() - keep);
    std::string bytes;
    for (std::size_t i = 0; i < in.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(in[i]);
      if (b == '\b' && kind_ == ScreenKind::Ecma48) {
        // Where the cursor stands decides what a backspace does.
        vterm_input_write(vt_, bytes.data(), bytes.size());
        bytes.clear();
        Backspace();
        continue;
      }
      if (b < 0x80)
        bytes += static_cast<char>(b);
      else
        PutCp437(bytes, b);
      if (kind_ == ScreenKind::AnsiSys && b == 'J' && i >= 3 && in.compare(i - 3, 4, kClear) == 0)
        bytes += "\x1B[H";
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  // Backspaces that arrived with the cursor in column 1 (an ECMA-48 screen).
  int BackspacesAtColumnOne() const { return backspacesAtColumnOne_; }

  // Characters from column to column + n - 1 of row (1-based), as CP437 bytes.
  std::string Cells(int column, int row, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(ToCp437(Cell(column + i, row).chars[0]));
    return s;
  }
  std::string Row(int row) const { return Cells(1, row, 80); }
  uint8_t Char(int column, int row) const { return ToCp437(Cell(column, row).chars[0]); }
  // The cell's colours as a PC attribute: bold makes the foreground bright.
  uint8_t Attr(int column, int row) const {
    static const uint8_t kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    VTermScreenCell c = Cell(column, row);
    uint8_t fg = 7, bg = 0;
    if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) fg = kPc[c.fg.indexed.idx & 7];
    if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) bg = kPc[c.bg.indexed.idx & 7];
    if (c.attrs.bold) fg |= 8;
    return static_cast<uint8_t>(bg << 4 | fg);
  }
  int CursorColumn() const { return Cursor().col + 1; }
  int CursorRow() const { return Cursor().row + 1; }
  bool Shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }
  bool Blank(int row) const { return Row(row) == std::string(80, ' '); }

 private:
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(vs_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  VTermPos Cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  void Backspace() {
    const VTermPos at = Cursor();
    if (at.col > 0) {
      vterm_input_write(vt_, "\b", 1);
      return;
    }
    ++backspacesAtColumnOne_;
    if (at.row == 0) return;
    const std::string up = "\x1B[" + std::to_string(at.row) + ";80H";
    vterm_input_write(vt_, up.data(), up.size());
  }

  ScreenKind kind_;
  std::string held_;
  int backspacesAtColumnOne_ = 0;
  VTerm* vt_;
  VTermScreen* vs_;
};

// A node directory as a BBS host leaves it for the door, and the host's own
// directory with its configuration and text-files directory.
struct Node {
  TempDir dir;
  std::string node = dir / "node";
  std::string host = dir / "host";
  std::string txt = dir / "host/txt";

  // The door run; a test may run a copy (ProgramForEveryone).
  std::string program = std::string(VELK_BUILD_DIR) + "/velkdoor";

  Node() {
    ::mkdir(node.c_str(), 0755);
    ::mkdir(host.c_str(), 0755);
    ::mkdir(txt.c_str(), 0755);
    DropFile("38400 BAUD,N,8,1");
    ExitInfo("Night Owl");
    Config(txt);
  }
  // Emulation 0 (plain text) on line 10: the door speaks ANSI all the same.
  void DropFile(const std::string& speed, const std::string& minutes = "60") {
    std::string lines[] = {"THE TEST BOARD", "PAT",    "SYSOP",     "COM1", speed, " 0",
                           "ALEX",           "CALLER", "TESTVILLE", "0",    "100", minutes};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    PutFile(node + "/DORINFO1.DEF", text);
  }
  // One record of size bytes, zero but for the length-prefixed text at offset.
  static std::string Record(std::size_t size, std::size_t offset, const std::string& text) {
    std::string r(size, '\0');
    r[offset] = static_cast<char>(text.size());
    r.replace(offset + 1, text.size(), text);
    return r;
  }
  // A copy of the door inside the node's tree, for a door run as another user:
  // the build tree may lie where only its owner can enter (a clone in root's
  // home directory).
  void ProgramForEveryone() {
    const std::string bin = dir / "bin";
    ::mkdir(bin.c_str(), 0755);
    const std::string copy = bin + "/velkdoor";
    PutFile(copy, TakeFile(program));
    ::chmod(copy.c_str(), 0755);
    program = copy;
  }
  void ExitInfo(const std::string& handle) { PutFile(node + "/EXITINFO.BBS", Record(2363, 507, handle)); }
  void Config(const std::string& textPath) { PutFile(host + "/CONFIG.RA", Record(6331, 812, textPath)); }
};

// The door running for one caller.
class Door {
 public:
  Screen caller{ScreenKind::AnsiSys};
  Screen console{ScreenKind::Utf8};
  std::string received;  // every byte the caller's end got
  std::string consoleBytes;

  // Starts build/velkdoor in the node directory with the caller on descriptor 3;
  // with a console, the local console is a pty of 80 x 25.
  // An extra "NAME=value" replaces the harness's own NAME, a bare "NAME" removes
  // it; inChild runs in the child just before the door is started (limits,
  // another user); args are the door's command line.
  Door(const Node& n, bool withConsole = false, std::vector<std::string> extraEnv = {},
       const std::function<void()>& inChild = {}, std::vector<std::string> args = {}) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    fd_ = sv[0];
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "VELK_COM1=fd:3", "RA=" + n.host, "TERM=xterm",
                                    "LANG=C.UTF-8"};
    std::string ptsName;
    if (withConsole) {
      pty_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ::grantpt(pty_);
      ::unlockpt(pty_);
      ptsName = ::ptsname(pty_);
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ::ioctl(pty_, TIOCSWINSZ, &ws);
      env.push_back("VELK_CONSOLE=" + ptsName);
    } else {
      env.push_back("VELK_CONSOLE=none");
    }
    for (std::string& e : extraEnv) {
      const bool remove = e.find('=') == std::string::npos;
      const std::string name = remove ? e + "=" : e.substr(0, e.find('=') + 1);
      bool replaced = false;
      for (std::string& have : env)
        if (have.compare(0, name.size(), name) == 0) have = e, replaced = true;
      if (remove)
        std::erase(env, e);
      else if (!replaced)
        env.push_back(e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = RunnerArgv({n.program});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = ArgvPointers(words);
    const std::string dir = n.node;
    int childEnd = sv[1];
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();  // no controlling terminal: the console is only what we give it
      if (childEnd == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(childEnd, 3);
      }
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(errPipeWrite(), 2);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      if (inChild) inChild();
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(childEnd);
    if (errWrite_ >= 0) ::close(errWrite_);
    errWrite_ = -1;
  }
  ~Door() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (pty_ >= 0) ::close(pty_);
    if (errRead_ >= 0) ::close(errRead_);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The caller's end of the line.
  int CallerFd() const { return fd_; }
  // The console's pty (the door opens it by this path), "" without a console.
  std::string ConsolePath() const { return pty_ >= 0 ? ::ptsname(pty_) : ""; }
  // The caller is on fd from now on (a connect-back port the door dialled, a
  // pty master): the socket pair's end is closed.
  void AdoptCaller(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    callerDone_ = false;
  }
  // The door's peak resident memory in KiB (VmHWM), or -1.
  long PeakRssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    long kb = -1;
    while (f >> key) {
      if (key == "VmHWM:") {
        f >> kb;
        break;
      }
      std::getline(f, key);
    }
    return kb;
  }

  // Reads what arrives until done() holds or ms have passed; done() is tested
  // after every read. The result is done() at the end.
  bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto deadline = E2eClock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - E2eClock::now()).count();
      if (left <= 0) return false;
      if (!Pump(static_cast<int>(left))) {
        // Nothing more can come: look once more, then stop waiting.
        return done();
      }
    }
    return true;
  }
  // Waits until the caller's screen shows text somewhere.
  bool WaitForText(const std::string& text, int ms = 5000) {
    return WaitFor([&] { return caller.Shows(text); }, ms);
  }
  // Reads for ms and reports whether anything at all arrived from the door.
  bool Quiet(int ms) {
    std::size_t before = received.size();
    WaitFor([] { return false; }, ms);
    return received.size() == before;
  }

  void Send(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
      ssize_t w = ::write(fd_, keys.data() + done, keys.size() - done);
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
    }
  }
  // Sends the keys one at a time, each once the door has echoed something.
  void Type(const std::string& keys) {
    for (char k : keys) {
      std::size_t before = received.size();
      Send(std::string(1, k));
      WaitFor([&] { return received.size() > before; }, 2000);
    }
  }
  // Keys typed at the local console (a terminal's own sequences).
  void ConsoleSend(const std::string& keys) {
    if (pty_ >= 0 && ::write(pty_, keys.data(), keys.size()) < 0) return;
  }
  // The caller hangs up.
  void HangUp() { ::shutdown(fd_, SHUT_RDWR); }

  // Waits for the door to end; its exit code, or -1 when it did not end in time
  // (or was ended by a signal).
  int WaitExit(int ms = 5000) {
    const auto deadline = E2eClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        // What is left, until a look finds nothing (a console pty the door
        // never opened neither ends nor gives anything).
        for (std::size_t had = SIZE_MAX; had != received.size() + consoleBytes.size() && Pump(0);)
          had = received.size() + consoleBytes.size();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (E2eClock::now() >= deadline) return -1;
      if (!Pump(20)) ::usleep(10000);
    }
  }
  std::string Stderr() {
    std::string s;
    char buf[512];
    ssize_t r;
    while (errRead_ >= 0 && (r = ::read(errRead_, buf, sizeof buf)) > 0)
      s.append(buf, static_cast<std::size_t>(r));
    return s;
  }

 private:
  int errPipeWrite() { return errWrite_; }

  // One poll of the caller's socket and the console pty; false when neither can
  // give anything any more.
  bool Pump(int ms) {
    pollfd p[2];
    int n = 0;
    if (fd_ >= 0 && !callerDone_) p[n++] = {fd_, POLLIN, 0};
    if (pty_ >= 0 && !consoleDone_) p[n++] = {pty_, POLLIN, 0};
    if (n == 0) return false;
    if (::poll(p, static_cast<nfds_t>(n), ms) <= 0) return true;
    for (int i = 0; i < n; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t r = ::read(p[i].fd, buf, sizeof buf);
      bool isCaller = p[i].fd == fd_;
      if (r <= 0) {
        (isCaller ? callerDone_ : consoleDone_) = true;
        continue;
      }
      if (isCaller) {
        received.append(buf, static_cast<std::size_t>(r));
        caller.Feed(buf, static_cast<std::size_t>(r));
      } else {
        consoleBytes.append(buf, static_cast<std::size_t>(r));
        console.Feed(buf, static_cast<std::size_t>(r));
      }
    }
    return true;
  }

  int MakeErrPipe() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -1;
    errRead_ = p[0];
    ::fcntl(errRead_, F_SETFL, O_NONBLOCK);
    return p[1];
  }

  int errRead_ = -1;
  int errWrite_ = MakeErrPipe();
  pid_t pid_ = -1;
  int fd_ = -1;
  int pty_ = -1;
  bool exited_ = false;
  bool callerDone_ = false;
  bool consoleDone_ = false;
};

// Waits for the title, answers it, and waits for the menu.
inline bool ReachMenu(Door& door) {
  if (!door.WaitForText("P R O U D L Y")) return false;
  door.Send(" ");
  return door.WaitFor([&] {
    return door.caller.Cells(33, 10, 24) == "Read The Current Message" && door.caller.CursorRow() == 14 &&
           door.caller.CursorColumn() == 27;
  });
}

inline const std::string kMenuR = "Read The Current Message";
