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

// The emulation whose callers are shown files of this display type. Display
// types are numbered for ShowFileAs and emulations for the drop file; only
// the displayType row joins them, whatever the numbers. EmuAnsi for a type
// no emulation is shown (TypeSilent).
uint8_t EmulationShowing(uint8_t displayType);

// How a text of one display type is shown line by line (ShowFileAs), each
// display type in its row of kDisplay.
struct DisplayRule {
  // Sends the line to the caller and draws it on the console, with its line
  // ends; none: nothing of the text is shown.
  void (*writeLine)(TextView text, int16_t count);
  // The same for a line with one line end where CR LF follows the text in
  // memory (text.data[text.size] and the byte after it): the caller's queue
  // takes the line and its end as one block, the same bytes as writeLine sends.
  // None: writeLine with a count of 1.
  void (*writeEndedLine)(TextView text);
  // A line that reaches the 255-character limit is cut at the first code that
  // begins among its last 56 characters, so that the next piece begins with
  // the whole code: markFirst, then a byte from markLow to markHigh (-1: the
  // line stays whole).
  int markFirst;
  uint8_t markLow, markHigh;
  // A CR LF or LF CR whose byte three before it is this command byte holds
  // the command's arguments, not a line end (-1: none such).
  int argumentsAfter;
};

// The rows: TypeText, TypeAnsi, TypeAvatar and TypeSilent, which every
// value above it is shown as.
struct DisplayTable {
  DisplayRule in[4];
  constexpr const DisplayRule& operator[](uint8_t type) const { return in[type < 3 ? type : 3]; }
};

extern const DisplayTable kDisplay;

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
// endFollows: count is 1 and CR LF follows the text in memory (see
// DisplayRule::writeEndedLine).
void WriteCoded(TextView text, int16_t count, const EmulationRow<EmulationRule<LocalDrawing>>& row,
                bool endFollows = false);

// DoorRemoteWriteLn(text, 1) for a text that CR LF follows in memory: the line
// and its end go to the caller as one block.
void DoorRemoteWriteEndedLine(TextView text);

// The local interpreters the table names.
void DrawAnsiLocally(TextView text);
void DrawAvatarLocally(TextView text);
