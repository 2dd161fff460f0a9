#include "platform/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>
#include <linux/tiocl.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <curses.h>
#include <term.h>

#include "runtime/process.h"
#include "console/cp437.h"
#include "platform/curses_tables.h"
#include "platform/direct_drawing.h"
#include "platform/key_decoder.h"
#include "platform/now_ms.h"
#include "platform/real_clock.h"

namespace {

constexpr int kEscWaitMs = 40;  // a lone Esc: no further byte within this time
constexpr int kStallMs = 250;   // longest wait for a terminal that does not take output
constexpr int kCells = 80 * 25;

volatile sig_atomic_t resized = 0;
void OnWinch(int) { resized = 1; }

class CursesTerminal;
CursesTerminal* active = nullptr;
long statWrites = 0, statBytes = 0;

class CursesTerminal : public Terminal, private CellPutter {
 public:
  bool Start(int fd, bool quitAtEnd, bool (*mayTake)(), char* reason, std::size_t n);
  void Draw(const uint8_t* cells, int column, int row) override;
  bool KeyPressed() override;
  int ReadKey() override;
  void Beep() override;
  void SetCursorShape(uint8_t start, uint8_t end) override;
  uint8_t VideoMode() override { return mono_ ? 7 : 3; }
  uint8_t ShiftFlags() override;
  bool ShowsAnything() override { return !gone_; }
  void Restore();
  // Restores, then lets go of ncurses and the descriptors.
  void Close();

  // The clock's wait source: the terminal's input once it is the console's.
  int AddFds(pollfd* fds, int room, bool input) const;
  void NoteEvents(const pollfd* fds, int n);
  bool Buffered() const;

 private:
  bool StartCurses(char* reason, std::size_t n);
  bool Take();
  void PrintLines(const uint8_t* cells);
  void GoneNow();
  void Flush();
  void Send(const char* buf, std::size_t len);
  void ReadInput(int waitMs);
  void PutCell(int x, int y, uint8_t ch, uint8_t attr) override;
  void Resize();
  bool DrawDirect(const uint8_t* cells, int column, int row);

  int fd_ = -1;
  bool gone_ = false;
  bool taken_ = false;  // the terminal has been written to and put in raw mode
  // The clock's last wait looked at the terminal and found nothing: the
  // next look for keys need not read it (an idle wake-up makes no call).
  bool quietPolled_ = false;
  KeyDecoder* keys_ = nullptr;
  // Asked before the terminal is first touched: false leaves it untouched
  // (the hand-over gives it to the caller, or another door's console is on it).
  bool (*mayTake_)() = nullptr;
  SCREEN* screen_ = nullptr;
  FILE* pipeOut_ = nullptr;
  FILE* nullIn_ = nullptr;
  int pipeIn_ = -1;
  termios saved_ = {};
  bool savedOk_ = false;
  bool utf8_ = false;
  bool mono_ = false;
  bool colors16_ = false;
  bool quitAtEnd_ = false;
  bool quitGiven_ = false;
  bool restored_ = false;
  bool cursorHidden_ = false;
  bool full_ = true;      // draw every cell at the next sync
  int rows_ = 25;         // the terminal's own height, for the scroll region given back
  bool shown_[256] = {};  // not UTF-8: the glyphs the locale's own characters show
  uint8_t last_[kCells * 2] = {};
  char smcup_[64] = {}, rmcup_[64] = {};

  // A few changed cells with the cursor where the last frame left it go out
  // without ncurses' update (platform/direct_drawing.h).
  DirectDrawing direct_;
  int drawnColumn_ = 0, drawnRow_ = 0;  // where the last frame left the cursor, 0: unknown
  bool hiddenDrawn_ = false;            // the cursor's visibility at the last frame
};

int CursesTerminal::AddFds(pollfd* fds, int room, bool input) const {
  if (gone_ || !taken_ || !input || room < 1) return 0;
  fds[0] = {fd_, POLLIN, 0};
  return 1;
}

void CursesTerminal::NoteEvents(const pollfd* fds, int n) {
  for (int i = 0; i < n; ++i) {
    if (fds[i].fd != fd_) continue;
    quietPolled_ = fds[i].revents == 0;
    if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[i].revents & POLLIN)) GoneNow();
  }
}

bool CursesTerminal::Buffered() const { return keys_->HasKey() || (gone_ && quitAtEnd_ && !quitGiven_); }

