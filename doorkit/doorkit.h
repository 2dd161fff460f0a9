// The door kit: the session record and every Door operation.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "doorkit/session_state.h"
#include "doorkit/text_helpers.h"
#include "dosfiles/dos_files.h"

// Session state and start-up.
void DoorInit();
void DoorIsLive();
void DoorGiveSlice();
uint8_t PassKey(uint8_t key);
Text255 PassLine(const Text255& line);
void NoAction();

// Status bar.
void StatusPut(uint8_t column, uint8_t row, TextView text, uint8_t attribute);
void DrawStatusLine();

// Output and screen control.
void DoorWrite(TextView text);
void DoorWriteLn(TextView text, int16_t count);
void DoorRemoteWriteLn(TextView text, int16_t count);
void DoorBackspace(int16_t count);
void DoorClrScr();
void DoorClrEol();
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorMoveCursor(uint8_t count, char direction);

// Session open and close.
void DoorOpen(int32_t port, int32_t baud, int32_t baudCopy, TextView name, TextView alias, int32_t seconds,
              uint8_t emulation, uint8_t statusRow);
void DoorReopen(uint8_t statusRow);
// What the machine's hang-up watch (signals, a line that hung up) asks of the
// session: whether a visit is open, the port whose hang-up ends it (-1 while a
// local or offline session watches none), the carrier-lost action, the exit
// code, and whether the time or inactivity limit ran out since the last poll.
bool DoorVisitOpen();
int DoorWatchedPort();
void DoorCarrierLost();
int DoorExitCode();
bool DoorPastLimits();
[[noreturn]] void DoorExit();
[[noreturn]] void LostCarrier();
int32_t ClockSeconds();

// Key input and session timers.
uint8_t DoorGetKey();
// Whether the key DoorGetKey returned last was the second code of a local
// extended key (an arrow, a function key) rather than a character.
bool DoorLastKeyExtended();
bool DoorKeyWaiting();
bool DoorRemoteWaiting();
Text255 FormatTimeLeft();
void MinuteWarning();
void IdleTimeout();
void TimeExceeded();

// Drop file.
void DoorReadDropFile(TextView directory);
// The DORINFO form at a path named whole.
void DoorReadDorinfo(TextView path);
// DOOR32.SYS and DOOR.SYS, read into the same fields as DORINFOx.DEF, the
// comm type and handle kept for DoorHandOver. Reading hands nothing over.
void DoorReadDoor32(TextView path);
void DoorReadDoorSys(TextView path);
// Whichever of the three a path names, told by its file name (any case);
// another name is ErrFileOpen.
void DoorReadDropFileAt(TextView path);
// The visit's drop file. given names a drop file or the directory holding it
// ("" is the current directory). In a directory, of DOOR32.SYS, DOOR.SYS,
// DORINFO<node>.DEF (node 10 is DORINFO0.DEF, 11 to 36 are A to Z) and
// DORINFO1.DEF the one written last is read (hosts rewrite only their own
// kind and leave the others behind; a tie goes by that order);
// dorinfoFirst reads DORINFO1.DEF whenever it is there.
// *nodeDir is the directory the file was found in, "" or ending in a separator.
// ErrFileOpen in lastError when there is none.
void DoorReadHostDropFile(TextView given, int node, bool dorinfoFirst, Text255* nodeDir);
// The drop files DoorReadHostDropFile finds in dir (ending in a separator or
// ""), in the order looked for, each with its age; *chosen is the index of the
// one it reads (-1 for none) and *why says why. Returns how many.
constexpr int kMaxDropFilesSeen = 5;
struct DropFileSeen {
  Text255 path;
  long ageSeconds = 0;
};
int DoorFindDropFiles(TextView dir, int node, bool dorinfoFirst, DropFileSeen (&seen)[kMaxDropFilesSeen],
                      int* chosen, const char** why);
// Tells the FOSSIL driver what the drop file just read said of the caller's
// line (its comm type and handle, and the command line's line), and for
// DOOR32.SYS and DOOR.SYS sets the speed: 0 for a local session, else the
// file's or a default. DORINFOx.DEF says nothing of the line: only a line the
// command line names is told.
void DoorHandOver();
// The names DoorReadHostDropFile looks for in a directory, in its order, joined
// by ", " (for the sysop's note when none is there).
Text255 HostDropFileNames(int node, bool dorinfoFirst);
// Why the last DoorReadHostDropFile found no drop file when one was there but
// could not be opened (too many open files, access denied): the DOS error of
// the first such, and its name in path; 0 when each was simply missing.
int DoorDropFileOpenError(Text255* path);
// Minutes to seconds without wrapping: a huge allowance stays huge.
int32_t MinutesToSeconds(int32_t minutes);
// Replaces the control bytes (IsControlByte) in the names and places the host's
// files gave SessionState: a name chosen at sign-up may hold escape sequences,
// and each of these reaches a screen or the stored message. Every reader of a
// host file that sets them ends with this one call.
void DoorCleanNames();

// Colour control.
void DoorSetColor(uint8_t attr);
void DoorSetFore(uint8_t colour);
void DoorSetBack(uint8_t colour);

// Local ANSI and AVATAR emulation.
void DoorWriteAnsi(TextView text, int16_t count);
void DoorWriteAvatar(TextView text, int16_t count);

// Text file display. ShowFileAs takes a DisplayType; other values show nothing.
enum DisplayType : uint8_t { TypeText = 0, TypeAnsi = 1, TypeAvatar = 2, TypeSilent = 3 };
void DoorShowFile(TextView name);
void ShowFileAs(TextView name, uint8_t type);
// The same for a file the program opened itself (name is for error lines);
// the handle is closed when the display ends.
void ShowOpenFile(DosHandle h, TextView name, uint8_t type);
// The same for a text the program has in memory, as if it were a file's bytes.
void ShowTextAs(TextView text, uint8_t type);
// A text in memory shown as DoorShowFile shows a file: in the display type of
// the caller's emulation.
void DoorShowText(TextView text);
