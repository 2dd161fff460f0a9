// The message door's own state, kept in one record as the kit keeps
// SessionState: the menu key, the host's directories, the editor's lines and
// the save under way. Its fields are the door's globals; ResetDoorState puts
// them back as a fresh start has them (tests and fuzz targets call it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "dosfiles/dos_files.h"

// One of the save's two files while it is written, its output gathered into a
// few large writes.
struct SaveFile {
  DosReplacement file;
  Text255 name;
  char buf[4096] = {};
  std::size_t used = 0;
};

struct DoorRecord {
  // Start-up and menu: the key last read at the menu.
  uint8_t menuKey = 0;

  // The host's files: the directory of Config.RA and the text-files directory,
  // each ending in a separator when not empty.
  Text255 hostDir;
  Text255 textFilesDir;

  // The host's hand-over as the command line gives it (empty or 0: not given),
  // and the node directory the drop file was found in ("" is the current
  // directory; else it ends in a separator).
  Text255 dropPath;
  int node = 0;
  Text255 lineArgument;
  Text255 textDirArgument;
  Text255 nodeDir;
  // A drop-file path or line longer than its field holds: the field keeps the
  // first 255 characters, which name something else and are never used.
  bool dropPathCut = false;
  bool lineArgumentCut = false;

  // The message editor. messageLines[1] is the most recent committed line,
  // messageLines[11] the oldest; index 0 is unused.
  Text255 messageLines[12];
  Text255 currentLine;
  Text255 wordBuffer;
  int wrapColumn = 0;
  int lineNumber = 0;

  // The save under way: "VELK.ANS" (messageFile) and "VELK.ASC" (plainFile),
  // each written beside the old one, and the lock on their directory.
  SaveFile messageFile;
  SaveFile plainFile;
  DosHandle saveLock = kNoFile;
};

extern DoorRecord DoorState;

void ResetDoorState();
