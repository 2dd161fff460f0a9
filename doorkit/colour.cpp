// Colour control: one attribute byte to the caller in the form of its
// emulation (the codes are in emulation.cpp), and to the local console.
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"

void DoorSetColor(uint8_t attr) {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  if (const ColourCode send = EmulationAct(kEmulation.colour)) send(attr);
}

void DoorSetFore(uint8_t colour) { DoorSetColor(colour); }

void DoorSetBack(uint8_t colour) {
  DoorSetColor(static_cast<uint8_t>((colour * 16 + SessionState.curFore) & 0xFF));
}
