// The message door: its operations. Its state is one record, door/door_record.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"

// Start-up, menu and exit.
[[noreturn]] void DoorMain();

// Host system files: one record of each is read, of these sizes.
constexpr std::size_t kExitInfoRecordSize = 2363;
constexpr std::size_t kConfigRecordSize = 6331;
void LocateHostDir();
void ReadExitInfo();
void ReadHostConfig();

// Message editor (its lines are in door/door_record.h).
void EditMessage();
void NextLinePrompt();

// Message file and plain-text copy.
enum SignatureKind : uint8_t { SignRealName = 0, SignHandle = 1, SignAnonymous = 2 };
void SaveMessage(SignatureKind kind);
void WriteMessageLine(TextView text);
void AnsiToAscii(TextView source, TextView target);
// For the sysop's tools: the lock every save takes (its DOS name), and the
// stored pair removed under it; 0, or the DOS error of the lock or a removal.
Text255 MessageLockName();
int ClearMessagePair();

// Message reader.
void ReadMessage();

// Closing effects.
void Sparkle(uint8_t colour, uint16_t delayMs, uint8_t column, uint8_t row);
void WipeScreen();
void CollapseLine();

// Menu screen.
void WriteMenuText(TextView text);
void DrawMenuScreen();
