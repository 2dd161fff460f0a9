// The sysop's status bar: direct cell writes and the window arranged around it.
#include "console/console.h"
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"

// Columns and rows count from 1, and a 0 in either draws nothing. Each cell is two bytes,
// character then attribute, so column 2 of row 25 starts at byte (24 * 80 + 1) * 2 = 3842.
void StatusPut(uint8_t column, uint8_t row, TextView text, uint8_t attribute) {
  if (column == 0 || row == 0) return;
  // Text running past column 80 carries on in the next row, but nothing is
  // written beyond the last cell of the screen.
  uint8_t* cells = ConCellsInPlace();
  int offset = ((row - 1) * kScreenColumns + (column - 1)) * 2;
  for (std::size_t i = 0; i < text.size; ++i, offset += 2) {
    if (offset >= kCellBytes) return;
    cells[offset] = text[i];
    cells[offset + 1] = attribute;
  }
}

namespace {

const char kBlankRow[] = "                                                                                ";

const char* MultitaskerWord(uint8_t m) {
  switch (m) {
    case MtNone: return "    ";
    case MtDesqview: return "  DV";
    case MtOs2: return "OS/2";
    case MtWindows: return " Win";
    default: return "";
  }
}

void BuildIdentityLine() {
  SessionRecord& s = SessionState;
  Text255 t = " ";
  if (!s.kitName.empty()) t += s.kitName;
  if (!(s.kitVersion == "0.00")) t += " v" + s.kitVersion;
  if (!s.kitAuthor.empty()) t += "  by " + s.kitAuthor;
  t += "  " + s.kitExtra;
  // Padding to 80 makes the line overwrite whatever stood in the rest of row 24.
  s.statusText = PadRight(Text80(t), 80);
}

}  // namespace

// Fits the text window around the bar's row, then redraws the bar field by field over a blanked
// row; where fields overlap, the one drawn later wins.
void DrawStatusLine() {
  SessionRecord& s = SessionState;
  const uint8_t r = s.statusRow;
  const uint8_t g = s.statusGap;
  s.cursorX = static_cast<int16_t>(ConColumn());
  s.cursorY = static_cast<int16_t>(ConRow());

  if (r == 0) {
    ConSetWindow(1, 1, 80, 25);
  } else if (r <= 10) {
    ConSetWindow(1, r + 2, 80, 25);
  } else if (r <= 25) {
    // With row 25 and gap 1 the window ends at row 23: a cursor on row 24 gets two line ends and
    // is then placed on row 22.
    if (r - g - 1 < s.cursorY) {
      for (int i = 0; i < g; ++i) ConPutText("\n");
      ConNewLine();
      s.cursorY = static_cast<int16_t>(s.cursorY - (g + 1));
    }
    ConSetWindow(1, 1, 80, r - g - 1);
  }
  ConGoto(s.cursorX, s.cursorY);

  // When the bar has moved, its old row is blanked once; 0 means none was drawn.
  if (s.statusRowDrawn != r) {
    if (s.statusRowDrawn != 0) StatusPut(1, s.statusRowDrawn, kBlankRow, 0x07);
    s.statusRowDrawn = r;
  }
  if (r != 0) {
    if (s.showIdentityLine && r == 25) {
      BuildIdentityLine();
      StatusPut(1, 24, s.statusText, s.identityColor);
    }
    StatusPut(1, r, kBlankRow, s.barColor);
    s.statusText = s.userAlias.substr(0, 21) + "  ";
    // An alias equal to the name, ignoring case, is dropped, and the name then starts in column 2.
    if (UpperStr(s.userAlias) == UpperStr(s.userName)) s.statusText.clear();
    StatusPut(2, r, s.statusText, s.aliasColor);
    StatusPut(static_cast<uint8_t>(2 + s.statusText.size()), r, s.userName.substr(0, 21), s.realNameColor);
    StatusPut(61, r, "KP:      TL: ", s.labelColor);
    if (s.showNode) {
      Text255 t = "Node" + IntToStr(s.nodeNumber);
      // Right-aligned to end in column 42: "Node1" starts at 38.
      StatusPut(static_cast<uint8_t>(43 - t.size()), r, t, s.nodeColor);
    }
    StatusPut(44, r, MultitaskerWord(s.multitasker), s.multitaskerColor);
    StatusPut(55, r, kEmulation.statusWord[s.emulation], s.emulationColor);
    if (s.baudRate == 0) {
      StatusPut(49, r, "Local", s.baudColor);
    } else {
      Text255 t = IntToStr(s.baudRate);
      // Right-aligned to end in column 53: 38400 fills 49 to 53, as "Local" does.
      StatusPut(static_cast<uint8_t>(54 - t.size()), r, t, s.baudColor);
    }
  }
  ConGoto(s.cursorX, s.cursorY);
}
