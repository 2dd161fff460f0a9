// velkdoor: the message door, started by the BBS host for the caller on line.
#include "door/door.h"
#include "doorkit/doorkit.h"
#include "platform/platform.h"

int main() {
  PlatformStartDoor({DoorVisitOpen, DoorWatchedPort, DoorCarrierLost, DoorExitCode});
  DoorMain();
}
