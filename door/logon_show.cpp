// velkdoor --logon: the message the last caller left, shown to the next caller
// as the host logs them on, in the place of a host's own display of VELK.ANS.
#include <cstdio>

#include "console/console.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/exit_codes.h"
#include "door/stop_trace.h"
#include "door/text_files_check.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "runtime/clock.h"
#include "runtime/process.h"

namespace {

// The plain copy without its 01h mark (the host's "wait for Enter", which a
// plain terminal might show as a face) and the line end after it: the cursor
// stays behind the "Press Enter To Continue" line.
TextView WithoutTheMark(TextView text) {
  std::size_t n = text.size;
  while (n > 0 && (text.data[n - 1] == '\r' || text.data[n - 1] == '\n')) --n;
  if (n > 0 && text.data[n - 1] == 0x01) --n;
  return TextView(text.data, n);
}

}  // namespace

void ShowAtLogon() {
  SessionRecord& s = SessionState;
  DosSetLockPause([](int ms) { ClockSleep(ms); });
  DoorInit();
  VisitLogOpen();
  TraceStopsOfThisRun();
  ReadHostDropFile();
  if (s.lastError == ErrFileOpen) {
    char note[300];
    std::snprintf(note, sizeof note, "no drop file (%s), nothing shown at logon",
                  HostDropFilesLookedFor().c_str());
    NoteFailure(note,
                DoorState.dropPath.empty() ? Text255(DoorState.nodeDir + "DORINFO1.DEF") : DoorState.dropPath,
                2);
    EndEarly(note);
  }
  // The caller's own emulation, as the drop file gives it: a plain terminal
  // gets the plain copy.
  const bool plain = s.emulation == EmuTty;
  if (!plain) s.emulation = EmuAnsi;
  DoorReopen(25);
  // As a visit starts: the line, the text files, then the log's start line,
  // so that the lines of this run can be told from a visit's.
  const bool lineOpen = s.baudRate == 0 || s.lastError != ErrNoDriver;
  if (!lineOpen) {
    s.exitCode = kExitProblem;
    VisitLogReason("the caller's line could not be opened");
  }
  ReadHostConfig();
  VisitLogStart(lineOpen, "logon");
  // A text-files directory the visits cannot use shows nothing here either:
  // the sysop hears of it at the first logon, not only at a caller's save.
  if (char problem[400]; !CheckTextFilesDir(problem, sizeof problem)) SysopNote(problem);
  if (!lineOpen) DoorExit();
  bool tooLarge = false;
  TextView stored;
  if (!TakeStoredMessage(&stored, &tooLarge, plain)) {
    VisitLogReason(tooLarge ? "the stored message is too large to show at logon"
                            : "no stored message to show at logon");
    DoorExit();
  }
  if (plain) {
    ShowTextAs(WithoutTheMark(stored), TypeText);
  } else {
    // As the reader shows it: from the top, the 01h mark and the cells after
    // it blanked, the cursor just behind the ornament.
    DoorGotoXY(1, 1);
    ShowTextAs(stored, TypeAnsi);
    DoorGotoXY(60, static_cast<uint8_t>(ConRow() - 1));
    DoorBackspace(4);
  }
  // The message ends asking for Enter, as a host's display of it waits at the
  // mark: one key, within the door's limits, then back to the host.
  DoorGetKey();
  DoorWrite("\r\n");
  VisitLogReason("the stored message was shown at logon");
  DoorExit();
}
