// The facts of the host's hand-over as this process finds them: what its
// standard descriptors and the drop file's handle are, its controlling
// terminal and whether it leads its session there (or the session was made
// for its process tree), the terminals the sysop's settings name, and
// whether another door's console is on them. The decision itself is doorkit/handover.h.
#pragma once

#include "doorkit/fossil.h"
#include "doorkit/handover.h"

// Fills facts for port (from 1): handover is what the drop file and the
// command line said, comSetting VELK_COM<port> (nullptr when unset);
// inherited tells which descriptors the door was started with.
void GatherHandoverFacts(int port, const FossilHandover& handover, const char* comSetting,
                         bool (*inherited)(int fd), HandoverFacts* facts);
// Fills facts for a program with no caller (the manual's viewer): its
// standard descriptors, controlling terminal and VELK_CONSOLE.
void GatherConsoleFacts(HandoverFacts* facts);
