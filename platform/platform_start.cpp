// Placeholder until the real terminal, clock and lines are attached here.
#include "platform/platform.h"

void PlatformStartConsole() {}
void PlatformStartDoor() {}
