// The message door: its operations. Its state is one record, door/door_record.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

// Start-up, menu and exit.
[[noreturn]] void DoorMain();
// What a run of the door starts for: its start-up differs only where a show at
// logon has no use for a piece (the caller record, the pauses, the colour).
enum class DoorStart { Visit, Logon };
// The start-up every caller's run shares: the kit, the visit log, the drop
// file (the early stop without one, named with its reason), the line, the
// text-files directory and the log's start line. Whether the line opened.
bool StartDoor(DoorStart start);
// How long a show at logon waits for the message files' lock (ms): a caller's
// logon is not held behind another node's save.
constexpr int kLogonLockWaitMs = 500;

// Host system files: one record of each is read, of these sizes.
constexpr std::size_t kExitInfoRecordSize = 2363;
constexpr std::size_t kConfigRecordSize = 6331;
void LocateHostDir();
void ReadExitInfo();
// The text-files directory as ChooseTextFilesDir finds it; a path too long
// ends the visit with 1 and the sysop's line.
void ReadHostConfig();
// The text-files directory of Config.RA in the host directory; false when
// there is no Config.RA to read.
bool ReadHostConfigDir(Text255* dir);

// The host's hand-over: the drop file the command line (kept in DoorState)
// leads to, read with its node directory; and the text-files directory with
// the reason it was chosen: Config.RA, else -t, else VELK_TEXTDIR, else the
// node directory ("" is the current directory).
void ReadHostDropFile();
// The drop files ReadHostDropFile looks for, "DORINFO1.DEF, DOOR32.SYS, DOOR.SYS"
// when started with nothing named.
Text255 HostDropFilesLookedFor();
// The drop files found in the node directory (after ReadHostDropFile), the one
// a visit reads (*chosen) and why; 0 when the command line named the file.
int HostDropFilesFound(DropFileSeen (&seen)[kMaxDropFilesSeen], int* chosen, const char** why);
struct TextDirChoice {
  Text255 dir;
  const char* reason = "";
  // Longer than the message files' names leave room for (dir is not to be
  // used): a cut path would name another directory or another file.
  bool tooLong = false;
};
// The longest text-files directory: "VELK.ANS" after it still fits in a
// DOS path of 255 characters.
constexpr std::size_t kTextFilesDirMax = 255 - 8;
TextDirChoice ChooseTextFilesDir();
// A directory as the door puts file names after it: with a separator at its end.
Text255 AsDirectory(TextView dir);
// The sysop's line for a directory too long, from where it came.
Text255 TextFilesDirTooLong(const TextDirChoice& choice);
// The longest node directory: the names read in it ("EXITINFO.BBS",
// "DORINFO1.DEF", the longest) still fit after it in 255 characters.
constexpr std::size_t kNodeDirMax = 255 - 12;
// The longest host directory (RA): "Config.RA" still fits after it.
constexpr std::size_t kHostDirMax = 255 - 9;
// A path of the hand-over too long to be used whole: the drop file or node
// directory the command line names, its -l line, the host directory RA
// names. The sysop's line, with the part of --check it concerns in *part
// ("drop file", "line", "host"); "" when every path fits.
Text255 HandOverPathTooLong(const char** part = nullptr);

// Message editor (its lines are in door/door_record.h).
void EditMessage();
void NextLinePrompt();

// Message file and plain-text copy.
enum SignatureKind : uint8_t { SignRealName = 0, SignHandle = 1, SignAnonymous = 2 };
// False, with nothing written, when another held the lock of the message
// files past the lock wait: the caller is told the message was not saved.
bool SaveMessage(SignatureKind kind);
void WriteMessageLine(TextView text);
void AnsiToAscii(TextView source, TextView target);
// The lock of the message files in textFilesDir, as a save (Exclusive) or a
// reader (Shared) takes it, with the bounded wait of DosLockFile; one lock at a
// time, held in DoorState.saveLock. False and *error (33 when another held it
// too long) when it cannot be taken.
bool TakeMessageLock(DosLockKind kind, int* error);
void ReleaseMessageLock();
// The largest "VELK.ANS" a save writes: eleven lines of 255 characters, each
// character at most 14 bytes with its colour codes, and the frame around them
// (well under 2 KiB with the longest signature).
constexpr long kLargestMessageLine = 255 * 14 + 2;
constexpr long kLargestMessage = 11 * kLargestMessageLine + 2048;
// The largest "VELK.ASC" a save writes: the same eleven lines as plain text
// with their line ends, and the frame's plain text.
constexpr long kLargestPlainCopy = 11 * (255 + 2) + 2048;
// The stored message, its plain copy and the lock every save and reader
// takes, in the text-files directory; the signature of a message its writer
// left unsigned.
constexpr char kMessageFileName[] = "VELK.ANS";
constexpr char kPlainFileName[] = "VELK.ASC";
constexpr char kLockFileName[] = "VELK.LCK";
constexpr char kAnonymousName[] = "A Secret Admirer";
// For the sysop's tools: the file every save and reader locks (its DOS name),
// and the stored pair removed under the save's lock, so that a kill leaves it
// whole or gone for every reader; 0, or the DOS error of the lock or of a
// removal. removedAny tells whether there was a message to remove (the files,
// or a record of one).
Text255 MessageLockName();
int ClearMessagePair(bool* removedAny = nullptr);
// Whether this node can save a message safely as things stand (the text-files
// directory there, the lock file there or this user's to make, the pair this
// user's to replace or rewrite); false with why (what to mend) when not, so
// that a caller is told before typing.
bool MessageCanBeSaved(char* why, std::size_t size);
// Opens one file of the stored pair (part 0 "VELK.ANS", 1 "VELK.ASC", named
// name) for reading, under the lock held or, where none can be held, with
// the lock file only looked at: when a rewrite in place was cut short by a
// kill, the message it was writing, from its journal; when a removal was,
// none (2); else the file. *size, when asked for, is set where the open
// found the file's size (-1 left: take it from the handle).
DosHandle OpenStoredFile(TextView name, int part, int* error, int64_t* size = nullptr);

// Message reader.
void ReadMessage();
// The stored message as a reader shows it: opened once, under the shared lock,
// and copied whole into memory so that no save by another node can cut it.
// False when there is none to show; *tooLarge when it is larger than any save
// writes. The copy stays until the next call. plainCopy: VELK.ASC, not VELK.ANS.
bool TakeStoredMessage(TextView* message, bool* tooLarge, bool plainCopy = false);

// velkdoor --logon: the stored message shown to the caller on the host's
// hand-over, then back to the host; no console, no title, no menu.
[[noreturn]] void ShowAtLogon();

// Closing effects.
void Sparkle(uint8_t colour, uint16_t delayMs, uint8_t column, uint8_t row);
void WipeScreen();
void CollapseLine();

// Menu screen.
void WriteMenuText(TextView text);
void DrawMenuScreen();
