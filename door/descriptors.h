// The descriptors velkdoor opens of its own, beyond those the host passed on,
// and the one line that names a limit of open files too low for them: the
// door's own need, not the caller's line or a message file, is what fails.
#pragma once

#include <cstddef>

// Opened as a run starts, before the drop file is read: the signal wake-up
// pipe (two), the visit log when VELK_LOG names one, and, for a visit (a show
// at logon has no console), the console's terminal: counted whether or not
// the hand-over gives the visit one, which is decided only once the drop file
// is read, and by the hand-over alone.
int StartDescriptors(bool console);
// Opened later in a visit, at their peak: a line of the door's own (listen:,
// connect:, a serial device), then a save rewritten in place (the lock file,
// both files, the temporary file it tries first, the directory it syncs).
constexpr int kVisitDescriptors = 6;
// A show at logon: its line, and the stored file read under the lock.
constexpr int kLogonDescriptors = 3;

// Whether the door's own need (StartDescriptors and then kVisitDescriptors
// or kLogonDescriptors) fits in the room the host left it at start; false
// with the sysop's line in why (the limit, how many the host left open, what
// to raise it to). --check, which has opened nothing of a visit's, asks of
// the room as it is.
bool DescriptorsSuffice(int need, char* why, std::size_t size);
// For --check: the same for a visit, with the line for the report in text.
bool DescriptorsSufficeForVisit(char* text, std::size_t size);
