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

// The kit author's name: the default of kitAuthor and the banner's "Author: " line.
constexpr const char* kKitAuthor = "Mira Brindlemoor";

// Every field starts as DoorInit leaves it, but for what DoorInit finds out
// about the machine (the operating system, SHARE, the display and the status
// colours) and the hooks, which it sets itself.
struct SessionRecord {
  KitHooks hooks = {};

  // The caller and the board, from the drop file.
  Text35 userName;
  Text35 userAlias;
  Text35 bbsName;
  Text35 sysopName = "SysOp";
  Text30 userCity;
  int32_t securityLevel = 0;
  uint8_t emulation = EmuTty;  // an Emulation; the drop file may give other numbers

  // The session clock and the two counts kept by every poll.
  int32_t secondsLeft = 0;
  int32_t lastClock = 0;
  int32_t nowClock = 0;
  int32_t clockDelta = 0;
  int32_t idleSeconds = 0;

  // What start-up found out about the machine.
  Text15 osName;
  uint16_t dvResult = 0;
  uint8_t multitasker = MtNone;  // a Multitasker
  bool shareLoaded = false;

  // Cursor and colour state of the caller's terminal.
  uint8_t savedX = 1, savedY = 1;
  uint8_t curFore = 0, curBack = 0;
  bool ttyLocalPlain = true;
  int16_t lineCount = 1;

  // Status bar.
  bool showIdentityLine = false;
  uint8_t barColor = 0;
  uint8_t labelColor = 0;
  uint8_t timeLeftColor = 0;
  uint8_t timeOverColor = 0;
  uint8_t idleColor = 0;
  uint8_t idleWarnColor = 0;
  uint8_t nodeColor = 0;
  uint8_t realNameColor = 0;
  uint8_t aliasColor = 0;
  uint8_t baudColor = 0;
  uint8_t multitaskerColor = 0;
  uint8_t emulationColor = 0;
  uint8_t identityColor = 0;
  bool monoAdapter = false;

  // Behaviour settings the application may change at run time.
  bool localBell = true;
  bool giveTimeSlices = true;
  bool nodeDropFile = false;
  bool showNode = false;
  // The pause after the line is opened and before it is closed, which lets a
  // sysop read the driver's line on the status bar; a show at logon has none.
  bool linePauses = true;
  bool localInput = true;
  bool remoteInput = true;
  bool localOutput = true;
  bool remoteOutput = true;
  bool ansiBold = false, ansiBlink = false;
  bool waitForKey = true;
  bool countTime = true;
  uint16_t idleLimit = 180;
  bool minuteWarned = false;
  bool idleWarned = false;
  uint8_t nodeNumber = 1;
  uint8_t statusRowDrawn = 0;
  uint8_t statusGap = 1;
  uint8_t statusRow = 25;
  uint8_t exitCode = 0;
  uint8_t lastError = ErrNone;  // a KitError

  // The session and the driver.
  bool sessionOpen = false;
  int32_t comPort = 0;
  int32_t baudRate = 0;
  int32_t baudCopy = 0;
  Text80 fossilIdent;
  uint8_t fossilSpec = 0;
  uint8_t fossilRevision = 0;
  bool online = false;

  // Identity line.
  Text25 kitName = "bmFossil Driver Unit";
  Text8 kitVersion = "1.02";
  Text20 kitAuthor = kKitAuthor;
  Text21 kitExtra;

  // The host's hand-over beyond the DORINFO form.
  uint8_t dropFileKind = DropNone;  // a DropFileKind: the drop file that was read
  Text255 dropFilePath;             // its name as opened, "" before one was read
  Text255 lineArgument;             // the line the command line names ("": none), as VELK_COM<n> writes it
  int32_t commType = -1;    // DOOR32.SYS's comm type (kCommUnknown for DORINFOx.DEF), for the hand-over
  int32_t commHandle = -1;  // its handle, -1 when none

  uint8_t fossilInfo[19] = {};
  uint8_t lastKey = 0;
  int16_t cursorX = 0, cursorY = 0;
  Text80 statusText;
};

// The record itself, named as the kit names it.
extern SessionRecord SessionState;
