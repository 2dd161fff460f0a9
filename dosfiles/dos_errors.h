// The DOS error numbers the file layer gives and a fatal file error ends the
// door with (its exit code).
#pragma once

enum DosError : int {
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosSeekError = 25,
  DosLockViolation = 33,
  DosReadPastEnd = 100,
  DosWriteFailed = 101,  // or the disk is full
  DosFileNotOpen = 103,
};
