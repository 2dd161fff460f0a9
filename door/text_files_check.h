// Whether the message files can be read and saved where a visit keeps them.
#pragma once

#include <cstddef>

// Checks textFilesDir as a save would use it: the directory must be readable,
// and writable, or else hold VELK.ANS and VELK.ASC writable, and VELK.LCK too
// when it is there (then a save writes them in place). False with the problem in out. Changes nothing.
bool CheckTextFilesDir(char* out, std::size_t size);
