// velkdoor --show and --clear: the stored message printed for the sysop or
// taken down. Each finds the files as a visit does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/command_line.h"

// Each returns the exit code.
int RunShow(const CommandLine& commandLine);
int RunClear(const CommandLine& commandLine);

// --show's line for a plain copy of bytes (its true size, 64 bits on every
// build) larger than any save writes; place is where it lies.
void PlainCopyTooLarge(const char* place, int64_t bytes, char* out, std::size_t size);
