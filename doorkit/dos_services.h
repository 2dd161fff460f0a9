// The DOS and multitasker services the kit asks at start-up, and the call that
// gives up the rest of a time slice. On Linux there is no DOS, no multitasker and
// no SHARE: the default answers say so. Tests replace them to see each answer.
#pragma once

#include <cstdint>

struct DesqviewAnswer {
  uint8_t al;  // FFh: not present
  uint8_t major, minor;
};

struct DosServices {
  // int 21h function 30h: AL major, AH minor.
  void (*dosVersion)(uint8_t& major, uint8_t& minor);
  // int 21h AX=2B01h CX=4445h DX=5351h.
  DesqviewAnswer (*desqviewPresent)();
  // int 15h AX=DE0Bh BX=0200h, then int 15h AX=DE07h: the AL of the second.
  uint8_t (*desqviewStart)();
  // int 2Fh AX=1600h: AL in the low byte, AH in the high byte.
  uint16_t (*windowsQuery)();
  // int 2Fh AX=1000h: AL.
  uint8_t (*shareQuery)();
  // int 15h AX=1000h (DESQview) or int 2Fh AX=1680h (OS/2, Windows).
  void (*giveSlice)(uint8_t multitasker);
};

// The services in use; the defaults answer as a Linux machine does (DOS 5.00).
extern DosServices dosServices;
void ResetDosServices();
