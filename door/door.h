// The message door: its operations. Its state is one record, door/door_record.h.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

// Start-up, menu and exit.
[[noreturn]] void DoorMain();

// Host system files.
void LocateHostDir();
void ReadExitInfo();
void ReadHostConfig();
// The text-files directory of Config.RA in the host directory; false when
// there is no Config.RA to read.
bool ReadHostConfigDir(Text255* dir);

// The host's hand-over: the drop file the command line (kept in DoorState)
// leads to, read with its node directory; and the text-files directory with
// the reason it was chosen: Config.RA, else -t, else VELK_TEXTDIR, else the
// node directory ("" is the current directory).
void ReadHostDropFile();
struct TextDirChoice {
  Text255 dir;
  const char* reason = "";
};
TextDirChoice ChooseTextFilesDir();

// Message editor (its lines are in door/door_record.h).
void EditMessage();
void NextLinePrompt();

// Message file and plain-text copy.
enum SignatureKind : uint8_t { SignRealName = 0, SignHandle = 1, SignAnonymous = 2 };
void SaveMessage(SignatureKind kind);
void WriteMessageLine(TextView text);
void AnsiToAscii(TextView source, TextView target);

// Message reader.
void ReadMessage();

// Closing effects.
void Sparkle(uint8_t colour, uint16_t delayMs, uint8_t column, uint8_t row);
void WipeScreen();
void CollapseLine();

// Menu screen.
void WriteMenuText(TextView text);
void DrawMenuScreen();
