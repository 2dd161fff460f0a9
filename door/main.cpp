// velkdoor: the message door, started by the BBS host for the caller on line.
#include <cstdio>

#include "door/command_line.h"
#include "door/door.h"
#include "doorkit/doorkit.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  CommandLine commandLine;
  if (!ParseCommandLine(argc, argv, &commandLine)) {
    // Bad usage: the sysop tools give this its full text and exit code.
    std::fprintf(stderr, "velkdoor: %s\n", commandLine.error.c_str());
    return 2;
  }
  if (commandLine.mode != RunMode::Visit) {
    // The sysop's modes (help, version, check, show, clear) hook in here.
    std::fprintf(stderr, "velkdoor: this mode is not built yet\n");
    return 2;
  }
  UseCommandLine(commandLine);
  PlatformStartDoor({DoorVisitOpen, DoorWatchedPort, DoorCarrierLost, DoorExitCode});
  DoorMain();
}
