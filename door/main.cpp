// velkdoor: the message door, started by the BBS host for the caller on line.
#include "door/command_line.h"
#include "door/door.h"
#include "door/sysop_tools.h"
#include "doorkit/doorkit.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  CommandLine commandLine;
  // Nothing is opened before the command line is understood: a bad one, or a
  // sysop's mode, starts no visit.
  if (!ParseCommandLine(argc, argv, &commandLine)) return RejectUsage(commandLine.error);
  if (commandLine.mode != RunMode::Visit) {
    PlatformStartTool();
    return RunSysopMode(commandLine,
                        {PlatformCheckLine, PlatformCheckConsole, PlatformEnvironment, PlatformCheckNotes});
  }
  UseCommandLine(commandLine);
  PlatformStartDoor({DoorVisitOpen, DoorWatchedPort, DoorCarrierLost, DoorExitCode, DoorPastLimits});
  DoorMain();
}
