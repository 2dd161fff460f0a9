// A log file that many processes append to at once: each line goes out in one
// write on a descriptor opened with O_APPEND, so lines of different nodes
// never interleave on a local file system.
#pragma once

#include <cstddef>

// Opens path for appending: a regular file only, through no link but the door's
// own user's or root's, never waiting; when nothing stands there it is made
// 0660 in its directory's group, as VELK.LCK is. The descriptor, or -1 with the
// reason in reason.
int LogFileOpen(const char* path, char* reason, std::size_t reasonSize);
// Appends the n bytes in one write; false (and the reason) when it fails or
// comes out short, and then the short part is taken back.
bool LogFileAppend(int fd, const char* text, std::size_t n, char* reason, std::size_t reasonSize);
void LogFileClose(int fd);
// The local time as "YYYY-MM-DD HH:MM:SS".
void LogFileStamp(char* out, std::size_t size);
// The process id, to tell apart two visits on the same node.
long LogFileProcessId();
