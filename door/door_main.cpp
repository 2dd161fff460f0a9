// The door's entry: start-up, the title screen, the menu loop and the closing.
#include <cstdio>

#include "common/utility.h"
#include "runtime/clock.h"
#include "console/console.h"
#include "runtime/process.h"
#include "door/descriptors.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/exit_codes.h"
#include "door/screen_text.h"
#include "door/text_files_check.h"
#include "door/stop_trace.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

namespace {

// One piece of a title row: at a column (0: straight after the piece before),
// an optional ANSI colour code, then visible text. Gaps of more than two
// columns go out as cursor-forward sequences.
struct TitlePiece {
  uint8_t column;
  const char* colour;
  const char* text;
};

constexpr const char* kBold = "\x1B[0;1m";
constexpr const char* kPlain = "\x1B[0m";
constexpr const char* kCyan = "\x1B[0;36m";
constexpr const char* kBrightCyan = "\x1B[0;1;36m";
constexpr const char* kBrightRed = "\x1B[0;1;31m";
constexpr const char* kPlate = "\x1B[0;1;47m";  // bright white on grey
constexpr const char* kBanner = "";             // stands for the maker's banner

// Row 8: a rule of 0xC4 in columns 8 to 48, runs alternating cyan and bright cyan.
constexpr char kRuleChars[] = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
constexpr const char* Rule(int n) { return kRuleChars + (10 - n); }

constexpr TitlePiece kTitle[21][16] = {
    // 1: clears the caller's screen on a black background and homes the cursor
    // (a bare ESC[2J leaves it where it was on ECMA-48 terminals).
    {{1, "\x1B[40m\x1B[2J\x1B[H\x1B[0;1m", "."}, {59, nullptr, "\xFA"}},
    {{6, nullptr, "."}, {12, nullptr, "\xFA"}, {25, kBanner, nullptr}, {73, kBold, "\xF9"}},
    {{2, nullptr, "\xFA"}, {19, nullptr, "."}, {27, nullptr, "."}, {66, nullptr, "\xFA"}},
    {{13, nullptr, "\xF9"}, {40, nullptr, "\xFA"}, {74, nullptr, "\xFA"}},
    {{8, nullptr, "\xFA"}, {24, kBrightRed, "P R O U D L Y"}, {42, nullptr, "P R E S E N T S"}},
    {{17, kBold, "\xFA"}, {31, nullptr, "\xF9"}, {67, nullptr, "\xFA"}},
    {{3, nullptr, "\xF9"}, {38, nullptr, "\xF9"}, {51, nullptr, "\xF9"}, {60, nullptr, "\xFA"}},
    {{8, kCyan, Rule(2)},
     {0, kBrightCyan, Rule(4)},
     {0, kCyan, Rule(7)},
     {0, kBrightCyan, Rule(9)},
     {0, kCyan, Rule(2)},
     {0, kBrightCyan, Rule(1)},
     {0, kCyan, Rule(7)},
     {0, kBrightCyan, Rule(6)},
     {0, kCyan, Rule(3)},
     {70, kBold, "\xF9"},
     {76, nullptr, "."}},
    {{15, nullptr, "."}},
    // 10 to 15: the product name, PELLROW-VELK, on a grey plate with its shadow.
    {{7, nullptr, "\xF9"},
     {19, kPlate,
      "  \xDB\xDB \xDB\xDB \xDD  \xDD  \xDB\xDB \xDB\xDB \xDD \xDE      \xDD\xDE \xDB\xDB \xDD  \xDD\xDE   "},
     {70, kBold, "\xFA"}},
    {{13, nullptr, "\xFA"},
     {19, kPlate,
      "  \xDD\xDE \xDD  \xDD  \xDD  \xDD\xDE \xDD\xDE \xDD \xDE      \xDD\xDE \xDD  \xDD  \xDD\xDD   "}},
    {{4, kBold, "."},
     {19, kPlate,
      "  \xDB\xDB \xDB\xDD \xDD  \xDD  \xDB\xDB \xDD\xDE \xDD\xDB\xDE  \xDB\xDB  \xDD\xDE \xDB\xDD \xDD  \xDB    "},
     {66, kBold, "\xF9"}},
    {{19, kPlate,
      "  \xDD  \xDD  \xDD  \xDD  \xDD\xDD \xDD\xDE \xDD\xDB\xDE      \xDD\xDE \xDD  \xDD  \xDD\xDD   "},
     {75, kBold, "."}},
    {{10, nullptr, "\xF9"},
     {19, kPlate,
      "  \xDD  \xDB\xDB \xDB\xDB \xDB\xDB \xDD\xDE \xDB\xDB \xDB\xDB\xDB      \xDE\xDD \xDB\xDB \xDB\xDB \xDD\xDE   "}},
    {{19, kPlate,
      "\xB0\xB0\xB1\xB0\xB0\xB2\xB2\xB0\xB2\xB2\xB0\xB2\xB2\xB0\xB1\xB1\xB0\xB2\xB2\xB0\xB2\xB2\xB2\xB0\xB0\xB0\xB0\xB0\xB0\xB1\xB1\xB0\xB2\xB2\xB0\xB2\xB2\xB0\xB1\xB1\xB0\xB0\xB0"},
     {63, kBold, "\xFA"}},
    {{76, nullptr, "\xFA"}},
    {{2, nullptr, "\xFA"},
     {8, nullptr, "\xF9"},
     {14, nullptr, "\xFA"},
     {23, nullptr, "\xF9"},
     {32, kBrightCyan, Rule(2)},
     {0, kCyan, Rule(5)},
     {0, kBrightCyan, Rule(4)},
     {0, kCyan, Rule(2)},
     {0, kBrightCyan, Rule(7)},
     {0, kCyan, Rule(10)},
     {0, kBrightCyan, Rule(1)},
     {0, kCyan, Rule(2)},
     {0, kBrightCyan, Rule(5)},
     {0, kCyan, Rule(3)}},
    {{72, kBold, "\xF9"}},
    // 19: the subtitle, each word's first letter bold.
    {{2, nullptr, "\xF9"},
     {20, kPlain, "\xFA--\xC4\xC4\xC4\xCD\xCD "},
     {0, kBold, "M"},
     {0, kPlain, "essage "},
     {0, kBold, "T"},
     {0, kPlain, "o "},
     {0, kBold, "N"},
     {0, kPlain, "ext "},
     {0, kBold, "C"},
     {0, kPlain, "aller \xCD\xCD\xC4\xC4\xC4---\xFA"},
     {66, kBold, "\xFA"}},
    {{8, nullptr, "\xFA"},
     {35, nullptr, "\xFA"},
     {51, nullptr, "."},
     {64, nullptr, "\xF9"},
     {76, nullptr, "\xF9"}},
    {{24, nullptr, "\xF9"}, {0, kPlain, ""}},
};

// The ANSI text of one title row.
Text255 TitleRow(const TitlePiece (&pieces)[16]) {
  Text255 row;
  int column = 1;
  for (const TitlePiece& p : pieces) {
    if (p.column == 0 && p.colour == nullptr && p.text == nullptr) break;
    const int gap = p.column == 0 ? 0 : p.column - column;
    const bool ownColour = p.colour != nullptr && p.colour != kBanner;
    bool coloured = false;
    if (gap > 2) {
      row += "\x1B[" + IntToStr(gap) + "C";
    } else if (gap > 0) {
      // Spaces take the colour of what follows them, not the plate's grey
      // of what went before.
      if (ownColour) row += p.colour;
      coloured = ownColour;
      row += RepeatStr(gap, " ");
    }
    if (p.column != 0) column = p.column;
    if (p.colour == kBanner) {
      row += MakerBanner();
      column += 30;
      continue;
    }
    if (ownColour && !coloured) row += p.colour;
    row += p.text;
    column += static_cast<int>(TextView(p.text).size);
  }
  return row;
}

// A problem with the text-files directory, found before the caller has typed
// a message: a note for the sysop, and a line on the console's row 24, which
// the caller's picture never reaches.
void NoteTextFilesProblems() {
  char problem[700];
  // A directory the visit can use may still be one where no message can be
  // saved (no lock file this user may make): the sysop hears it at start.
  if (CheckTextFilesDir(problem, sizeof problem) && MessageCanBeSaved(problem, sizeof problem)) return;
  SysopNote(problem);
  Text80 row = PadRight(Text80(TextView(" Note: ") + Text255(TextView(problem))), 80);
  StatusPut(1, 24, row, 0x0C);
}

}  // namespace

