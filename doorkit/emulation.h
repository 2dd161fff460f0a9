// The emulation rules: what every operation that depends on the caller's
// terminal does in each emulation. The table in emulation.cpp is the one place
// that tells the emulations apart; the operations look up their cell and carry
// it out.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "doorkit/session_state.h"

// One cell: what the operation does (none: nothing reaches either side) and
// the error it leaves, ErrEmulation where the emulation cannot carry it out.
template <typename Action>
struct EmulationRule {
  Action act;
  uint8_t error;
};

// What a cell can do.
using FixedCode = const char*;                                  // these bytes to the caller
using PositionCode = Text255 (*)(uint8_t column, uint8_t row);  // the bytes that place the cursor
using ColourCode = void (*)(uint8_t attr);                      // sends a colour and records it
using LocalDrawing = void (*)(TextView text);                   // draws coded text on the console

// One operation in every emulation. The columns: TTY, ANSI, AVATAR, the value
// 3 (which DoorWriteAvatar refuses and DoorWriteAnsi passes over) and every
// value above 3.
template <typename Cell>
struct EmulationRow {
  Cell in[5];
  constexpr const Cell& operator[](uint8_t emulation) const { return in[emulation < 4 ? emulation : 4]; }
};

struct EmulationTable {
  EmulationRow<EmulationRule<FixedCode>> clearScreen;  // sent once the local window is clear
  EmulationRow<EmulationRule<FixedCode>> clearToEol;   // sent, then the local line is cleared
  EmulationRow<EmulationRule<PositionCode>> position;  // sent, then the local cursor moves
  EmulationRow<EmulationRule<ColourCode>> colour;
  EmulationRow<EmulationRule<LocalDrawing>> writeAnsi;    // drawn locally, then sent unchanged
  EmulationRow<EmulationRule<LocalDrawing>> writeAvatar;  // the same for AVATAR text
  EmulationRow<const char*> statusWord;                   // columns 55-58 of the status bar
  EmulationRow<uint8_t> displayType;                      // how DoorShowFile shows a file
};

extern const EmulationTable kEmulation;

// The cell of the caller's emulation in row: leaves its error in lastError and
// returns what to do (null: nothing).
template <typename Action>
Action EmulationAct(const EmulationRow<EmulationRule<Action>>& row) {
  const EmulationRule<Action>& rule = row[SessionState.emulation];
  SessionState.lastError = rule.error;
  return rule.act;
}

// Text for the caller drawn on the local console as its terminal would draw it,
// then sent unchanged with count line ends, when row lets the emulation do so.
void WriteCoded(TextView text, int16_t count, const EmulationRow<EmulationRule<LocalDrawing>>& row);

// The local interpreters the table names.
void DrawAnsiLocally(TextView text);
void DrawAvatarLocally(TextView text);
