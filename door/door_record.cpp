/*
 * Holds the door's single shared state and resets it by assignment.
 */
#include "door/door_record.h"

DoorRecord DoorState;

void ResetDoorState() { DoorState = DoorRecord{}; }
