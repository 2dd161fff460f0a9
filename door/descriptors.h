// The descriptors velkdoor opens of its own, beyond those the host passed on,
// and the one line that names a limit of open files too low for them: the
// door's own need, not the caller's line or a message file, is what fails.
#pragma once

#include <cstddef>

// Opened as a visit starts, before the drop file is read: the signal wake-up
// pipe (two), the visit log when VELK_LOG names one, and the local console's
// terminal unless VELK_CONSOLE is none.
int StartDescriptors();
// Opened later in a visit, at their peak: a line of the door's own (listen:,
// connect:, a serial device), then a save rewritten in place (the lock file,
// both files, the temporary file it tries first, the directory it syncs).
constexpr int kVisitDescriptors = 6;
// A show at logon: its line, and the stored file read under the lock.
constexpr int kLogonDescriptors = 3;

// Whether need more descriptors can be opened now; false with the sysop's
// line in why (the limit, how many are open, what to raise it to).
bool DescriptorsSuffice(int need, char* why, std::size_t size);
// For --check, before anything of a visit is open: the limit against a whole
// visit's need; the line for the report in text.
bool DescriptorsSufficeForVisit(char* text, std::size_t size);
