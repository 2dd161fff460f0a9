// Every operation that depends on the caller's emulation, in each of TTY, ANSI,
// AVATAR, the value 3 and a value above it (a text shown in the display type
// of the emulation among them): the bytes the caller receives, the
// error left, and whether the local console changed at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "doorkit/emulation.h"
#include "kit_fixture.h"

namespace {

struct GridCase {
  const char* name;
  uint8_t emulation;
  std::function<void()> op;
  std::string sent;
  uint8_t error;
  bool localChanges;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

// The console as a whole: cells, cursor and attribute.
struct Console {
  std::string cells;
  int column, row;
  uint8_t attr;
  bool operator==(const Console&) const = default;
};

Console Snapshot() {
  return {std::string(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes), ConColumn(), ConRow(),
          conAttr};
}

class EmulationGridTest : public KitTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(EmulationGridTest, SendsErrsAndDraws) {
  const GridCase& c = GetParam();
  OpenSession(2400, c.emulation);
  ConGoto(1, 4);
  ConPutText("abcdef");
  ConGoto(3, 4);
  conAttr = 0x07;
  const Console before = Snapshot();
  c.op();
  EXPECT_EQ(line.sent, c.sent);
  EXPECT_EQ(SessionState.lastError, c.error);
  EXPECT_EQ(!(Snapshot() == before), c.localChanges);
}

void ClrScr() { DoorClrScr(); }
void ClrEol() { DoorClrEol(); }
void Goto() { DoorGotoXY(5, 10); }
void GotoZero() { DoorGotoXY(0, 0); }
void GotoCorner() { DoorGotoXY(80, 25); }
void Colour() { DoorSetColor(0x9C); }
void Ansi() { DoorWriteAnsi("\x1B[1mA", 1); }
void Avatar() {
  DoorWriteAvatar(
      "\x16\x01\x1F"
      "A",
      1);
}
// Shown in the display type of the emulation: plain, ANSI, AVATAR or nothing.
void Show() { DoorShowText("\x1B[1mA\r\nB"); }

INSTANTIATE_TEST_SUITE_P(
    Operations, EmulationGridTest,
    ::testing::Values(
        // The local window is cleared in every emulation.
        GridCase{"ClrScrTty", EmuTty, ClrScr, "\x0C", ErrNone, true},
        GridCase{"ClrScrAnsi", EmuAnsi, ClrScr, "\x1B[2J\x1B[H", ErrNone, true},
        GridCase{"ClrScrAvatar", EmuAvatar, ClrScr, "\x0C", ErrNone, true},
        GridCase{"ClrScrOther", 3, ClrScr, "", ErrNone, true},
        GridCase{"ClrScrAboveThree", 7, ClrScr, "", ErrNone, true},
        GridCase{"ClrEolTty", EmuTty, ClrEol, "", ErrEmulation, false},
        GridCase{"ClrEolAnsi", EmuAnsi, ClrEol, "\x1B[K", ErrNone, true},
        GridCase{"ClrEolAvatar", EmuAvatar, ClrEol, "\x16\x07", ErrNone, true},
        GridCase{"ClrEolOther", 3, ClrEol, "", ErrNone, false},
        GridCase{"ClrEolAboveThree", 255, ClrEol, "", ErrNone, false},
        GridCase{"GotoTty", EmuTty, Goto, "", ErrEmulation, false},
        GridCase{"GotoAnsi", EmuAnsi, Goto, "\x1B[10;5H", ErrNone, true},
        // Outside the window: the caller gets the numbers, the local cursor stays.
        GridCase{"GotoAnsiCorner", EmuAnsi, GotoCorner, "\x1B[25;80H", ErrNone, false},
        GridCase{"GotoAvatar", EmuAvatar, Goto, std::string("\x16\x08\x0A\x05", 4), ErrNone, true},
        GridCase{"GotoAvatarZero", EmuAvatar, GotoZero, std::string("\x16\x08\0\0", 4), ErrNone, false},
        GridCase{"GotoOther", 3, Goto, "", ErrNone, false},
        GridCase{"GotoAboveThree", 4, Goto, "", ErrNone, false},
        // TTY keeps the local colour with the default ttyLocalPlain.
        GridCase{"ColourTty", EmuTty, Colour, "", ErrEmulation, false},
        GridCase{"ColourAnsi", EmuAnsi, Colour, "\x1B[1;31;44;5m", ErrNone, true},
        GridCase{"ColourAvatar", EmuAvatar, Colour, "\x16\x01\x1C\x16\x02", ErrNone, true},
        GridCase{"ColourOther", 3, Colour, "", ErrNone, false},
        GridCase{"ColourAboveThree", 9, Colour, "", ErrNone, false},
        GridCase{"WriteAnsiTty", EmuTty, Ansi, "", ErrEmulation, false},
        GridCase{"WriteAnsiAnsi", EmuAnsi, Ansi, "\x1B[1mA\r\n", ErrNone, true},
        GridCase{"WriteAnsiAvatar", EmuAvatar, Ansi, "", ErrEmulation, false},
        GridCase{"WriteAnsiOther", 3, Ansi, "", ErrNone, false},
        GridCase{"WriteAnsiAboveThree", 4, Ansi, "", ErrNone, false},
        GridCase{"WriteAvatarTty", EmuTty, Avatar, "", ErrEmulation, false},
        GridCase{"WriteAvatarAnsi", EmuAnsi, Avatar, "", ErrEmulation, false},
        GridCase{"WriteAvatarAvatar", EmuAvatar, Avatar,
                 "\x16\x01\x1F"
                 "A\r\n",
                 ErrNone, true},
        GridCase{"WriteAvatarOther", 3, Avatar, "", ErrEmulation, false},
        GridCase{"WriteAvatarAboveThree", 4, Avatar, "", ErrNone, false},
        GridCase{"ShowTextTty", EmuTty, Show, "\x1B[1mA\r\nB", ErrNone, true},
        GridCase{"ShowTextAnsi", EmuAnsi, Show, "\x1B[1mA\r\nB", ErrNone, true},
        GridCase{"ShowTextAvatar", EmuAvatar, Show, "\x1B[1mA\r\nB", ErrNone, true},
        GridCase{"ShowTextOther", 3, Show, "", ErrNone, false},
        GridCase{"ShowTextAboveThree", 4, Show, "", ErrNone, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Display types and emulations are numbered apart; the table's displayType
// row alone joins them, both ways.
TEST(EmulationTable, DisplayTypesAndEmulationsMeetOnlyThroughTheTable) {
  struct Row {
    uint8_t type, emulation;
  } rows[] = {
      {.type = TypeText, .emulation = EmuTty},
      {.type = TypeAnsi, .emulation = EmuAnsi},
      {.type = TypeAvatar, .emulation = EmuAvatar},
      {.type = TypeSilent, .emulation = EmuAnsi},  // shown to no emulation
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(EmulationShowing(r.type), r.emulation);
    if (r.type != TypeSilent) {
      EXPECT_EQ(kEmulation.displayType[r.emulation], r.type);
    }
  }
}

}  // namespace
