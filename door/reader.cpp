// The reader: the message the previous caller left, or a short notice.
#include "common/utility.h"
#include "console/console.h"
#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"

void ReadMessage() {
  const Text255 name = DoorState.textFilesDir + "VELK.ANS";
  if (FileExists(name)) {
    // The stored file begins with a bare clear screen, which terminals that
    // follow ECMA-48 (PuTTY, xterm) do without homing the cursor: home it first,
    // so the message is not drawn from where the menu left the cursor.
    DoorGotoXY(1, 1);
    DoorShowFile(name);
    // The file's last line is its "press Enter" line; blank the 01h byte that
    // ends it and the three cells after, and wait just behind its ornament.
    DoorGotoXY(60, static_cast<uint8_t>(ConRow() - 1));
    DoorBackspace(4);
    DoorGetKey();
  } else {
    DoorGotoXY(31, 21);
    DoorSetColor(15);
    DoorWrite("No Message Waiting");
    ConDelay(1000);
  }
  // No colour is set here: the menu's first rows take the colour last used.
  DoorClrScr();
  DrawMenuScreen();
}
