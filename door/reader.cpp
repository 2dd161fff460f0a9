// The reader: the message the previous caller left, or a short notice.
#include <cstdio>

#include "common/utility.h"
#include "console/console.h"
#include "runtime/process.h"
#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

void ReadMessage() {
  bool tooLarge = false;
  TextView stored;
  if (TakeStoredMessage(&stored, &tooLarge)) {
    // The stored file begins with a bare clear screen, which terminals that
    // follow ECMA-48 (PuTTY, xterm) do without homing the cursor: home it first,
    // so the message is not drawn from where the menu left the cursor.
    DoorGotoXY(1, 1);
    DoorShowText(stored);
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

namespace {

// The copy the reader shows: no larger than any save writes, and its pages
// are touched only as far as a message reaches.
char storedCopy[kLargestMessage];

// Whether the stored message may be read without its lock, which could not be
// taken (lockError). Only where the file system cannot lock at all: no save
// can be under way there. A lock that is held past the wait, or that this
// user may not open, may guard a save rewriting the pair in place (or the
// record of one a kill cut short), so the message is not read then; the sysop
// hears why.
bool ReadableWithoutTheLock(const Text255& name, int lockError) {
  if (!FileExists(name)) return false;  // nothing stored: nothing to say
  // No lock file, and none this user may make: no rewrite in place can be
  // under way (a save needs the lock file for that), and a renamed file is
  // always whole.
  if (lockError == DosFileNotFound) return true;
  const Text255 lockName = MessageLockName();
  long holder = 0;
  if (DosLockHolder(lockName, &holder) == DosLockViolation && lockError == DosLockViolation) return true;
  char detail[300];
  DescribeFailure(lockName.c_str(), lockError, detail, sizeof detail);
  char note[640];
  std::snprintf(note, sizeof note, "the stored message was not shown: its lock %s cannot be taken (%s)",
                lockName.c_str(), detail);
  SysopNote(note);
  return false;
}

}  // namespace

bool TakeStoredMessage(TextView* message, bool* tooLarge, bool plainCopy) {
  const Text255 name = DoorState.textFilesDir + (plainCopy ? kPlainFileName : kMessageFileName);
  *tooLarge = false;
  int error = 0;
  const bool locked = TakeMessageLock(DosLockKind::Shared, &error);
  if (!locked && !ReadableWithoutTheLock(name, error)) return false;
  int64_t size = -1;
  DosHandle file = OpenStoredFile(name, plainCopy ? 1 : 0, &error, &size);
  if (file == kNoFile && error != DosFileNotFound) {
    // There may well be a message: the sysop hears why it was not shown (too
    // few descriptors, a record that could not be copied).
    char detail[300];
    DescribeFailure(name.c_str(), error, detail, sizeof detail);
    char note[640];
    std::snprintf(note, sizeof note, "the stored message was not shown: DOS error %d (%s)", error, detail);
    SysopNote(note);
  }
  bool taken = false;
  if (file != kNoFile) {
    if (size < 0) size = DosFileSize(file, &error);
    if (size < 0) RuntimeError(error, "reading the size of", name.c_str());
    if (size > kLargestMessage) {
      *tooLarge = true;
    } else {
      // The size as it was taken, or less when the file ends first.
      long got = 0;
      while (got < size) {
        long n = DosRead(file, storedCopy + got, static_cast<std::size_t>(size - got), &error);
        if (n < 0) RuntimeError(error, "reading", name.c_str());
        if (n == 0) break;
        got += n;
      }
      *message = TextView(storedCopy, static_cast<std::size_t>(got));
      taken = true;
    }
    if (int closeError = DosClose(file); closeError != 0) RuntimeError(closeError, "closing", name.c_str());
  }
  if (locked) ReleaseMessageLock();
  return taken;
}
