// The exit codes of velkdoor besides the DOS error numbers of a fatal file
// error (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 25 seek error, 33 lock violation, 100 read past the end, 101 write
// failed or disk full, 103 file not open). The man page, README and the manual
// list the same.
#pragma once

#include <cstdint>

// A normal end, the early stops (no drop file, no caller record), --help,
// --version, a --check that found nothing wrong, a done --show or --clear.
constexpr uint8_t kExitOk = 0;
// The caller's line could not be opened; --check found a problem; --show found
// no stored message.
constexpr uint8_t kExitProblem = 1;
// A command line that is not understood: no visit starts.
constexpr uint8_t kExitUsage = 2;
