// The sysop's modes of velkdoor, run instead of a visit: --help, --version,
// --check, --show, --clear, and the answer to a command line that is not
// understood. None of them opens a line or touches the terminal.
#pragma once

#include <string>

#include "door/command_line.h"
#include "door/sysop_check.h"

// Runs the mode of commandLine (not RunMode::Visit); the exit code.
int RunSysopMode(const CommandLine& commandLine, const SysopProbes& probes);
// A command line that is not understood: what was wrong and the usage on
// standard error; the exit code (2). No visit starts.
int RejectUsage(const std::string& error);