const WaitSource kWaitSource = {
    [](pollfd* fds, int room, bool input) { return active ? active->AddFds(fds, room, input) : 0; },
    [](const pollfd* fds, int n) {
      if (active) active->NoteEvents(fds, n);
    },
    [] { return active && active->Buffered(); }, nullptr};

// Whether the terminal on fd takes UTF-8: the locale says so, or, where the
// locale names no character set of use (a door started by a daemon gets C),
// the terminal itself does (IUTF8, which terminal emulators and tmux set).
// Then the curses side works in a UTF-8 LC_CTYPE whatever the locale.
bool UseUtf8(int fd) {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  termios t;
  if (tcgetattr(fd, &t) != 0 || !(t.c_iflag & IUTF8)) return false;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  std::setlocale(LC_CTYPE, "");
  return false;
}

// In a locale that is not UTF-8, whether the locale's own character for the
// glyph shows it: one column wide, and no byte of it a control code (the C1
// range 80h-9Fh included, which an 8-bit terminal obeys).
bool LocaleShows(uint32_t cp) {
  const wchar_t w = static_cast<wchar_t>(cp);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(bytes, w, &state);
  if (n == static_cast<std::size_t>(-1) || n == 0 || wcwidth(w) != 1) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return false;
  }
  return true;
}

bool CursesTerminal::Start(int fd, bool quitAtEnd, bool (*mayTake)(), char* reason, std::size_t n) {
  fd_ = fd;
  quitAtEnd_ = quitAtEnd;
  mayTake_ = mayTake;
  if (!StartCurses(reason, n)) return false;
  active = this;
  AddWaitSource(&kWaitSource);
  return true;
}

// ncurses set up on its pipe, for the terminal on fd_: nothing reaches the
// terminal itself until the first frame with something to show (Take).
bool CursesTerminal::StartCurses(char* reason, std::size_t n) {
  utf8_ = UseUtf8(fd_);
  keys_ = new KeyDecoder(utf8_);

  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return std::snprintf(reason, n, "pipe: %s", std::strerror(errno)), false;
  fcntl(p[1], F_SETPIPE_SZ, 1 << 18);  // a whole repaint fits: ncurses never blocks on it
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  pipeIn_ = p[0];
  pipeOut_ = fdopen(p[1], "w");
  nullIn_ = std::fopen("/dev/null", "re");
  const char* term = std::getenv("TERM");
  if (!term || !*term) term = "vt100";
  signal(SIGWINCH, OnWinch);  // before newterm, so that ncurses keeps its hands off
  // The size is the terminal's own (Resize); LINES and COLUMNS past what
  // ncurses can hold made newterm fail.
  use_env(FALSE);
  screen_ = pipeOut_ && nullIn_ ? newterm(term, pipeOut_, nullIn_) : nullptr;
  if (!screen_) return std::snprintf(reason, n, "TERM=%s: ncurses cannot drive this terminal", term), false;
  if (const char* s = tigetstr("smcup"); s && s != reinterpret_cast<char*>(-1))
    std::snprintf(smcup_, sizeof smcup_, "%s", s);
  if (const char* s = tigetstr("rmcup"); s && s != reinterpret_cast<char*>(-1))
    std::snprintf(rmcup_, sizeof rmcup_, "%s", s);
  const char* noColor = std::getenv("NO_COLOR");
  mono_ = (noColor && *noColor) || !has_colors();
  if (!mono_) {
    start_color();
    colors16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (short fg = 0; fg < (colors16_ ? 16 : 8); ++fg)
      for (short bg = 0; bg < 8; ++bg) {
        short f = static_cast<short>(kPcToAnsi[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(1 + fg * 8 + bg), f, kPcToAnsi[bg]);
      }
  }
  if (!utf8_)
    for (int b = 0; b < 256; ++b) shown_[b] = LocaleShows(Cp437ToUnicode(static_cast<uint8_t>(b)));
  direct_.Learn(utf8_, mono_, colors16_);
  nonl();
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  return true;
}

// The first frame with something to show: the terminal becomes the console's,
// raw input, output as ncurses writes it. False when it may not be taken
// after all (the drop file read since the start gives it to the caller, or
// another door's console is on it): then it stays untouched.
bool CursesTerminal::Take() {
  if (mayTake_ && !mayTake_()) {
    GoneNow();
    return false;
  }
  taken_ = true;
  if (tcgetattr(fd_, &saved_) == 0) {
    savedOk_ = true;
    termios t = saved_;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);  // our own open file: no one else sees it
  Resize();
  return true;
}

// ncurses keeps positions in a short and a cell for every position of its
// screens: a terminal of 32768 rows or columns crashed it, and a large one
// would cost memory for cells the 80 x 25 console never reaches. It is told
// of no more than this; what lies beyond is never drawn.
constexpr int kMostRows = 256;
constexpr int kMostColumns = 512;

void CursesTerminal::Resize() {
  winsize ws = {};
  int rows = 25, cols = 80;
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) rows = ws.ws_row, cols = ws.ws_col;
  rows_ = rows;
  resize_term(rows < kMostRows ? rows : kMostRows, cols < kMostColumns ? cols : kMostColumns);
  clearok(curscr, TRUE);
  full_ = true;
  drawnColumn_ = drawnRow_ = 0;
}

