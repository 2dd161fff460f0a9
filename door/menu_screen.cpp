// The menu screen: a star field, the maker's banner and the three items, and the
// writer that colours every character of a text by its class.
#include "door/door.h"
#include "door/screen_text.h"
#include "doorkit/doorkit.h"

namespace {

// Colour of one character of a menu text (first class that matches wins); 0
// for a NUL, which is not written at all.
uint8_t MenuTextColour(uint8_t ch) {
  if (ch == '.' || ch == 0xF9 || ch == 0xFA) return 15;
  if (ch == 0xFE) return 7;
  if (ch == 0xC4) return 8;
  if (ch >= 0x01 && ch <= 0x40) return 4;
  if (ch >= 'A' && ch <= 'Z') return 3;
  if (ch >= 0x5B && ch <= 0x60) return 13;
  if (ch >= 'a' && ch <= 'z') return 15;
  if (ch >= 0x7B) return 13;
  return 0;
}

// The star rows of the menu screen, top to bottom. Row 5 is the maker's
// banner; rows 8 and 11 are left empty by the double line ends of rows 7 and 10.
struct StarRow {
  uint8_t row;
  uint8_t lineEnds;
  ScreenMark marks[6];
};

constexpr StarRow kStarRows[] = {
    {1, 1, {{1, 0xF9}}},
    {2, 1, {{13, '.'}, {38, '.'}, {73, 0xF9}}},
    {3, 1, {{29, 0xFA}, {54, 0xFA}, {64, 0xFA}}},
    {4, 1, {{18, 0xFA}}},
    {5, 1, {}},  // the banner
    {6, 1, {{65, 0xF9}}},
    {7, 2, {{1, 0xF9}, {12, 0xF9}, {22, 0xF9}, {30, 0xFA}, {53, 0xFA}}},
    {9, 1, {{42, 0xFA}, {75, '.'}}},
    {10, 2, {{1, 0xFA}, {17, 0xF9}, {55, 0xF9}}},
    {12, 1, {{9, '.'}, {24, '.'}, {47, 0xFA}, {65, 0xF9}}},
    {13, 1, {{13, 0xF9}, {35, 0xFA}, {73, 0xFA}}},
    {14, 1, {{4, 0xF9}, {18, 0xFA}}},
    {15, 1, {{30, 0xFA}, {43, 0xF9}, {53, '.'}, {73, 0xFA}}},
    {16, 1, {{62, 0xF9}}},
    {17, 1, {{4, '.'}, {26, 0xFA}, {55, 0xFA}}},
};

// The menu items; each key letter stands in column 27, its words from column 33.
constexpr const char* kReadItem =
    " \xFA      \xF9              \xC4\xFE R \xFE\xC4  Read The Current Message";
constexpr const char* kEnterItem = "   .                   \xC4\xFE E \xFE\xC4  Enter A New Message";
constexpr const char* kQuitItem = "                  \xFA    \xC4\xFE Q \xFE\xC4  Quit Back To ";
constexpr const char* kEmptyBox = "       \xF9               \xC4\xFE   \xFE\xC4";

}  // namespace

void WriteMenuText(TextView text) {
  for (std::size_t i = 0; i < text.size; ++i) {
    uint8_t colour = MenuTextColour(text[i]);
    if (colour == 0) continue;
    DoorSetColor(colour);
    DoorWrite(TextView(text.data + i, 1));
  }
}

void DrawMenuScreen() {
  for (const StarRow& r : kStarRows) {
    if (r.row == 5) {
      // The banner: a "." in column 1, the maker's name in columns 26 to 55.
      Text255 banner = ".";
      banner += RepeatStr(24, " ");
      banner += MakerBanner();
      banner += "\x1B[0;1m";
      banner += RepeatStr(15, " ");
      banner += "\xF9";
      DoorWriteAnsi(banner, r.lineEnds);
    } else {
      DoorWriteLn(SpacedMarks(r.marks), r.lineEnds);
    }
  }
  DoorGotoXY(1, 10);
  WriteMenuText(kReadItem);
  DoorWriteLn("", 1);
  WriteMenuText(kEnterItem);
  DoorWriteLn("", 1);
  WriteMenuText(TextView(kQuitItem) + SessionState.bbsName);
  DoorWriteLn("", 2);
  WriteMenuText(kEmptyBox);
  DoorGotoXY(27, 14);
}
