// Temporary stand-in for the editor, which another branch is building; it goes
// as soon as the real one is on main.
#include "door/door.h"
#include "doorkit/doorkit.h"

void EditMessage() {
  DoorClrScr();
  DoorSetColor(15);
  DrawMenuScreen();
}