// The changed cells drawn directly, when the cursor stays where the last
// frame left it; false to leave the frame to ncurses.
bool CursesTerminal::DrawDirect(const uint8_t* cells, int column, int row) {
  if (drawnColumn_ == 0 || column != drawnColumn_ || row != drawnRow_ || cursorHidden_ != hiddenDrawn_)
    return false;
  char out[DirectDrawing::kMostBytes];
  std::size_t len = 0;
  if (!direct_.Draw(cells, last_, column, row, *this, out, &len)) return false;
  if (len > 0) Send(out, len);
  return true;
}

void CursesTerminal::GoneNow() { gone_ = true; }

// What ncurses wrote goes to the terminal in one write, without the
// alternate-screen switches.
void CursesTerminal::Flush() {
  std::fflush(pipeOut_);
  static char buf[1 << 18];
  std::size_t len = 0;
  for (;;) {
    ssize_t r = read(pipeIn_, buf + len, sizeof buf - len);
    if (r <= 0) break;
    len += static_cast<std::size_t>(r);
    if (len == sizeof buf) break;
  }
  for (const char* cut : {smcup_, rmcup_}) {
    std::size_t k = std::strlen(cut);
    if (k == 0) continue;
    for (std::size_t i = 0; i + k <= len;) {
      if (std::memcmp(buf + i, cut, k) == 0) {
        std::memmove(buf + i, buf + i + k, len - i - k);
        len -= k;
      } else {
        ++i;
      }
    }
  }
  Send(buf, len);
}

void CursesTerminal::Send(const char* buf, std::size_t len) {
  if (gone_) return;
  std::size_t done = 0;
  long deadline = NowMs() + kStallMs;
  while (done < len) {
    ssize_t r = write(fd_, buf + done, len - done);
    if (r > 0) {
      ++statWrites;
      statBytes += r;
      done += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) {
      long left = deadline - NowMs();
      pollfd p = {fd_, POLLOUT, 0};
      if (left > 0 && poll(&p, 1, static_cast<int>(left)) > 0 && !(p.revents & (POLLHUP | POLLERR))) continue;
      if (left > 0 && (p.revents & (POLLHUP | POLLERR))) return GoneNow();
      // A terminal that takes nothing: what was lost is painted again next time.
      clearok(curscr, TRUE);
      full_ = true;
      drawnColumn_ = drawnRow_ = 0;
      return;
    }
    return GoneNow();  // EIO: the terminal is gone
  }
}

