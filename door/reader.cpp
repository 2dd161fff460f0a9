// The reader: the message the previous caller left, or a short notice.
#include "console/console.h"
#include "console/process.h"
#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"

void ReadMessage() {
  const Text255 name = DoorState.textFilesDir + "VELK.ANS";
  bool tooLarge = false;
  DosHandle stored = OpenStoredMessage(&tooLarge);
  if (stored != kNoFile) {
    // The stored file begins with a bare clear screen, which terminals that
    // follow ECMA-48 (PuTTY, xterm) do without homing the cursor: home it first,
    // so the message is not drawn from where the menu left the cursor.
    DoorGotoXY(1, 1);
    ShowOpenFile(stored, name, SessionState.emulation);
    // The file's last line is its "press Enter" line; blank the 01h byte that
    // ends it and the three cells after, and wait just behind its ornament.
    DoorGotoXY(60, static_cast<uint8_t>(ConRow() - 1));
    DoorBackspace(4);
    DoorGetKey();
  } else {
    DoorGotoXY(31, 21);
    DoorSetColor(15);
    // A file larger than any save writes is no message of this door's (a
    // planted or damaged one): it is not shown.
    DoorWrite(tooLarge ? "Stored Message Too Large" : "No Message Waiting");
    ConDelay(1000);
  }
  // No colour is set here: the menu's first rows take the colour last used.
  DoorClrScr();
  DrawMenuScreen();
}

DosHandle OpenStoredMessage(bool* tooLarge) {
  const Text255 name = DoorState.textFilesDir + "VELK.ANS";
  *tooLarge = false;
  // Without the lock (none can be had here) the file is read as it stands: a
  // save that renames never cuts it.
  int error = 0;
  const bool locked = TakeMessageLock(DosLockKind::Shared, &error);
  DosHandle file = DosOpen(name, DosAccess::Read, &error);
  DosHandle copy = kNoFile;
  if (file != kNoFile) {
    long size = DosFileSize(file, &error);
    if (size < 0) RuntimeError(error, "reading the size of", name.c_str());
    if (size > kLargestMessage) {
      *tooLarge = true;
    } else {
      copy = DosSnapshot(file, size, &error);
      if (copy == kNoFile) RuntimeError(error, "reading", name.c_str());
    }
    if (int closeError = DosClose(file); closeError != 0) RuntimeError(closeError, "closing", name.c_str());
  }
  if (locked) ReleaseMessageLock();
  return copy;
}
