// The message editor: up to eleven lines with word wrap, then the Save/Abort
// and sign-off questions, and the message handed to SaveMessage.
#include <cstdio>

#include "console/console.h"
#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"
#include "runtime/clock.h"
#include "runtime/process.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;
// What terminals of today send for Backspace.
constexpr uint8_t kDelete = 0x7F;

// Every line's text starts here, right of the 7-column prompt.
constexpr int kFirstTextColumn = 8;
// A space at this column or later wraps the line.
constexpr int kSpaceWrapColumn = 72;
// A cursor beyond this column wraps the line at the next key.
constexpr int kLastTextColumn = 72;
// A wrap point left of this column is no wrap point.
constexpr int kMinWrapColumn = 20;
// Lines 1 to 10 get prompts; reaching this number ends the typing.
constexpr int kLineLimit = 11;

constexpr char kHelpLine[] =
    "Press ESC To Save, Blank lines only possible with a space on them, ie to get a  blank line, "
    "press SPACE then ENTER";
static_assert(sizeof kHelpLine - 1 == 114);

// The newest line goes to entry 1; the others move one entry older.
void CommitLine() {
  for (int i = 11; i > 1; --i) DoorState.messageLines[i] = DoorState.messageLines[i - 1];
  DoorState.messageLines[1] = DoorState.currentLine;
}

void EraseLastCharacter() {
  DoorWrite("\b \b");
  DoorState.currentLine.pop_back();
}

// Erases back to the wrap point, the last space and the word after it. The loop
// follows the local cursor and stops at or left of the wrap point, never in the
// prompt: it always ends.
void EraseToWrapPoint() {
  while (ConColumn() > DoorState.wrapColumn && ConColumn() > kFirstTextColumn) EraseLastCharacter();
}

// Whether a byte from the caller is waiting right now (a local key would be
// read first, so it must not be waiting).
bool CallerByteWaiting() { return !ConKeyPressed() && DoorRemoteWaiting(); }

// A caller's key sequence can come in pieces: over a modem a byte at a time
// (4 ms apart at 2400 bps, 33 ms at 300), over TCP now and then split between
// two segments. After an ESC, and inside a sequence, the next byte is waited
// for this long before the ESC counts as a key of its own or the sequence as
// cut off.
constexpr int kSequenceGapMs = 50;

// Whether a byte from the caller comes within the gap (no local key first).
// The gap is one wait on input that the byte ends; a wake-up that brought no
// caller's byte (a telnet command, a signal) waits out the rest of the gap.
bool CallerByteComes() {
  int left = kSequenceGapMs;
  while (!CallerByteWaiting()) {
    if (left <= 0 || ConKeyPressed() || !SessionState.online) return false;
    left = ClockWaitForInputMs(left);
  }
  return true;
}

// What came with an ESC just read.
struct AfterEscape {
  bool sequence;  // it began a caller's cursor or function key, now dropped
  uint8_t key;    // a waiting key that belongs to no such sequence, or 0
};

// After an ESC has been read: the rest of a caller's cursor or function key
// ("[" or "O" coming at once, then parameter bytes up to the final byte)
// belongs to that key and is read and dropped here.
AfterEscape ReadAfterEscape() {
  if (!CallerByteComes()) return {false, 0};
  uint8_t key = DoorGetKey();
  if (key != '[' && key != 'O') return {false, key};
  while (CallerByteComes()) {
    key = DoorGetKey();
    if (key >= 0x40 && key <= 0x7E) return {true, 0};  // the final byte
    if (key < 0x20 || key > 0x3F) return {true, key};  // not a sequence byte after all
  }
  return {true, 0};
}

uint8_t UpperLetter(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 32) : key; }

// Reads keys until one of the upper-case letters in choices comes, in either
// case, and returns it upper-cased. Other keys are ignored and not echoed; so
// is the whole of a caller's cursor or function key. pending is a key already
// read, or 0.
uint8_t ReadChoice(TextView choices, uint8_t pending) {
  for (;;) {
    uint8_t key = pending != 0 ? pending : DoorGetKey();
    pending = 0;
    if (key == kEsc) {
      pending = ReadAfterEscape().key;
      continue;
    }
    key = UpperLetter(key);
    for (std::size_t i = 0; i < choices.size; ++i)
      if (key == choices[i]) return key;
  }
}

