// velkdoor --logon: the message the last caller left, shown to the next caller
// as the host logs them on, in the place of a host's own display of VELK.ANS.
#include "common/utility.h"
#include "console/console.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/text_files_check.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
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
  const bool lineOpen = StartDoor(DoorStart::Logon);
  // A text-files directory the visits cannot use shows nothing here either:
  // the sysop hears of it at the first logon, not only at a caller's save.
  if (char problem[400]; !CheckTextFilesDir(problem, sizeof problem)) SysopNote(problem);
  if (!lineOpen) DoorExit();
  const bool plain = SessionState.emulation == EmuTty;
  bool tooLarge = false;
  TextView stored;
  if (!TakeStoredMessage(&stored, &tooLarge, plain)) {
    // A message that is there but was not taken: another node held its lock
    // past the short wait (the sysop's note before says so), or it could not
    // be read. The caller logs on without it.
    const bool there = FileExists(DoorState.textFilesDir + (plain ? kPlainFileName : kMessageFileName));
    VisitLogReason(tooLarge ? "the stored message is too large to show at logon"
                   : there  ? "the stored message was not shown at logon: it could not be taken at once"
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
