// Drop file lines: which byte ends a line, decided once for the whole file.
#include "doorkit/drop_lines.h"

#include <cstring>

#include "runtime/process.h"
#include "doorkit/session_state.h"

DropLineReader::DropLineReader(DosHandle handle, const char* name) : handle_(handle), name_(name) {
  for (;;) {
    Fill();
    if (ended_) break;
    const void* end = std::memchr(buf_, 0x1A, static_cast<std::size_t>(have_));
    const long scan = end ? static_cast<const char*>(end) - buf_ : have_;
    if (std::memchr(buf_, '\n', static_cast<std::size_t>(scan))) {
      lfEnds_ = true;
      break;
    }
    if (end) break;
  }
  int error = 0;
  if (DosSeek(handle_, 0, &error) < 0) RuntimeError(error, "reading", name_);
  have_ = pos_ = taken_ = 0;
  ended_ = false;
}

void DropLineReader::Fill() {
  pos_ = 0;
  if (taken_ >= kMostBytes) {
    have_ = 0;
    ended_ = true;
    return;
  }
  int error = 0;
  have_ = DosRead(handle_, buf_, sizeof buf_, &error);
  if (have_ < 0) RuntimeError(error, "reading", name_);
  taken_ += have_ > 0 ? have_ : 0;
  if (have_ == 0) ended_ = true;
}

int DropLineReader::Next() {
  if (ended_) return -1;
  if (pos_ == have_) {
    Fill();
    if (ended_) return -1;
  }
  const auto c = static_cast<unsigned char>(buf_[pos_++]);
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

Text255 DropLineReader::ReadLine() {
  Text255 line;
  const int end = lfEnds_ ? '\n' : '\r';
  int heldCrs = 0;  // CRs that end the line if an LF follows them, else are part of it
  for (;;) {
    const int c = Next();
    if (c < 0 || c == end) break;
    if (lfEnds_ && c == '\r') {
      ++heldCrs;
      continue;
    }
    for (; heldCrs > 0; --heldCrs) line.append('\r');
    line.append(static_cast<char>(c));
  }
  return line;
}

Text255 DropFileOnDisk(TextView dosPath) {
  char path[kDosPathMax];
  int error = 0;
  if (!DosLinuxPath(dosPath, path, sizeof path, &error)) return Text255(dosPath);
  return Text255(TextView(path));
}

namespace {

// A drop file there but not opened, and why: the sysop hears the reason, not
// that it is missing.
int openError = 0;
Text255 openErrorPath;

}  // namespace

void DropFileOpenErrorReset() { openError = 0; }

int DoorDropFileOpenError(Text255* path) {
  if (openError != 0 && path) *path = openErrorPath;
  return openError;
}

bool ReadDropLines(TextView path, Text255* lines, std::size_t count) {
  const Text255 name = path;
  // Read access alone; without SHARE there is no deny-write to ask for.
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) {
    SessionState.lastError = ErrFileOpen;
    if (error != DosFileNotFound && error != DosPathNotFound && openError == 0) {
      openError = error;
      openErrorPath = name;
    }
    return false;
  }
  DropLineReader in(h, name.c_str());
  for (std::size_t i = 0; i < count; ++i) lines[i] = in.ReadLine();
  if (int closeError = DosClose(h); closeError != 0) RuntimeError(closeError, "closing", name.c_str());
  return true;
}