// Erases up to count cells left of the cursor, those that are there: a
// backspace at column 1 goes to the row above on some terminals (PuTTY).
void EraseLeft(int count) {
  const int there = ConColumn() - 1;
  DoorBackspace(static_cast<int16_t>(count < there ? count : there));
}

// The tenth line has no row of its own after it, but the word a wrap carries
// from it is the message's last line: it goes under the line it came from, at
// the text column, so the caller sees each line as it is stored.
void RowForLastLine() {
  if (DoorState.lineNumber != kLineLimit) return;
  DoorWriteLn("", 1);
  DoorWrite(RepeatStr(kFirstTextColumn - 1, " "));
}

// The wrap at a space typed at column 72 or later: the last word moves to the
// next line followed by the space, or, with no wrap point, the line ends where
// it stands and the next starts with the space.
void WrapAtSpace() {
  if (DoorState.wrapColumn < kMinWrapColumn) {
    DoorState.wrapColumn = ConColumn();
    DoorState.wordBuffer.clear();
  }
  EraseToWrapPoint();
  CommitLine();
  DoorState.currentLine = DoorState.wordBuffer;
  NextLinePrompt();
  RowForLastLine();
  WriteMenuText(DoorState.wordBuffer);
  // The wrap point is where the space really lands (8 + the word's length).
  DoorState.wrapColumn = ConColumn();
  WriteMenuText(" ");
  DoorState.wordBuffer.clear();
}

// The wrap before a key at column 73: the word being typed moves to the next
// line and goes on there.
void WrapAtCharacter() {
  if (DoorState.wrapColumn < kMinWrapColumn) {
    DoorState.wrapColumn = ConColumn();
    DoorState.wordBuffer.clear();
  }
  EraseToWrapPoint();
  DoorState.wrapColumn = 0;
  CommitLine();
  DoorState.currentLine = DoorState.wordBuffer;
  NextLinePrompt();
  RowForLastLine();
  WriteMenuText(DoorState.wordBuffer);
}

// The line limit ended the typing: what was typed or pasted past it and is
// already on its way is dropped, on either side, so the rest of a paste
// answers neither question nor the menu after them. A paste comes faster than
// the sequence gap (a modem's byte every 4 ms at 2400 bps, 33 ms at 300), so
// the keys that keep coming within it belong to it too; each goes through the
// kit's poll, so the limits and the carrier are watched as ever.
void DropPastTheLimit() {
  const SessionRecord& s = SessionState;
  for (;;) {
    const bool coming = ConKeyPressed() ? s.localInput : s.remoteInput && CallerByteComes();
    if (!coming || !s.online) return;
    DoorGetKey();
  }
}

// The next key that counts while typing. A caller's DEL is a backspace; a
// caller's cursor or function key is dropped whole, and so are a local
// extended key and every other control character: they type nothing, so no
// byte of theirs reaches a later caller's screen. An ESC that begins no such
// key ends the typing; a key already waiting after it is left in pending for
// the question that follows.
uint8_t ReadTypedKey(uint8_t& pending) {
  for (;;) {
    uint8_t key = DoorGetKey();
    if (DoorLastKeyExtended()) continue;
    // A byte that breaks off a sequence counts as a key of its own.
    while (key == kEsc) {
      const AfterEscape after = ReadAfterEscape();
      if (!after.sequence) {
        pending = after.key;
        return kEsc;
      }
      key = after.key;
    }
    if (key == kDelete) key = kBackspace;
    if (key == kBackspace || key == kEnter || (key != 0 && !IsControlByte(key))) return key;
  }
}

