// velkdoor --show and --clear: the stored message printed for the sysop or
// taken down. Each finds the files as a visit does.
#pragma once

#include "door/command_line.h"

// Each returns the exit code.
int RunShow(const CommandLine& commandLine);
int RunClear(const CommandLine& commandLine);
