// The facts of the host's hand-over as this process finds them: what its
// standard descriptors and the drop file's handle are, its controlling
// terminal and whether it leads its session there, and the terminals the
// sysop's settings name. The decision itself is doorkit/handover.h.
#pragma once

#include "doorkit/fossil.h"
#include "doorkit/handover.h"

// Fills facts for port (from 1): handover is what the drop file and the
// command line said, comSetting VELK_COM<port> (nullptr when unset);
// inherited tells which descriptors the door was started with.
void GatherHandoverFacts(int port, const FossilHandover& handover, const char* comSetting,
                         bool (*inherited)(int fd), HandoverFacts* facts);
