/*
 * Fills one mutable table of function pointers with fixed answers; any entry may be swapped, and
 * ResetDosServices puts the whole set back in the struct's field order.
 */
#include "doorkit/dos_services.h"

namespace {

void LinuxDosVersion(uint8_t& major, uint8_t& minor) {
  major = 5;
  minor = 0;
}
DesqviewAnswer NoDesqview() { return {0xFF, 0, 0}; }
uint8_t NoDesqviewStart() { return 0; }
uint16_t NoWindows() { return 0; }
uint8_t NoShare() { return 0; }
void NoSlice(uint8_t) {}

}  // namespace

DosServices dosServices = {LinuxDosVersion, NoDesqview, NoDesqviewStart, NoWindows, NoShare, NoSlice};

void ResetDosServices() {
  dosServices = {LinuxDosVersion, NoDesqview, NoDesqviewStart, NoWindows, NoShare, NoSlice};
}
