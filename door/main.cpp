// velkdoor: the message door, started by the BBS host for the caller on line.
#include "door/door.h"
#include "platform/platform.h"

int main() {
  PlatformStartDoor();
  DoorMain();
}
