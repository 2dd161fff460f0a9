// The door's command line: what the host formats into the door entry.
//
//   velkdoor [-n NODE] [-l LINE] [-t TEXTDIR] [DROPFILE-OR-DIR]
//   velkdoor --logon [host arguments]   the stored message shown to the caller
//   velkdoor --help | --version | --check | --show | --clear  [host arguments]
//
// -n NODE, --node NODE        the node number (1-65535): picks DORINFO<n>.DEF (10 is
//                             DORINFO0.DEF, 11-36 A-Z) and is shown on the status bar
// -l LINE, --line LINE        the caller's line, written as a VELK_COM<n> value
//                             (stdio, fd:N, telnet:fd:N, connect:HOST:PORT, ...); it
//                             wins over VELK_COM<n> and over the drop file's handle
// -t DIR,  --textdir DIR      the text-files directory when the host has no Config.RA
// DROPFILE-OR-DIR             a drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, any
//                             case) or the directory holding it: the node directory
// Options also come as -n2, --node=2. "--" ends the options. With no drop file or node
// named, DORINFO1.DEF of the working directory is read as it always was (then DOOR32.SYS,
// DOOR.SYS); in a directory the one of DOOR32.SYS, DOOR.SYS, DORINFO<n>.DEF,
// DORINFO1.DEF written last is read. EXITINFO.BBS is looked for beside the drop file.
#pragma once

#include <string>

enum class RunMode { Visit, Logon, Help, Version, Check, Show, Clear };

struct CommandLine {
  RunMode mode = RunMode::Visit;
  int node = 0;          // 0: not given
  std::string line;      // empty: not given
  std::string dropPath;  // empty: not given
  std::string textDir;   // empty: not given
  std::string error;     // not empty: bad usage, says what was wrong
};

// Reads argv[1..argc-1] into *out. Returns false (and sets out->error) on bad usage.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out);
// Keeps the host's arguments for the visit (in DoorState; door/host_handover.cpp).
void UseCommandLine(const CommandLine& commandLine);
