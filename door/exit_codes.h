// The exit codes of velkdoor and what each means: its own three, and the DOS
// error number of a fatal file error (dosfiles/dos_errors.h). --help prints
// the meanings from kExitCodeTable, and a test holds the man page, README,
// docs/LINES.md and the manual to stating what each row says.
#pragma once

#include <cstdint>

#include "dosfiles/dos_errors.h"

// A normal end, the early stops (no drop file, no caller record), --help,
// --version, a --check that found nothing wrong, a done --show or --clear.
constexpr uint8_t kExitOk = 0;
// The caller's line could not be opened; a path too long to be used whole;
// --check found a problem; --show found no stored message.
constexpr uint8_t kExitProblem = 1;
// A command line that is not understood: no visit starts.
constexpr uint8_t kExitUsage = 2;

struct ExitCodeRow {
  uint8_t code;
  // What it means, as --help says it: lines of at most 70 characters, each
  // ending in "\n".
  const char* meaning;
  // What every text's list of exit codes says of it: phrases each text holds
  // word for word (case and line breaks aside); the unused ones are nullptr.
  const char* says[5];
};

inline constexpr ExitCodeRow kExitCodeTable[] = {
    {.code = kExitOk,
     .meaning = "a normal end; the early stops (no drop file, no EXITINFO.BBS: said\n"
                "on standard error); --help, --version, a good --check, a done --show\n"
                "or --clear\n",
     .says = {"normal end", "no drop file", "no EXITINFO.BBS", "--version", "--clear"}},
    {.code = kExitProblem,
     .meaning = "the caller's line could not be opened; a path too long to be used\n"
                "whole (drop file or node directory, -l, RA, text-files directory);\n"
                "--check found a problem; --show found no stored message\n",
     .says = {"line could not be opened", "too long", "--check found a problem", "no stored message"}},
    {.code = kExitUsage,
     .meaning = "a command line not understood; or DOS error 2, file not found\n",
     .says = {"not understood", "file not found"}},
    {.code = DosPathNotFound, .meaning = "path not found\n", .says = {"path not found"}},
    {.code = DosTooManyOpenFiles, .meaning = "too many open files\n", .says = {"too many open files"}},
    {.code = DosAccessDenied, .meaning = "access denied\n", .says = {"access denied"}},
    {.code = DosSeekError, .meaning = "seek error\n", .says = {"seek"}},
    {.code = DosLockViolation, .meaning = "lock violation\n", .says = {"lock violation"}},
    {.code = DosReadPastEnd, .meaning = "read past the end\n", .says = {"read past the end"}},
    {.code = DosWriteFailed, .meaning = "write failed or disk full\n", .says = {"disk full"}},
    {.code = DosFileNotOpen, .meaning = "file not open\n", .says = {"file not open"}},
};

// The rows from here on are the DOS numbers of a fatal file error.
inline constexpr int kFirstFileErrorRow = 3;
static_assert(kExitCodeTable[kFirstFileErrorRow].code == DosPathNotFound);
