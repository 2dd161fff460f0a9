// What the parts of dosfiles/ share and nobody else uses: how an errno
// becomes a DOS error number (remembered for the sysop's note), links the
// door follows, and the directory and group of a file it makes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"

namespace dos_internal {

// Which operation failed decides the number an unexpected errno gets.
enum class Op : uint8_t { Open, Read, Write, Close };

// The DOS number of errno e, remembered with e for DosDescribeFailure.
int DosErrorFromErrno(int e, Op op);
// Forgets the remembered errno: the failure about to be reported is the
// door's own verdict, not the system's.
void ForgetLastErrno();
void SetError(int* error, int code);

// A link that the door's own user or root made: the sysop's.
bool TrustedLink(const struct stat& st);
// Where the link at path points, as a path (relative targets are taken from
// the link's directory). False when it is no link any more, or another's.
bool FollowTrustedLink(char* path, std::size_t size);
constexpr int kMostLinks = 8;

// The Linux path of a DOS path with every component taken as written (the
// case-blind lookup's answer wherever the whole path is there so). False when
// it cannot be built, or is empty.
bool PathAsWritten(TextView dosPath, char* out, std::size_t outSize);

// The position where the last component of a Linux path starts (0 when it
// has no directory part).
std::size_t LastComponent(const char* path);
void SyncDirectoryOf(const char* path);
// The directory a Linux path stands in, looked at.
bool StatDirectoryOf(const char* path, struct stat* st);
// Whether this process may give a file it owns the group g.
bool MayGiveGroup(gid_t g);
// The group a new file in the message directory gets: the one of the file it
// replaces, or else the directory's, where this process is in that group.
void GiveSharedGroup(int fd, const char* path, const struct stat* replaced);

// Who may change a file (or, for a directory, replace what is in it), by its
// permission bits: its owner, its group, everybody. Root is not counted: it
// may change anything.
struct Writers {
  bool others = false;
  bool group = false;
  gid_t gid = 0;
  bool owner = false;
  uid_t uid = 0;
};
Writers WritersOf(const struct stat& st);
// Whether the group gid may change what one of the n targets' writers may.
bool GroupMayWrite(const Writers* targets, int n, gid_t gid);
// Whether every process that may write the file lock may also change what one
// of the n targets' writers may (its owner counted as a member of its group).
bool WritersCovered(const struct stat& lock, const Writers* targets, int n);

// Removes the temporary files for base in dir that processes now gone left
// behind (a SIGKILL mid-save).
void RemoveStaleTemporaries(const char* dir, const char* base);
// Creates a temporary file of ours for final in the same directory; its path
// in temp. The descriptor, or -1 with errno.
int CreateTemporary(const char* final, char* temp, std::size_t tempSize);

}  // namespace dos_internal
