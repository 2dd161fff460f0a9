// Temporary stand-ins for operations other branches are building; each goes as
// soon as the real one is on main.
#include "door/door.h"
#include "doorkit/doorkit.h"


Text255 hostDir;
Text255 textFilesDir;

void ReadExitInfo() {}
void ReadHostConfig() {}
void EditMessage() {
  DoorClrScr();
  DoorSetColor(15);
  DrawMenuScreen();
}
