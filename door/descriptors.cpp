// A limit of open files too low for the door itself, named as such.
#include "door/descriptors.h"

#include <cstdio>
#include <cstdlib>

#include "dosfiles/dos_files.h"

bool DescriptorsSuffice(int need, char* why, std::size_t size) {
  const DosDescriptorRoom room = DosDescriptorsAtStart();
  if (room.free >= need) return true;
  // The suggested limit adds just the shortfall: with a limit of 20, 4 free and a need of 10, it
  // is 20 + (10 - 4) = 26.
  std::snprintf(why, size,
                "too few descriptors for the door itself: the limit of open files (ulimit -n) is %ld and %d "
                "were open at start, but the door opens up to %d of its own: raise the limit to at least %ld",
                room.limit, room.open, need, room.limit + (need - room.free));
  return false;
}

// An empty VELK_LOG counts as unset. A visit with a log needs 2 + 1 + 1 = 4, a logon show without
// one 2.
int StartDescriptors(bool console) {
  const char* log = std::getenv("VELK_LOG");
  return 2 + (log && *log ? 1 : 0) + (console ? 1 : 0);
}

bool DescriptorsSufficeForVisit(char* text, std::size_t size) {
  const int need = StartDescriptors(true) + kVisitDescriptors;
  // On false, text already holds the line DescriptorsSuffice wrote, so only success is worded
  // below.
  if (!DescriptorsSuffice(need, text, size)) return false;
  const DosDescriptorRoom room = DosDescriptorsAtStart();
  if (!room.counted)
    std::snprintf(text, size, "the limit of open files is above %d: room for the door's own (up to %d)",
                  kDosDescriptorsCounted, need);
  else
    std::snprintf(text, size, "the limit of open files is %ld, %d open: room for the door's own (up to %d)",
                  room.limit, room.open, need);
  return true;
}
