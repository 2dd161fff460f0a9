// velkdoor --check: the sysop's look at a node, finding every file as a visit
// does, one line for each part of a visit.
#pragma once

#include <cstddef>
#include <string>

#include "base/bounded_text.h"
#include "base/check_result.h"
#include "door/command_line.h"

// What only the platform can look at; nothing of it opens a line or a terminal.
struct SysopProbes {
  // The line a visit would open for COM port (from 1), and where its setting
  // comes from.
  CheckResult (*checkLine)(int port, char* out, std::size_t size);
  // The console VELK_CONSOLE names; linePort is the COM port (from 1) of the
  // line a visit would open, 0 for a local session (no line), -1 when no drop
  // file says.
  CheckResult (*checkConsole)(int linePort, char* out, std::size_t size);
  // NAME=value each, ending with nullptr.
  const char* const* (*environment)();
  // Where the sysop's notes would go during a visit (standard error, or the
  // visit log alone where standard error may reach the caller), and why;
  // stopTrace is the Linux path of the file a run that stops writes when
  // there is no visit log ("" when no directory would take it).
  CheckResult (*checkNotes)(const char* stopTrace, char* out, std::size_t size);
};

// The exit code.
int RunCheck(const CommandLine& commandLine, const SysopProbes& probes);

// Shared with the message tools.
// PC text as the sysop's terminal is to get it: each character in the
// locale's encoding (UTF-8, or an 8-bit set's own character where it has one
// that is no control code there), and "?" for every control byte and every
// character the locale cannot show, so no byte of a caller's or a planted
// file's can act on the terminal. plainCopy: the text is a stored plain copy,
// whose CR LF line ends stay and whose 01h marks (the host's "wait for
// Enter") are left out.
std::string TerminalText(TextView pcText, bool plainCopy = false);
// The Linux side of a DOS name, "NAME (LINUX PATH)"; a name that is already
// the Linux path is said once.
void DescribePlace(TextView dosName, char* out, std::size_t size);
// Finds the text-files directory as a visit does (Config.RA in the directory
// RA names, else -t, else VELK_TEXTDIR, else the node directory) and sets
// DoorState.textFilesDir; says how in out. A Config.RA a visit would stop on
// is a problem, and so is an RA that names a directory without one.
CheckResult FindTextFiles(char* out, std::size_t size);
