// DoorWriteAvatar and the local AVATAR interpreter.
//
// The text goes to the caller unchanged; locally the codes that shape the
// picture (clear, colour, blink, cursor moves, clear to end of line, position,
// repeat) are carried out and everything else is drawn as it is.
//
// A code whose parameter bytes lie beyond the end of the text shows nothing
// locally: an AVATAR terminal would still be waiting for those bytes, so the
// console draws no stray glyphs for a half-received code and changes no state.
#include "console/console.h"
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"

namespace {

constexpr uint8_t kClearScreen = 0x0C;
constexpr uint8_t kCommand = 0x16;
constexpr uint8_t kRepeat = 0x19;

// Interpreter states: plain text; 16h seen; a 16h command collecting its
// parameter bytes; 19h collecting its character and count.
enum class AvatarState : uint8_t { Text, Lead, Params, Repeat };

void SetAttribute(const uint8_t* a) { conAttr = a[0]; }
void BlinkOn(const uint8_t*) {
  SessionState.ansiBlink = true;
  if (conAttr < 128) conAttr = static_cast<uint8_t>(conAttr + 128);
}
void Up(const uint8_t*) { DoorMoveCursor(1, 'U'); }
void Down(const uint8_t*) { DoorMoveCursor(1, 'D'); }
void Left(const uint8_t*) { DoorMoveCursor(1, 'L'); }
void Right(const uint8_t*) { DoorMoveCursor(1, 'R'); }
void ClearToEol(const uint8_t*) { ConClearEol(); }
void Position(const uint8_t* a) { ConGoto(a[1], a[0]); }  // row byte first, then column

// The commands after 16h: the code, how many parameter bytes follow, the action.
struct AvatarCommand {
  uint8_t code;
  uint8_t params;
  void (*act)(const uint8_t* params);
};
constexpr AvatarCommand kCommands[] = {
    {0x01, 1, SetAttribute}, {0x02, 0, BlinkOn}, {0x03, 0, Up},         {0x04, 0, Down},
    {0x05, 0, Left},         {0x06, 0, Right},   {0x07, 0, ClearToEol}, {0x08, 2, Position},
};

const AvatarCommand* FindCommand(uint8_t code) {
  for (const AvatarCommand& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace

void DrawAvatarLocally(TextView text) {
  AvatarState state = AvatarState::Text;
  const AvatarCommand* command = nullptr;
  uint8_t args[2] = {0, 0};
  std::size_t got = 0;
  for (std::size_t i = 0; i < text.size; ++i) {
    uint8_t ch = text[i];
    switch (state) {
      case AvatarState::Text:
        if (ch == kClearScreen) {
          conAttr = 3;
          ConClearWindow();
        } else if (ch == kCommand) {
          state = AvatarState::Lead;
        } else if (ch == kRepeat) {
          got = 0;
          state = AvatarState::Repeat;
        } else {
          ConPutChar(ch);
        }
        break;
      case AvatarState::Lead:
        command = FindCommand(ch);
        state = AvatarState::Text;
        if (!command) {  // not a command: both bytes are glyphs
          ConPutChar(kCommand);
          ConPutChar(ch);
        } else if (command->params == 0) {
          command->act(args);
        } else {
          got = 0;
          state = AvatarState::Params;
        }
        break;
      case AvatarState::Params:
        args[got++] = ch;
        if (got == command->params) {
          command->act(args);
          state = AvatarState::Text;
        }
        break;
      case AvatarState::Repeat:
        args[got++] = ch;
        if (got == 2) {
          Text255 run = RepeatStr(args[1], TextView(reinterpret_cast<const char*>(args), 1));
          ConPutText(run);
          state = AvatarState::Text;
        }
        break;
    }
  }
  // A state other than Text here is a code cut off by the end: nothing shown.
}

void DoorWriteAvatar(TextView text, int16_t count) { WriteCoded(text, count, kEmulation.writeAvatar); }
