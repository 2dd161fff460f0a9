// Temporary: the editor's committed lines, until the editor itself lands.
#include "door/door.h"

Text255 messageLines[12];
