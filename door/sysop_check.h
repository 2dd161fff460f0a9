// velkdoor --check, --show and --clear: the sysop's look at a node, and the
// stored message shown or taken down. Each finds the files as a visit does.
#pragma once

#include "base/check_result.h"
#include "door/command_line.h"

// What only the platform can look at; nothing of it opens a line or a terminal.
struct SysopProbes {
  // The line a visit would open for COM port (from 1), and where its setting
  // comes from.
  CheckResult (*checkLine)(int port, char* out, std::size_t size);
  // The console VELK_CONSOLE names; linePort is the COM port (from 1) of the
  // line a visit would open, 0 for none.
  CheckResult (*checkConsole)(int linePort, char* out, std::size_t size);
  // NAME=value each, ending with nullptr.
  const char* const* (*environment)();
};

// Each returns the exit code.
int RunCheck(const CommandLine& commandLine, const SysopProbes& probes);
int RunShow(const CommandLine& commandLine);
int RunClear(const CommandLine& commandLine);
