// Reading a drop file a line at a time, for every form of drop file.
#pragma once

#include <cstddef>

#include "base/bounded_text.h"
#include "dosfiles/dos_files.h"

// A file that has an LF anywhere ends its lines at LF, and the CRs just before
// an LF belong to the line end (so CR LF and the CR CR LF of a text-mode write
// read alike); a file without LF ends its lines at CR. A 1Ah ends the text as in
// any DOS text file. A line longer than a text holds is cut and the rest
// skipped; past the end every line reads as empty. A failed read is a fatal
// I/O error. No drop file holds more than kMostBytes (lines of a megabyte are
// still read): what lies past them, in a sparse file of gigabytes, is never
// read.
class DropLineReader {
 public:
  // Looks through the open file for an LF, then reads it from its start.
  DropLineReader(DosHandle handle, const char* name);
  Text255 ReadLine();

 private:
  int Next();  // the next byte, or -1 at the end of the text
  void Fill();

  static constexpr long kMostBytes = 16L << 20;

  DosHandle handle_;
  const char* name_;
  char buf_[512];
  long have_ = 0;
  long pos_ = 0;
  long taken_ = 0;  // bytes read so far
  bool ended_ = false;
  bool lfEnds_ = false;
};

// The first count lines of a drop file, read whole: false, with lastError set
// to ErrFileOpen, when it cannot be opened. A failed read or close is fatal.
bool ReadDropLines(TextView path, Text255* lines, std::size_t count);
// Forgets the open error DoorDropFileOpenError reports.
void DropFileOpenErrorReset();

// A drop file's name as it stands on disk (the case of its letters found), for
// reports to the sysop; the name as given when it cannot be found.
Text255 DropFileOnDisk(TextView dosPath);
