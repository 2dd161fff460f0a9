// velkdoor: for now the kit's own start and end. The door itself replaces this.
#include "doorkit/doorkit.h"
#include "platform/platform.h"

int main() {
  PlatformStartDoor();
  DoorInit();
  DoorOpen(SessionState.comPort, SessionState.baudRate, SessionState.baudCopy, SessionState.userName,
           SessionState.userAlias, SessionState.secondsLeft, SessionState.emulation, 25);
  DoorExit();
}
