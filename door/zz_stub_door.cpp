// Temporary stand-ins for operations other branches are building; each goes as
// soon as the real one is on main.
#include "console/console.h"
#include "doorkit/doorkit.h"

// A small local ANSI drawer: SGR, cursor forward, clear screen.
void DoorWriteAnsi(TextView text, int16_t count) {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  if (SessionState.localOutput) {
    for (std::size_t i = 0; i < text.size; ++i) {
      if (text[i] == 0x1B && i + 1 < text.size && text[i + 1] == '[') {
        std::size_t j = i + 2;
        int params[8] = {};
        int n = 0;
        while (j < text.size && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) {
          if (text[j] == ';') { if (n < 7) ++n; }
          else params[n] = params[n] * 10 + (text[j] - '0');
          ++j;
        }
        if (j >= text.size) break;
        uint8_t fin = text[j];
        if (fin == 'm') {
          for (int k = 0; k <= n; ++k) {
            int p = params[k];
            static const uint8_t map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
            if (p == 0) conAttr = 7;
            else if (p == 1) conAttr |= 8;
            else if (p >= 30 && p <= 37) conAttr = static_cast<uint8_t>((conAttr & 0xF8) | map[p - 30]);
            else if (p >= 40 && p <= 47) conAttr = static_cast<uint8_t>((conAttr & 0x8F) | (map[p - 40] << 4));
          }
        } else if (fin == 'C') {
          int c = params[0] ? params[0] : 1;
          ConGoto(ConColumn() + c > 80 ? 80 : ConColumn() + c, ConRow());
        } else if (fin == 'J') {
          ConClearWindow();
        }
        i = j;
      } else {
        ConPutChar(text[i]);
      }
    }
    for (int16_t k = 0; k < count; ++k) ConNewLine();
  }
  DoorRemoteWriteLn(text, count);
}

// Minimal stand-ins: the real ones come from the keys, files, ANSI and viewer work.
#include "common/utility.h"
#include "door/door.h"

uint8_t DoorGetKey() {
  while (!ConKeyPressed()) ConDelay(10);
  return ConReadKey();
}

void DoorShowFile(TextView name) { (void)name; }

int32_t Random(int32_t n) { return n > 0 ? 0 : 0; }
void ResetRandom() {}

Text255 hostDir;
Text255 textFilesDir;