void CursesTerminal::PutCell(int x, int y, uint8_t ch, uint8_t attr) {
  attr_t a = A_NORMAL;
  short pair = 0;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (attr & 0x80) a |= A_BLINK;
  if (mono_) {
    // The monochrome adapter: intensity, underline, reverse; 00h and 88h hide the text.
    if (bg != 0 && (fg & 7) == 0)
      a |= A_REVERSE;
    else if ((fg & 7) == 1 && bg == 0)
      a |= A_UNDERLINE;
    if (fg & 8) a |= A_BOLD;
    if ((fg & 7) == 0 && bg == 0) ch = ' ';
  } else {
    if (!colors16_ && (fg & 8)) a |= A_BOLD;
    pair = static_cast<short>(1 + (colors16_ ? fg : (fg & 7)) * 8 + bg);
  }
  if (utf8_ || shown_[ch]) {
    // Every glyph on a UTF-8 terminal; otherwise the locale's own character
    // where it has one (an 8-bit locale's letters).
    wchar_t w[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
    cchar_t cc;
    setcchar(&cc, w, a, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  } else {
    const char line = kLineDrawing[ch];
    chtype c = static_cast<chtype>(static_cast<uint8_t>(kAscii[ch]));
    if (line == 'R')
      c = ' ', a ^= A_REVERSE;
    else if (line != ' ')
      c = NCURSES_ACS(line);
    mvwaddch(stdscr, y, x, c | a | COLOR_PAIR(pair));
  }
}

// A cell that shows nothing on a black screen.
bool Blank(const uint8_t* cell) {
  return (cell[0] == 0x00 || cell[0] == ' ' || cell[0] == 0xFF) && (cell[1] & 0x70) == 0;
}

// The process ends before anything was shown: what the cells hold (a message
// of an early stop) goes out as plain lines where the terminal's cursor is,
// as a DOS program's message appears below the prompt; the screen is not wiped.
void CursesTerminal::PrintLines(const uint8_t* cells) {
  int first = -1, last = -1;
  for (int i = 0; i < kCells; ++i)
    if (!Blank(cells + i * 2)) {
      if (first < 0) first = i / 80;
      last = i / 80;
    }
  if (first < 0) return;
  static char out[25 * (80 * MB_LEN_MAX + 2)];
  std::size_t len = 0;
  for (int y = first; y <= last; ++y) {
    int end = 80;
    while (end > 0 && Blank(cells + (y * 80 + end - 1) * 2)) --end;
    for (int x = 0; x < end; ++x) {
      const uint8_t ch = cells[(y * 80 + x) * 2];
      const uint32_t cp = Cp437ToUnicode(ch);
      if (utf8_) {
        len += Utf8Encode(cp, reinterpret_cast<uint8_t*>(out + len));
      } else if (std::mbstate_t state{}; shown_[ch]) {
        len += std::wcrtomb(out + len, static_cast<wchar_t>(cp), &state);
      } else {
        out[len++] = kAscii[ch];
      }
    }
    out[len++] = '\r';
    out[len++] = '\n';
  }
  std::size_t done = 0;
  while (done < len) {
    ssize_t r = write(fd_, out + done, len - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += static_cast<std::size_t>(r);
  }
}

void CursesTerminal::Draw(const uint8_t* cells, int column, int row) {
  if (gone_ || restored_) return;
  if (!taken_) {
    // Until there is something to show the terminal stays as the sysop left it.
    bool blank = true;
    for (int i = 0; i < kCells && blank; ++i) blank = Blank(cells + i * 2);
    if (blank) return;
    if (ProcessExiting()) {
      if (!mayTake_ || mayTake_()) PrintLines(cells);
      return;
    }
    if (!Take()) return;
  }
  if (resized) {
    resized = 0;
    Resize();
  }
  if (!full_ && direct_.Usable() && DrawDirect(cells, column, row)) return;
  for (int i = 0; i < kCells; ++i) {
    const uint8_t* c = cells + i * 2;
    if (!full_ && c[0] == last_[i * 2] && c[1] == last_[i * 2 + 1]) continue;
    last_[i * 2] = c[0];
    last_[i * 2 + 1] = c[1];
    int x = i % 80, y = i / 80;
    if (x < COLS && y < LINES) PutCell(x, y, c[0], c[1]);
  }
  full_ = false;
  const bool placed = column >= 1 && row >= 1 && column <= COLS && row <= LINES;
  if (placed) wmove(stdscr, row - 1, column - 1);
  wnoutrefresh(stdscr);
  doupdate();
  drawnColumn_ = placed ? column : 0;
  drawnRow_ = placed ? row : 0;
  hiddenDrawn_ = cursorHidden_;
  Flush();
}

void CursesTerminal::ReadInput(int waitMs) {
  if (gone_) return;
  if (quietPolled_ && !keys_->Pending()) {
    // Whatever came since is seen by the next wait, which then ends at once.
    quietPolled_ = false;
    return;
  }
  quietPolled_ = false;
  for (;;) {
    // No more than the decoder can hold: the rest of a paste waits in the
    // terminal's own buffer (which holds the sender back) until keys are taken.
    uint8_t buf[256];
    const int room = keys_->Room();
    if (room <= 0) return;
    ssize_t r =
        read(fd_, buf, room < static_cast<int>(sizeof buf) ? static_cast<std::size_t>(room) : sizeof buf);
    if (r > 0) {
      for (ssize_t i = 0; i < r; ++i) keys_->Push(buf[i]);
      continue;
    }
    if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      GoneNow();  // the end of its input: no key is ever reported for it again
      keys_->Expire();
      return;
    }
    if (!keys_->Pending()) return;
    // An Esc and nothing yet: the rest of a key sequence follows at once, a
    // lone Esc does not.
    pollfd p = {fd_, POLLIN, 0};
    if (waitMs <= 0 || poll(&p, 1, waitMs) <= 0) {
      keys_->Expire();
      return;
    }
  }
}

bool CursesTerminal::KeyPressed() {
  // Keys are read once the terminal is the console's (raw, after the first frame).
  if (!keys_->HasKey() && taken_) ReadInput(kEscWaitMs);
  if (keys_->HasKey()) return true;
  return gone_ && quitAtEnd_ && !quitGiven_;
}

int CursesTerminal::ReadKey() {
  int key = 0;
  if (keys_->Next(&key)) return key;
  if (gone_ && quitAtEnd_ && !quitGiven_) {
    quitGiven_ = true;
    return 'q';
  }
  return 0;
}

void CursesTerminal::Beep() {
  if (gone_ || restored_) return;
  if (!taken_) {
    // Nothing shown yet: the bell alone, the screen left as it is.
    if (write(fd_, "\a", 1) < 0) GoneNow();
    return;
  }
  beep();
  Flush();
}

void CursesTerminal::SetCursorShape(uint8_t start, uint8_t) {
  if (restored_) return;
  // Bit 5 of the start line switches the cursor off (26h, 7 hides it).
  cursorHidden_ = (start & 0x20) != 0;
  curs_set(cursorHidden_ ? 0 : 1);
}

uint8_t CursesTerminal::ShiftFlags() {
  // Only a Linux virtual console reports its shift keys.
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd_, TIOCLINUX, &arg) == 0) return (arg & (1 << 5)) ? 1 : 0;  // KG_SHIFTR
  return 0;
}

void CursesTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!taken_) return;  // never touched: nothing to give back
  if (!gone_ && screen_) {
    curs_set(1);
    endwin();  // attributes off, cursor shown and moved below the picture
    // ncurses may leave the scroll region it used for the text window set; the
    // shell gets the whole screen back, with the cursor where endwin put it.
    // (terminfo's short names: ncurses knows no other.)
    const char* csr = tigetstr("csr");
    const char* sc = tigetstr("sc");
    const char* rc = tigetstr("rc");
    auto usable = [](const char* cap) { return cap && cap != reinterpret_cast<char*>(-1); };
    if (usable(csr) && usable(sc) && usable(rc)) {
      std::fputs(sc, pipeOut_);
      std::fputs(tiparm(csr, 0, rows_ - 1), pipeOut_);
      std::fputs(rc, pipeOut_);
    }
    Flush();
  }
  if (savedOk_) tcsetattr(fd_, TCSANOW, &saved_);
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

void CursesTerminal::Close() {
  Restore();
  if (screen_) {
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (pipeOut_) std::fclose(pipeOut_);
  if (nullIn_) std::fclose(nullIn_);
  if (pipeIn_ >= 0) close(pipeIn_);
  if (fd_ >= 0) close(fd_);
  pipeOut_ = nullIn_ = nullptr;
  pipeIn_ = fd_ = -1;
  delete keys_;
  keys_ = nullptr;
  if (active == this) active = nullptr;
}

}  // namespace

Terminal* CursesTerminalOpen(int fd, bool quitAtEnd, bool (*mayTake)(), char* reason, std::size_t n) {
  if (!isatty(fd)) {
    std::snprintf(reason, n, "not a terminal");
    close(fd);
    return nullptr;
  }
  if (active) {
    std::snprintf(reason, n, "a local console is already open");
    close(fd);
    return nullptr;
  }
  CursesTerminal* term = new CursesTerminal;
  if (!term->Start(fd, quitAtEnd, mayTake, reason, n)) {
    term->Close();
    delete term;
    return nullptr;
  }
  return term;
}

void CursesTerminalClose() {
  if (!active) return;
  CursesTerminal* term = active;
  term->Close();
  delete term;
}

void CursesTerminalRestore() {
  if (active) active->Restore();
}

CursesTerminalStats CursesTerminalCounts() { return {statWrites, statBytes}; }
