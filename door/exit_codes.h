// The exit codes of velkdoor: its own three, and the DOS error number of a
// fatal file error (dosfiles/dos_errors.h). The man page, README,
// docs/LINES.md and the manual list the same (a test holds them to it).
#pragma once

#include <cstdint>

#include "dosfiles/dos_errors.h"

// A normal end, the early stops (no drop file, no caller record), --help,
// --version, a --check that found nothing wrong, a done --show or --clear.
constexpr uint8_t kExitOk = 0;
// The caller's line could not be opened; --check found a problem; --show found
// no stored message.
constexpr uint8_t kExitProblem = 1;
// A command line that is not understood: no visit starts.
constexpr uint8_t kExitUsage = 2;

// Every exit code the door ends with (2 is also DOS "file not found").
inline constexpr uint8_t kExitCodes[] = {
    kExitOk,      kExitProblem,     kExitUsage,     DosPathNotFound, DosTooManyOpenFiles, DosAccessDenied,
    DosSeekError, DosLockViolation, DosReadPastEnd, DosWriteFailed,  DosFileNotOpen,
};
