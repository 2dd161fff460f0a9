// Temporary stand-ins for operations that other branches are building, so the
// editor can be built and tested before they land. Each goes once the real one
// is on main.
#include "door/door.h"
#include "doorkit/doorkit.h"

// --- menu screen.
void WriteMenuText(TextView text) {
  for (std::size_t i = 0; i < text.size; ++i)
    if (text[i] != 0) DoorWrite(TextView(text.data + i, 1));
}

void DrawMenuScreen() { DoorWrite("<menu>"); }
