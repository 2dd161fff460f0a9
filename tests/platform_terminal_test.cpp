// The local terminal backend on a pty whose other side a libvterm screen reads.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/clock.h"
#include "console/console.h"
#include "console/cp437.h"
#include "runtime/process.h"
#include "descriptor_helpers.h"
#include "platform/curses_terminal.h"
#include "platform/key_decoder.h"
#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace {

std::string Drain(int fd, int quietMs = 60) { return ReadUntilQuiet(fd, quietMs); }

// A pty of the given size with a libvterm screen on its master side.
class PtyScreen {
 public:
  int master = -1, slave = -1;
  VTerm* vt;
  VTermScreen* screen;
  std::string all;  // every byte the program sent

  PtyScreen(int rows = 25, int cols = 80) {
    winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~PtyScreen() {
    vterm_free(vt);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string SlavePath() { return ttyname(slave); }
  // Reads what the program sent and feeds the screen; returns those bytes.
  std::string Pump() {
    std::string s = Drain(master);
    vterm_input_write(vt, s.data(), s.size());
    all += s;
    return s;
  }
  VTermScreenCell Cell(int col, int row) {  // 1-based
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  uint32_t Char(int col, int row) { return Cell(col, row).chars[0]; }
  VTermPos Cursor() {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p;
  }
};

int FgIndex(const VTermScreenCell& c) { return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1; }
int BgIndex(const VTermScreenCell& c) { return VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1; }

class PlatformTerminalTest : public ::testing::Test {
 protected:
  PtyScreen pty;
  Terminal* term = nullptr;
  termios before = {};

  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    ConReset();
    tcgetattr(pty.slave, &before);
  }
  void TearDown() override {
    CursesTerminalClose();
    ConAttachTerminal(nullptr);
    ClockAttach(nullptr);
  }
  void Open(bool quitAtEnd = false) {
    char reason[160] = {};
    term = CursesTerminalOpen(dup(pty.slave), quitAtEnd, nullptr, reason, sizeof reason);
    ASSERT_NE(term, nullptr) << reason;
  }
  void Put(int col, int row, uint8_t ch, uint8_t attr) {
    ConCellsInPlace()[((row - 1) * 80 + col - 1) * 2] = ch;
    ConCellsInPlace()[((row - 1) * 80 + col - 1) * 2 + 1] = attr;
  }
  void Draw(int col = 1, int row = 1) { term->Draw(ConCellsInPlace(), col, row); }
  // The terminal is the console's (raw, its keys read) from the first frame
  // that shows something.
  void OpenShown() {
    Open();
    Put(1, 1, '>', 0x07);
    Draw();
    pty.Pump();
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(pty.master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string Keys() {
    std::string k;
    while (term->KeyPressed()) {
      int key = term->ReadKey();
      if (key >= kExtendedKey)
        k += "<" + std::to_string(key - kExtendedKey) + ">";
      else
        k.push_back(static_cast<char>(key));
    }
    return k;
  }
};

TEST_F(PlatformTerminalTest, GlyphsColoursAndCursor) {
  Open();
  Put(1, 1, 0xC9, 0x1E);  // yellow on blue
  Put(2, 1, 0xCD, 0x1E);
  Put(3, 1, 0x01, 0x07);  // the control range shows its glyphs
  Put(4, 1, 0x1A, 0x07);
  Put(5, 1, 0x7F, 0x07);
  Put(6, 1, 0xB1, 0x04);    // PC red is ANSI red
  Put(7, 1, 'A', 0x8C);     // blinking light red
  Put(80, 25, 0xDB, 0x61);  // the last cell: brown on blue... PC 6 fore on PC 6 back
  Draw(10, 5);
  pty.Pump();
  EXPECT_EQ(pty.Char(1, 1), 0x2554u);
  EXPECT_EQ(pty.Char(2, 1), 0x2550u);
  EXPECT_EQ(pty.Char(3, 1), 0x263Au);
  EXPECT_EQ(pty.Char(4, 1), 0x2192u);
  EXPECT_EQ(pty.Char(5, 1), 0x2302u);
  EXPECT_EQ(pty.Char(6, 1), 0x2592u);
  EXPECT_EQ(FgIndex(pty.Cell(1, 1)), 11);  // PC 14 yellow: bright ANSI 3
  EXPECT_EQ(BgIndex(pty.Cell(1, 1)), 4);   // PC 1 blue: ANSI 4
  EXPECT_EQ(FgIndex(pty.Cell(6, 1)), 1);
  EXPECT_EQ(FgIndex(pty.Cell(7, 1)), 9);
  EXPECT_TRUE(pty.Cell(7, 1).attrs.blink);
  EXPECT_FALSE(pty.Cell(6, 1).attrs.blink);
  VTermPos cur = pty.Cursor();
  EXPECT_EQ(cur.row, 4);
  EXPECT_EQ(cur.col, 9);
  EXPECT_EQ(term->VideoMode(), 3);
  // As on DOS, no alternate screen: the last frame stays after the end.
  CursesTerminalRestore();
  pty.Pump();
  EXPECT_EQ(pty.all.find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(pty.all.find("\x1b[?47"), std::string::npos);
  EXPECT_EQ(pty.Char(1, 1), 0x2554u);
}

// In a locale that is not UTF-8 (a door started by a daemon gets C) the PC's
// glyphs still show: as UTF-8 when the terminal says it takes it (IUTF8),
// else as the terminal's line-drawing set and ASCII look-alikes. No byte from
// 80h up is ever sent then, so no C1 control reaches an 8-bit terminal.
TEST_F(PlatformTerminalTest, GlyphsInTheCLocale) {
  setenv("LC_ALL", "C", 1);
  for (bool iutf8 : {false, true}) {
    SCOPED_TRACE(iutf8);
    PtyScreen p;
    termios t;
    tcgetattr(p.slave, &t);
    if (iutf8)
      t.c_iflag |= IUTF8;
    else
      t.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    tcsetattr(p.slave, TCSANOW, &t);
    char reason[160] = {};
    term = CursesTerminalOpen(dup(p.slave), false, nullptr, reason, sizeof reason);
    ASSERT_NE(term, nullptr) << reason;
    const uint8_t glyphs[] = {0xC9, 0xCD, 0xBB, 0x82, 0xDB, 0xFE, 0x9B, 0x01, 0xC4, 0xB3};
    for (int i = 0; i < 10; ++i) Put(i + 1, 1, glyphs[i], 0x07);
    Draw();
    p.Pump();
    const uint32_t utf8[] = {0x2554, 0x2550, 0x2557, 0xE9, 0x2588, 0x25A0, 0xA2, 0x263A, 0x2500, 0x2502};
    const uint32_t plain[] = {0x250C, 0x2500, 0x2510, 'e', ' ', 0x25C6, 'c', '@', 0x2500, 0x2502};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.Char(i + 1, 1), (iutf8 ? utf8 : plain)[i]) << "cell " << i + 1;
    EXPECT_EQ(p.Cell(5, 1).attrs.reverse, !iutf8);  // the block: a space in reverse video
    const bool high =
        std::any_of(p.all.begin(), p.all.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    EXPECT_EQ(high, iutf8) << "bytes from 80h up";
    CursesTerminalClose();
  }
}

TEST_F(PlatformTerminalTest, OnlyChangedCellsAreDrawnInOneWrite) {
  Open();
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      Put(col, row, static_cast<uint8_t>('A' + (col + row) % 26), static_cast<uint8_t>(row % 16));
  Draw();
  std::string first = pty.Pump();
  EXPECT_GT(first.size(), 2000u);
  CursesTerminalStats s0 = CursesTerminalCounts();
  Draw();  // nothing changed: nothing sent
  EXPECT_EQ(pty.Pump(), "");
  EXPECT_EQ(CursesTerminalCounts().writeCalls, s0.writeCalls);
  Put(40, 12, 'z', 0x0F);
  Draw(41, 12);
  std::string one = pty.Pump();
  EXPECT_LT(one.size(), 64u) << one;  // a move, the colour, the glyph
  EXPECT_EQ(CursesTerminalCounts().writeCalls, s0.writeCalls + 1);
  EXPECT_EQ(pty.Char(40, 12), static_cast<uint32_t>('z'));
  EXPECT_EQ(pty.Char(39, 12), static_cast<uint32_t>('A' + (39 + 12) % 26));
}

// A few cells changed with the cursor where it was (the live cells of an
// idle status bar) go out in one short write made without ncurses; ncurses
// then still knows what the terminal shows: a later frame drawn by it that
// puts a cell back as it was before the short write, moves the cursor or
// repaints a row shows the same picture as the cells, in both colour depths.
TEST_F(PlatformTerminalTest, FewChangedCellsAndNcursesAgreeOnThePicture) {
  for (const char* termName : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(termName);
    setenv("TERM", termName, 1);
    PtyScreen p;
    ConReset();
    char reason[160] = {};
    term = CursesTerminalOpen(dup(p.slave), false, nullptr, reason, sizeof reason);
    ASSERT_NE(term, nullptr) << reason;
    const bool bright = std::string(termName) == "xterm-256color";
    auto check = [&](const char* step, int col, int row) {
      SCOPED_TRACE(step);
      for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
          const uint8_t ch = ConCellsInPlace()[((y - 1) * 80 + x - 1) * 2],
                        attr = ConCellsInPlace()[((y - 1) * 80 + x - 1) * 2 + 1];
          const VTermScreenCell c = p.Cell(x, y);
          const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          const int fg = attr & 0x0F;
          ASSERT_EQ(c.chars[0] == 0 ? 0x20u : c.chars[0], Cp437ToUnicode(ch)) << x << "," << y;  // 0: erased
          ASSERT_EQ(FgIndex(c), pc[fg & 7] + (bright ? (fg & 8) : 0)) << x << "," << y;
          ASSERT_EQ(BgIndex(c), pc[(attr >> 4) & 7]) << x << "," << y;
          ASSERT_EQ(c.attrs.bold != 0, !bright && (fg & 8)) << x << "," << y;
          ASSERT_EQ(c.attrs.blink != 0, (attr & 0x80) != 0) << x << "," << y;
        }
      EXPECT_EQ(p.Cursor().row, row - 1);
      EXPECT_EQ(p.Cursor().col, col - 1);
    };
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        Put(col, row, static_cast<uint8_t>('a' + (col * 7 + row) % 26), static_cast<uint8_t>(0x17 + row % 3));
    Draw(27, 14);
    p.Pump();
    check("the first frame", 27, 14);
    const CursesTerminalStats s0 = CursesTerminalCounts();
    Put(79, 25, '9', 0x3B);
    Put(80, 24, 0xDB, 0x9C);  // blinking, light red
    Put(3, 2, ' ', 0x07);
    Draw(27, 14);
    const std::string few = p.Pump();
    EXPECT_EQ(CursesTerminalCounts().writeCalls, s0.writeCalls + 1);
    EXPECT_LT(few.size(), 160u) << few;
    check("three cells, the cursor in place", 27, 14);
    Draw(27, 14);
    EXPECT_EQ(p.Pump(), "");
    // Back as they were, in a frame that moves the cursor (ncurses draws it).
    Put(79, 25, static_cast<uint8_t>('a' + (79 * 7 + 25) % 26), static_cast<uint8_t>(0x17 + 25 % 3));
    Put(3, 2, static_cast<uint8_t>('a' + (3 * 7 + 2) % 26), static_cast<uint8_t>(0x17 + 2 % 3));
    Draw(1, 1);
    p.Pump();
    check("put back by ncurses", 1, 1);
    Put(10, 10, 'Z', 0x4E);
    Draw(1, 1);
    p.Pump();
    check("one cell, the cursor in place again", 1, 1);
    // A whole row and a blank row: too many for the short write.
    for (int col = 1; col <= 80; ++col)
      Put(col, 5, static_cast<uint8_t>('A' + col % 26), 0x1F), Put(col, 6, ' ', 0x07);
    Draw(1, 1);
    p.Pump();
    check("two rows", 1, 1);
    Put(80, 25, '!', 0x2F);  // the last cell is left to ncurses
    Draw(1, 1);
    p.Pump();
    check("the last cell", 1, 1);
    CursesTerminalClose();
    term = nullptr;
  }
}

// After a wait that found the terminal quiet the next look for keys does
// not read it; a key typed meanwhile is still had: the next wait ends at once
// and the key is read then.
TEST_F(PlatformTerminalTest, AKeyAfterAQuietWaitIsNotLost) {
  OpenShown();
  RealClockInstall();
  ClockWaitForInput();  // nothing typed: until the next second
  Type("k");
  std::string k = Keys();
  const long start = NowMs();
  for (int i = 0; i < 2 && k.empty(); ++i) {
    ClockWaitForInput();
    k = Keys();
  }
  EXPECT_EQ(k, "k");
  EXPECT_LT(NowMs() - start, 500);
}

TEST_F(PlatformTerminalTest, MonochromeWithNoColor) {
  setenv("NO_COLOR", "1", 1);
  Open();
  EXPECT_EQ(term->VideoMode(), 7);
  Put(1, 1, 'R', 0x70);  // reverse
  Put(2, 1, 'B', 0x0F);  // bright
  Put(3, 1, 'U', 0x01);  // underline
  Put(4, 1, 'N', 0x07);
  Draw();
  pty.Pump();
  EXPECT_TRUE(pty.Cell(1, 1).attrs.reverse);
  EXPECT_TRUE(pty.Cell(2, 1).attrs.bold);
  EXPECT_TRUE(pty.Cell(3, 1).attrs.underline);
  VTermScreenCell n = pty.Cell(4, 1);
  EXPECT_FALSE(n.attrs.bold || n.attrs.reverse || n.attrs.underline);
  EXPECT_EQ(pty.all.find("\x1b[3"), std::string::npos);  // no colour sequence at all
  unsetenv("NO_COLOR");
}

TEST_F(PlatformTerminalTest, ASmallerTerminalShowsWhatFits) {
  PtyScreen small(10, 40);
  char reason[160] = {};
  term = CursesTerminalOpen(dup(small.slave), false, nullptr, reason, sizeof reason);
  ASSERT_NE(term, nullptr) << reason;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) Put(col, row, static_cast<uint8_t>('a' + col % 26), 0x07);
  Draw(70, 20);  // a cursor outside the terminal
  small.Pump();
  EXPECT_EQ(small.Char(1, 1), static_cast<uint32_t>('b'));
  EXPECT_EQ(small.Char(40, 10), static_cast<uint32_t>('a' + 40 % 26));
}

TEST_F(PlatformTerminalTest, KeysFromTheTerminal) {
  OpenShown();
  struct Row {
    std::string bytes;
    std::string keys;
  } rows[] = {
      {"a1 Z", "a1 Z"},
      {"\r", "\r"},
      {"\x7f\x08", "\x08\x08"},
      {"\x03", "\x03"},
      {"\x1b[A\x1b[B\x1b[D\x1b[C", "<72><80><75><77>"},
      {"\x1bOA\x1bOH\x1bOF", "<72><71><79>"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", "<71><79><71><79>"},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "<73><81><82><83>"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "<59><60><61><62>"},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "<63><64><65><66><67><68>"},
      {"\x1b[[A\x1b[[E", "<59><63>"},
      // Modified keys as xterm reports them (1 + Shift 1, Alt 2, Ctrl 4, Meta 8)
      // give the PC's scan codes; Alt wins over Ctrl, Ctrl over Shift.
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;9P", "<84><94><104><104>"},
      {"\x1b[19;5~\x1b[21;3~\x1b[15;2~\x1b[1;7S", "<101><113><88><107>"},
      {"\x1bO5P\x1bO2S", "<94><87>"},                     // the older SS3 form
      {"\x1b[1;2A\x1b[1;5A\x1b[1;3A", "<72><141><152>"},  // Shift with an arrow is the arrow
      {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", "<115><116><119><117><132><118>"},
      {"\x1b[3;3~\x1b[2;5~\x1b[2;2~", "<163><146><82>"},
      {"\x1b[23~\x1b[24;2~\x1b[23;5~\x1b[24;3~", "<133><136><137><140>"},
      {"\x1b[Z", "<15>"},              // Shift-Tab
      {"\x1b[99~x\x1b[?1;2cy", "xy"},  // unknown sequences are dropped whole
      {"\x1bx", "\x1bx"},              // Esc + letter is not Alt
      {"\x1b\x1b[A", "\x1b<72>"},
      {"\xc3\xa9\xe2\x95\x94", "\x82\xc9"},  // UTF-8 from the terminal becomes CP437
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    Type(r.bytes);
    usleep(20000);
    EXPECT_EQ(Keys(), r.keys);
  }
}

// A paste of thousands of keys reaches the program whole and in order.
TEST_F(PlatformTerminalTest, APasteLosesNoKey) {
  OpenShown();
  std::string paste;
  for (int i = 0; i < 3000; ++i) paste += static_cast<char>(i % 79 == 78 ? '\r' : 'a' + i % 26);
  Type(paste);
  usleep(20000);
  EXPECT_EQ(Keys(), paste);
}

TEST_F(PlatformTerminalTest, ALoneEscIsToldFromASequenceByTime) {
  OpenShown();
  Type("\x1b");
  long start = NowMs();
  ASSERT_TRUE(term->KeyPressed());
  EXPECT_EQ(term->ReadKey(), 0x1B);
  EXPECT_LT(NowMs() - start, 500);
  // A sequence whose bytes come a few milliseconds apart is still one key.
  Type("\x1b");
  std::thread rest([this] {
    usleep(5000);
    Type("[");
    usleep(5000);
    Type("A");
  });
  usleep(1000);
  std::string k = Keys();
  rest.join();
  k += Keys();
  EXPECT_EQ(k, "<72>");
}

TEST(KeyDecoderTest, PartialSequenceAtTheTimeoutIsDropped) {
  KeyDecoder d(false);
  for (char c : std::string("\x1b[1")) d.Push(static_cast<uint8_t>(c));
  EXPECT_TRUE(d.Pending());
  d.Expire();
  int key;
  EXPECT_FALSE(d.Next(&key));
  d.Push('q');
  ASSERT_TRUE(d.Next(&key));
  EXPECT_EQ(key, 'q');
  // Not UTF-8: bytes from 80h up are the CP437 characters themselves.
  d.Push(0x82);
  ASSERT_TRUE(d.Next(&key));
  EXPECT_EQ(key, 0x82);
}

// When the terminal goes away no key is ever reported (the door carries on
// without a console); the viewer gets a single q.
TEST_F(PlatformTerminalTest, TerminalGoneReportsNoKeys) {
  for (bool viewer : {false, true}) {
    SCOPED_TRACE(viewer);
    PtyScreen p;
    char reason[160] = {};
    term = CursesTerminalOpen(p.slave, viewer, nullptr, reason, sizeof reason);
    p.slave = -1;  // the terminal owns it now
    ASSERT_NE(term, nullptr) << reason;
    Put(1, 1, '>', 0x07);
    Draw();
    RealClockInstall();
    close(p.master);
    p.master = -1;
    long start = NowMs();
    std::string k;
    for (int i = 0; i < 3; ++i) {
      ClockWaitForInput();
      while (term->KeyPressed()) k.push_back(static_cast<char>(term->ReadKey()));
    }
    EXPECT_EQ(k, viewer ? "q" : "");
    EXPECT_FALSE(term->ShowsAnything());
    Draw();                                         // harmless
    EXPECT_GE(NowMs() - start, viewer ? 0 : 1000);  // the waits still wait: no hot loop
    CursesTerminalClose();
  }
}

// The whole start and both ways out, in a child process with VELK_CONSOLE
// naming the pty: the terminal modes come back after an orderly exit and after
// a fatal run-time error.
TEST_F(PlatformTerminalTest, TerminalRestoredAfterExitAndFatalError) {
  for (bool fatal : {false, true}) {
    SCOPED_TRACE(fatal);
    PtyScreen p;
    termios t0;
    tcgetattr(p.slave, &t0);
    ASSERT_TRUE(t0.c_lflag & ECHO);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VELK_CONSOLE", p.SlavePath().c_str(), 1);
      PlatformStartConsole();
      ConSetCursorShape(0x26, 7);
      ConPutText("inside");
      ConDelay(10);
      termios t;
      if (tcgetattr(p.slave, &t) != 0 || (t.c_lflag & ECHO)) _exit(50);  // raw while running
      if (fatal) RuntimeError(5, "Access denied", "VELK.ANS");
      ProcessExit(0);
    }
    int status = 0;
    std::string seen;
    for (long end = NowMs() + 5000; NowMs() < end;) {
      seen += Drain(p.master, 20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    seen += Drain(p.master, 20);
    vterm_input_write(p.vt, seen.data(), seen.size());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), fatal ? 5 : 0);
    termios t1;
    tcgetattr(p.slave, &t1);
    EXPECT_EQ(t1.c_lflag, t0.c_lflag);
    EXPECT_EQ(t1.c_iflag, t0.c_iflag);
    EXPECT_EQ(t1.c_oflag, t0.c_oflag);
    EXPECT_EQ(p.Char(1, 1), static_cast<uint32_t>('i'));
    if (fatal) {
      EXPECT_NE(seen.find("Runtime error 5: Access denied VELK.ANS"), std::string::npos);
    }
    EXPECT_NE(seen.find("\x1b[?25h"), std::string::npos);  // the cursor is shown again
    EXPECT_EQ(seen.find("\x1b[?1049"), std::string::npos);
  }
}

// After the program, the shell's lines scroll the whole screen (ncurses sets
// a scroll region from the terminal description's line count when it starts,
// and for scrolling the text window above the status row) and the cursor is
// visible again.
// A terminal of 32768 rows or columns or more (its size is an unsigned
// short) crashed ncurses; LINES and COLUMNS as large did the same. The
// console draws on it as on any terminal larger than 80 x 25, and the shell
// gets its whole height back as its scroll region.
TEST_F(PlatformTerminalTest, AHugeTerminalIsDrawnOn) {
  for (const bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment);
    int master = -1, slave = -1;
    winsize ws = {40000, 65535, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    const std::string path = ttyname(slave);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (fromEnvironment) {
        setenv("LINES", "40000", 1);
        setenv("COLUMNS", "65535", 1);
      }
      setenv("VELK_CONSOLE", path.c_str(), 1);
      PlatformStartConsole();
      ConSetForeground(7);
      ConGoto(70, 25);
      ConPutText("status row");
      ConDelay(10);
      ProcessExit(0);
    }
    int status = 0;
    std::string seen;
    for (long end = NowMs() + 5000; NowMs() < end;) {
      seen += Drain(master, 20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    seen += Drain(master, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(seen.find("status row"), std::string::npos);
    EXPECT_NE(seen.find("\x1B[1;40000r"), std::string::npos);
    close(master);
    close(slave);
  }
}

TEST_F(PlatformTerminalTest, TheShellGetsTheWholeScreenBack) {
  for (bool scrolled : {false, true}) {
    SCOPED_TRACE(scrolled);
    PtyScreen p;
    bool cursorVisible = true;
    VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(p.screen, &callbacks, &cursorVisible);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VELK_CONSOLE", p.SlavePath().c_str(), 1);
      PlatformStartConsole();
      ConSetCursorShape(0x26, 7);
      ConSetForeground(7);
      ConGoto(1, 25);
      ConPutText("status row");
      ConSetWindow(1, 1, 80, 24);
      for (int i = 1; i <= 24; ++i)
        ConPutText(("line " + std::to_string(i) + (i < 24 ? "\r\n" : "")).c_str());
      ConDelay(10);
      for (int i = 25; scrolled && i <= 30; ++i) ConPutText(("\r\nline " + std::to_string(i)).c_str());
      ConDelay(10);
      ProcessExit(0);
    }
    int status = 0;
    std::string seen;
    for (long end = NowMs() + 5000; NowMs() < end;) {
      seen += Drain(p.master, 20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    seen += Drain(p.master, 20);
    ASSERT_TRUE(WIFEXITED(status));
    vterm_input_write(p.vt, seen.data(), seen.size());
    EXPECT_TRUE(cursorVisible);
    // The shell writes on from where the program left the cursor.
    const std::string shell = "\r\nshell 1\r\nshell 2\r\n";
    vterm_input_write(p.vt, shell.data(), shell.size());
    auto row = [&](int r) {
      std::string text;
      for (int c = 1; c <= 10; ++c) text += static_cast<char>(p.Char(c, r) ? p.Char(c, r) : ' ');
      return text;
    };
    EXPECT_EQ(row(23), "shell 1   ");
    EXPECT_EQ(row(24), "shell 2   ");
    EXPECT_EQ(p.Cursor().row, 24);
  }
}

}  // namespace

namespace {

// The console never draws on the caller's own line.
TEST_F(PlatformTerminalTest, ConsoleNamingTheCallersLineIsNotUsed) {
  setenv("VELK_CONSOLE", pty.SlavePath().c_str(), 1);
  setenv("VELK_COM1", pty.SlavePath().c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LocalConsoleStart(true), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("caller's line"), std::string::npos);
  setenv("VELK_COM1", ("fd:" + std::to_string(pty.slave)).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LocalConsoleStart(true), nullptr);
  testing::internal::GetCapturedStderr();
  setenv("VELK_CONSOLE", "none", 1);
  unsetenv("VELK_COM1");
  EXPECT_EQ(LocalConsoleStart(true), nullptr);
  setenv("VELK_CONSOLE", pty.SlavePath().c_str(), 1);
  Terminal* t = LocalConsoleStart(true);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->ShowsAnything());
  // A line named once the console has started (the drop file's) is looked at
  // before the terminal is first touched: nothing is drawn on it, its modes stay.
  setenv("VELK_COM1", pty.SlavePath().c_str(), 1);
  Put(1, 1, '>', 0x07);
  t->Draw(ConCellsInPlace(), 1, 1);
  EXPECT_EQ(pty.Pump(), "");
  termios now;
  tcgetattr(pty.slave, &now);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_FALSE(t->ShowsAnything());
  unsetenv("VELK_COM1");
  unsetenv("VELK_CONSOLE");
}

}  // namespace
