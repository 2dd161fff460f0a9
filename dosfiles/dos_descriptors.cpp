// How many descriptors the process may still open: the limit of open files
// against those open, counted without opening any.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "dosfiles/dos_files.h"

DosDescriptorRoom DosDescriptors() {
  DosDescriptorRoom room;
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur > static_cast<rlim_t>(kDosDescriptorsCounted)) {
    room.limit = kDosDescriptorsCounted;
    room.free = kDosDescriptorsCounted;
    room.counted = false;
    return room;
  }
  room.limit = static_cast<long>(lim.rlim_cur);
  // A poll of no events marks each number that is not open POLLNVAL: a few
  // calls for the whole range, with a small table on the stack.
  constexpr int kChunk = 256;
  pollfd look[kChunk];
  for (int from = 0; from < room.limit; from += kChunk) {
    const int n = static_cast<int>(room.limit - from < kChunk ? room.limit - from : kChunk);
    for (int i = 0; i < n; ++i) look[i] = {from + i, 0, 0};
    int r;
    do r = ::poll(look, static_cast<nfds_t>(n), 0);
    while (r < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i)
      if (r >= 0 ? !(look[i].revents & POLLNVAL) : ::fcntl(from + i, F_GETFD) >= 0) ++room.open;
  }
  room.free = static_cast<int>(room.limit) - room.open;
  return room;
}

namespace {
DosDescriptorRoom roomAtStart;
bool roomKept = false;
}  // namespace

void DosKeepDescriptorsAtStart() {
  roomAtStart = DosDescriptors();
  roomKept = true;
}

DosDescriptorRoom DosDescriptorsAtStart() { return roomKept ? roomAtStart : DosDescriptors(); }
