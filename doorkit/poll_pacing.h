// What the key poll needs to tell an application that loops on a non-waiting
// DoorGetKey from one that does other work between its calls.
#pragma once

#include <cstdint>

// Counts the DoorWrite calls that passed the readiness test; only changes matter.
uint32_t DoorOutputCount();

// Forgets the record of earlier non-waiting calls and of the last key (a fresh
// session in tests).
void ResetPollPacing();
