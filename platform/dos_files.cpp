// First cut: paths are used as given with "\" turned into "/". The full DOS
// path rules (drives, case-insensitive lookup) replace this.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Gives the DOS number for a failed system call, which the functions below hand to their callers;
// an errno not listed, such as EIO, becomes 5.
int DosErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case EBADF: return 103;
    default: return 5;
  }
}

}  // namespace

bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error) {
  // The extra byte is for the closing zero: in the callers' 1024-byte buffers a path of 1023 bytes
  // fits, one of 1024 gives error 3.
  if (dosPath.size + 1 > outSize) {
    if (error) *error = 3;
    return false;
  }
  for (std::size_t i = 0; i < dosPath.size; ++i) out[i] = dosPath.data[i] == '\\' ? '/' : dosPath.data[i];
  out[dosPath.size] = 0;
  return true;
}

DosHandle DosOpen(TextView dosPath, DosAccess access, int* error) {
  char path[1024];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  int flags = access == DosAccess::Read ? O_RDONLY : access == DosAccess::Write ? O_WRONLY : O_RDWR;
  // Without O_CREAT a missing file fails with ENOENT, reported as 2.
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0 && error) *error = DosErrorFromErrno(errno);
  return fd < 0 ? kNoFile : fd;
}

DosHandle DosCreate(TextView dosPath, int* error) {
  char path[1024];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  // The mode, less the umask, applies only to a new file; an existing one keeps its own.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && error) *error = DosErrorFromErrno(errno);
  return fd < 0 ? kNoFile : fd;
}

long DosRead(DosHandle h, void* buf, std::size_t n, int* error) {
  ssize_t r;
  // Only an interrupted read is repeated; a short count goes back as it is.
  do r = ::read(h, buf, n); while (r < 0 && errno == EINTR);
  if (r < 0 && error) *error = DosErrorFromErrno(errno);
  return static_cast<long>(r);
}

long DosWrite(DosHandle h, const void* buf, std::size_t n, int* error) {
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  // A write may take only part: if 600 of 1000 bytes go out, the next call sends 400 from offset
  // 600.
  while (done < n) {
    ssize_t r = ::write(h, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A write that returns 0 sets no errno, so 101 is given directly.
      if (error) *error = r < 0 ? DosErrorFromErrno(errno) : 101;
      return -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(n);
}

long DosFileSize(DosHandle h, int* error) {
  struct stat st;
  // Asking fstat leaves the read and write position where it was.
  if (::fstat(h, &st) != 0) {
    if (error) *error = DosErrorFromErrno(errno);
    return -1;
  }
  return static_cast<long>(st.st_size);
}

int DosClose(DosHandle h) { return ::close(h) == 0 ? 0 : DosErrorFromErrno(errno); }