// The key step, repeated until the typing ends. A key that was waiting after
// the ESC that ended it is left in pending.
void TypeLines(uint8_t& pending) {
  for (;;) {
    DoorSetColor(15);
    uint8_t key = ReadTypedKey(pending);

    if (key == kBackspace && ConColumn() > kFirstTextColumn) {
      DoorState.currentLine.pop_back();
      DoorState.wordBuffer.pop_back();
      DoorWrite("\b \b");
      // The space of the wrap point is gone with it.
      if (ConColumn() <= DoorState.wrapColumn) DoorState.wrapColumn = 0;
    }

    if (key == kEnter) {
      CommitLine();
      DoorState.currentLine.clear();
      DoorState.wrapColumn = 0;
      DoorState.wordBuffer.clear();
      NextLinePrompt();
    }

    if (key == kSpace) {
      if (ConColumn() < kSpaceWrapColumn) {
        DoorState.wrapColumn = ConColumn();
        DoorState.wordBuffer.clear();
        DoorWrite(" ");
      } else {
        WrapAtSpace();
      }
      DoorState.currentLine += ' ';
    }

    // A line that has just reached the limit is not wrapped again: the typing
    // ends in this pass, and the line stays for the commit at its end.
    if (DoorState.lineNumber != kLineLimit && ConColumn() > kLastTextColumn) WrapAtCharacter();

    if (key != kBackspace && key != kSpace && key != kEnter && key != kEsc) {
      DoorState.wordBuffer += static_cast<char>(key);
      DoorState.currentLine += static_cast<char>(key);
      const char one = static_cast<char>(key);
      WriteMenuText(TextView(&one, 1));
    }

    if (DoorState.lineNumber == kLineLimit) {
      DropPastTheLimit();
      key = kEsc;
    }

    if (key == kEsc) {
      // After the minute warning the cursor stands in column 1, but the line
      // being typed is still there.
      if (ConColumn() > kFirstTextColumn - 1 || !DoorState.currentLine.empty()) CommitLine();
      return;
    }
  }
}

}  // namespace

void NextLinePrompt() {
  ++DoorState.lineNumber;
  if (DoorState.lineNumber == kLineLimit) return;
  DoorWriteLn("", 1);
  DoorSetColor(12);
  DoorWrite("[");
  DoorSetColor(7);
  DoorWrite(IntToStr(DoorState.lineNumber));
  DoorSetColor(12);
  DoorWrite("]");
  DoorSetColor(3);
  DoorWrite(DoorState.lineNumber < 10 ? "\xC4\xC4" : "\xC4");
  DoorSetColor(11);
  DoorWrite("> ");
  DoorSetColor(4);
}

namespace {

// A node that cannot save a message says so where the editor would open, as
// the reader says "No Message Waiting", so that no caller types ten lines to
// lose them; the sysop hears what to mend.
bool RefusedBeforeTyping() {
  char why[700];
  if (MessageCanBeSaved(why, sizeof why)) return false;
  char note[800];
  std::snprintf(note, sizeof note, "a caller was not let write a message: %s", why);
  SysopNote(note, NoteKind::Error);
  DoorGotoXY(19, 21);
  DoorSetColor(15);
  DoorWrite("Messages Cannot Be Left Here, Tell The Sysop");
  ConDelay(2000);
  DoorClrScr();
  DoorSetColor(15);
  DrawMenuScreen();
  return true;
}

}  // namespace

void EditMessage() {
  if (RefusedBeforeTyping()) return;
  DoorClrScr();
  DoorSetColor(15);
  WriteMenuText(kHelpLine);
  DoorWriteLn("", 2);

  for (Text255& line : DoorState.messageLines) line.clear();
  DoorState.lineNumber = 0;
  NextLinePrompt();
  DoorState.wrapColumn = 5;
  DoorState.currentLine.clear();
  DoorState.wordBuffer.clear();

  uint8_t pending = 0;
  TypeLines(pending);

  DoorGotoXY(30, 20);
  WriteMenuText("[(S)ave -=- (A)bort]");
  if (ReadChoice("SA", pending) == 'S') {
    EraseLeft(50);
    WriteMenuText("Do you wish to use your (N)ame, (H)andle, or remain (A)nnonymous [N/H/A]? ");
    bool saved = true;
    switch (ReadChoice("NHA", 0)) {
      case 'N': saved = SaveMessage(SignRealName); break;
      case 'H': saved = SaveMessage(SignHandle); break;
      default: saved = SaveMessage(SignAnonymous); break;
    }
    DoorGotoXY(1, 20);
    DoorClrEol();
    DoorGotoXY(30, 20);
    // Not saved: another held the message files' lock past the wait.
    WriteMenuText(saved ? "   Saving Message" : "Message Not Saved, Try Later");
  } else {
    EraseLeft(20);
    WriteMenuText(" Aborting Message");
  }
  ConDelay(1000);

  DoorClrScr();
  DoorSetColor(15);
  DrawMenuScreen();
}
