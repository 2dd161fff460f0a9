// Files through DOS names: "\" or "/" separators, drive letters through
// VELK_DRIVE_<X>, names matched without regard to case. Errors are DOS error
// numbers (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 read past the end, 101 write failed or disk full,
// 103 file not open). Nothing here ends the program; callers decide, most often
// through RuntimeError (console/process.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/bounded_text.h"

using DosHandle = int;
constexpr DosHandle kNoFile = -1;

enum class DosAccess : uint8_t { Read, Write, ReadWrite };

// The Linux path for a DOS path: the drive mapped, each existing component
// matched on disk without regard to case (an exact match first); a final
// component that does not exist keeps the spelling given. False with *error set
// (3) when a directory on the way is missing.
bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error);

// Opens an existing file. kNoFile and *error on failure.
DosHandle DosOpen(TextView dosPath, DosAccess access, int* error);
// Creates the file, or truncates it when it exists (under its own spelling).
DosHandle DosCreate(TextView dosPath, int* error);
// Reads up to n bytes; the count read (0 at the end), or -1 and *error.
long DosRead(DosHandle h, void* buf, std::size_t n, int* error);
// Writes all n bytes; n, or -1 and *error (101 when the disk is full).
long DosWrite(DosHandle h, const void* buf, std::size_t n, int* error);
// The size in bytes, or -1 and *error.
long DosFileSize(DosHandle h, int* error);
// 0, or the DOS error number.
int DosClose(DosHandle h);
