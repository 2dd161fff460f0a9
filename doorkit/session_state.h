// The one record of the caller's visit, its hook table and the kit's values.
//
// Every kit operation and the application read and write SessionState's fields
// directly. Fields keep the order and widths of the kit's own table.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

using Text15 = BoundedText<15>;
using Text25 = BoundedText<25>;
using Text21 = BoundedText<21>;
using Text20 = BoundedText<20>;
using Text8 = BoundedText<8>;

enum Emulation : uint8_t { EmuTty = 0, EmuAnsi = 1, EmuAvatar = 2 };
enum DropFileKind : uint8_t { DropNone = 0, DropDorinfo = 1, DropDoor32 = 2, DropDoorSys = 3 };
enum Multitasker : uint8_t { MtNone = 0, MtDesqview = 1, MtOs2 = 2, MtWindows = 3 };
enum KitError : uint8_t {
  ErrNone = 0,
  ErrNotOpen = 1,
  ErrNoDriver = 2,
  ErrFileOpen = 9,
  ErrEmulation = 10,
  ErrDirection = 11,
};

// Nine replaceable procedures; the application may assign any slot at any time.
struct KitHooks {
  uint8_t (*onLocalKey)(uint8_t key);          // every local key; the result replaces it
  uint8_t (*onRemoteKey)(uint8_t key);         // every key from the caller
  void (*onMinuteLeft)();                      // 60 seconds or less left, not yet warned
  void (*onCarrierLost)();                     // the driver shows no carrier
  void (*onIdleTimeout)();                     // the inactivity limit is reached
  void (*onTimeOut)();                         // no time left
  void (*onExit)();                            // just before the process ends
  void (*onOpen)();                            // first thing in DoorOpen
  Text255 (*onFileLine)(const Text255& line);  // every line of a shown file
};

struct SessionRecord {
  KitHooks hooks;

  // The caller and the board, from the drop file.
  Text35 userName;
  Text35 userAlias;
  Text35 bbsName;
  Text35 sysopName;
  Text30 userCity;
  int32_t securityLevel;
  uint8_t emulation;  // an Emulation; the drop file may give other numbers

  // The session clock and the two counts kept by every poll.
  int32_t secondsLeft;
  int32_t lastClock;
  int32_t nowClock;
  int32_t clockDelta;
  int32_t idleSeconds;

  // What start-up found out about the machine.
  Text15 osName;
  uint16_t dvResult;
  uint8_t multitasker;  // a Multitasker
  bool shareLoaded;

  // Cursor and colour state of the caller's terminal.
  uint8_t savedX, savedY;
  uint8_t curFore, curBack;
  bool ttyLocalPlain;
  int16_t lineCount;

  // Status bar.
  bool showIdentityLine;
  uint8_t barColor;
  uint8_t labelColor;
  uint8_t timeLeftColor;
  uint8_t timeOverColor;
  uint8_t idleColor;
  uint8_t idleWarnColor;
  uint8_t nodeColor;
  uint8_t realNameColor;
  uint8_t aliasColor;
  uint8_t baudColor;
  uint8_t multitaskerColor;
  uint8_t emulationColor;
  uint8_t identityColor;
  bool monoAdapter;

  // Behaviour settings the application may change at run time.
  bool localBell;
  bool giveTimeSlices;
  bool nodeDropFile;
  bool showNode;
  bool localInput;
  bool remoteInput;
  bool localOutput;
  bool remoteOutput;
  bool ansiBold, ansiBlink;
  bool waitForKey;
  bool countTime;
  uint16_t idleLimit;
  bool minuteWarned;
  bool idleWarned;
  uint8_t nodeNumber;
  uint8_t statusRowDrawn;
  uint8_t statusGap;
  uint8_t statusRow;
  uint8_t exitCode;
  uint8_t lastError;  // a KitError

  // The session and the driver.
  bool sessionOpen;
  int32_t comPort;
  int32_t baudRate;
  int32_t baudCopy;
  Text80 fossilIdent;
  uint8_t fossilSpec;
  uint8_t fossilRevision;
  bool online;

  // Identity line.
  Text25 kitName;
  Text8 kitVersion;
  Text20 kitAuthor;
  Text21 kitExtra;

  // The host's hand-over beyond the DORINFO form.
  uint8_t dropFileKind;  // a DropFileKind: the drop file that was read
  Text255 dropFilePath;  // its name as opened, "" before one was read
  Text255 lineArgument;  // the line the command line names ("": none), as VELK_COM<n> writes it
  int32_t commType;      // DOOR32.SYS's comm type (kCommUnknown for DORINFOx.DEF), for the hand-over
  int32_t commHandle;    // its handle, -1 when none

  uint8_t fossilInfo[19];
  uint8_t lastKey;
  int16_t cursorX, cursorY;
  Text80 statusText;
};

// The record itself, named as the kit names it.
extern SessionRecord SessionState;

// The kit author's name: the default of kitAuthor and the banner's "Author: " line.
constexpr const char* kKitAuthor = "Mira Brindlemoor";
