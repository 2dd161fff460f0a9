// The message door: its globals and operations.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

// Start-up, menu and exit.
extern uint8_t menuKey;
[[noreturn]] void DoorMain();

// Host system files.
extern Text255 hostDir;
extern Text255 textFilesDir;
void LocateHostDir();
void ReadExitInfo();
void ReadHostConfig();

// Message editor. messageLines[1] is the most recent committed line,
// messageLines[11] the oldest; index 0 is unused.
extern Text255 messageLines[12];
extern Text255 currentLine;
extern Text255 wordBuffer;
extern int wrapColumn;
extern int lineNumber;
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