void ShowTitleScreen() {
  for (const auto& pieces : kTitle) DoorWriteAnsi(TitleRow(pieces), 1);
}

bool StartDoor(DoorStart start) {
  SessionRecord& s = SessionState;
  const bool logon = start == DoorStart::Logon;
  // A wait for the message files' lock passes time as every wait of the door
  // does: a pending signal or the caller's hang-up ends the run there.
  DosSetLockPause([](int ms) { ClockSleep(ms); });
  DosSetLockWait(logon ? kLogonLockWaitMs : 0);
  DoorInit();
  s.linePauses = !logon;
  VisitLogOpen();
  TraceStopsOfThisRun();
  // A limit of open files too low for the rest of the run ends it here, named
  // as the door's own need, before the drop file or the caller's line fails
  // for it and is blamed. A show at logon saves nothing.
  if (char why[300]; !DescriptorsSuffice(
          StartDescriptors(!logon) + (logon ? kLogonDescriptors : kVisitDescriptors), why, sizeof why)) {
    SysopNote(why, NoteKind::Error);
    VisitLogReason("too few descriptors for the door itself");
    ProcessExit(DosTooManyOpenFiles);
  }
  s.showNode = !logon;
  ReadHostDropFile();
  // Taken at once, so that nothing ReadExitInfo does can hide a missing drop file.
  const bool noDropFile = s.lastError == ErrFileOpen;
  // The sysop hears where the door looked (the path the host named, or the
  // node directory) before the caller record's own stop can come first.
  char noDropFileNote[300];
  std::snprintf(noDropFileNote, sizeof noDropFileNote, "no drop file (%s), %s",
                HostDropFilesLookedFor().c_str(), logon ? "nothing shown at logon" : "the visit ends");
  if (noDropFile) {
    // One that is there but could not be opened is named with the reason.
    Text255 failed;
    if (const int why = DoorDropFileOpenError(&failed); why != 0)
      NoteFailure(noDropFileNote, failed, why);
    else
      NoteFailure(
          noDropFileNote,
          DoorState.dropPath.empty() ? Text255(DoorState.nodeDir + "DORINFO1.DEF") : DoorState.dropPath,
          DosFileNotFound);
  }
  // The show at logon signs nothing: the drop file's name is all it needs.
  if (!logon) ReadExitInfo();
  if (noDropFile) EndEarly(noDropFileNote);
  // The door's screens are drawn in ANSI and its closing effects move the
  // caller's cursor, so a visit speaks ANSI whatever emulation the drop file
  // names, as the door always has (a caller's terminal that reported plain
  // text still gets the picture it was made for). The show at logon only
  // shows a stored file, and a plain-text caller gets its plain copy.
  if (!logon || s.emulation != EmuTty) s.emulation = EmuAnsi;
  DoorReopen(25);
  // A caller's line that cannot be opened still ends through the lost carrier,
  // but not with the code of a normal end.
  const bool lineOpen = s.baudRate == 0 || s.lastError != ErrNoDriver;
  if (!lineOpen) {
    s.exitCode = kExitProblem;
    VisitLogReason("the caller's line could not be opened");
  }
  if (!logon) DoorSetBack(0);
  ReadHostConfig();
  // The start line says which mode this run is, so that the lines of a show
  // at logon can be told from a visit's.
  VisitLogStart(lineOpen, logon ? "logon" : nullptr);
  return lineOpen;
}

void DoorMain() {
  StartDoor(DoorStart::Visit);
  NoteTextFilesProblems();
  ShowCursor();
  DoorSetBack(0);

  ShowTitleScreen();
  DoorGetKey();
  DoorClrScr();
  DoorSetColor(15);
  DrawMenuScreen();

  do {
    DoorState.menuKey = 0;
    DoorState.menuKey = DoorGetKey();
    uint8_t& key = DoorState.menuKey;
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    if (DoorState.menuKey == 'R')
      ReadMessage();
    else if (DoorState.menuKey == 'E')
      EditMessage();
  } while (DoorState.menuKey != 'Q');

  WipeScreen();
  CollapseLine();
  DoorExit();
}
