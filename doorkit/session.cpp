// Session state and kit start-up: DoorInit, DoorIsLive, DoorGiveSlice and the
// default hook procedures.
#include "console/console.h"
#include "doorkit/dos_services.h"
#include "doorkit/doorkit.h"

SessionRecord SessionState;

uint8_t PassKey(uint8_t key) { return key; }
Text255 PassLine(const Text255& line) { return line; }
void NoAction() {}

namespace {

void DetectMultitasker() {
  SessionRecord& s = SessionState;
  uint8_t major = 0, minor = 0;
  dosServices.dosVersion(major, minor);
  if (major >= 10) {
    s.osName = "OS/2 v" + IntToStr(major / 10) + "." + TwoDigits(minor);
    s.multitasker = MtOs2;
    return;
  }
  DesqviewAnswer dv = dosServices.desqviewPresent();
  if (dv.al != 0xFF) {
    s.osName = "DESQview v" + IntToStr(dv.major) + "." + TwoDigits(dv.minor);
    s.multitasker = MtDesqview;
    s.dvResult = dosServices.desqviewStart();
    return;
  }
  uint16_t win = dosServices.windowsQuery();
  uint8_t al = static_cast<uint8_t>(win & 0xFF);
  uint8_t ah = static_cast<uint8_t>(win >> 8);
  if (al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF) {
    s.osName = "Windows v" + IntToStr(al) + "." + TwoDigits(ah);
    s.multitasker = MtWindows;
    return;
  }
  s.osName = "DOS v" + IntToStr(major) + "." + TwoDigits(minor);
}

// The status colours on a colour display; a monochrome one gets 70h for all.
struct StatusColour {
  uint8_t SessionRecord::*field;
  uint8_t colour;
};
constexpr StatusColour kStatusColours[] = {
    {&SessionRecord::barColor, 0x1B},         {&SessionRecord::labelColor, 0x19},
    {&SessionRecord::timeLeftColor, 0x1B},    {&SessionRecord::timeOverColor, 0x1C},
    {&SessionRecord::idleColor, 0x1B},        {&SessionRecord::idleWarnColor, 0x9A},
    {&SessionRecord::nodeColor, 0x19},        {&SessionRecord::realNameColor, 0x1E},
    {&SessionRecord::aliasColor, 0x1F},       {&SessionRecord::baudColor, 0x19},
    {&SessionRecord::multitaskerColor, 0x19}, {&SessionRecord::emulationColor, 0x19},
    {&SessionRecord::identityColor, 0x1B},
};

void SetStatusColours(bool mono) {
  for (const StatusColour& c : kStatusColours) SessionState.*c.field = mono ? 0x70 : c.colour;
}

}  // namespace

void DoorInit() {
  SessionRecord& s = SessionState;
  conAttr = 0x07;

  s.sessionOpen = false;
  s.comPort = s.baudRate = s.baudCopy = 0;
  s.online = false;
  s.userName.clear();
  s.userAlias.clear();
  s.emulation = EmuTty;
  s.secondsLeft = 0;
  s.userCity.clear();
  s.securityLevel = 0;
  s.bbsName.clear();
  s.sysopName = "SysOp";
  s.osName.clear();
  s.multitasker = MtNone;
  s.dvResult = 0;

  DetectMultitasker();
  s.shareLoaded = dosServices.shareQuery() == 0xFF;

  s.kitName = "bmFossil Driver Unit";
  s.kitVersion = "1.02";
  s.kitAuthor = kKitAuthor;
  s.kitExtra.clear();

  s.lastClock = s.nowClock = s.clockDelta = s.idleSeconds = 0;
  s.savedX = s.savedY = 1;
  s.curFore = s.curBack = 0;
  s.ttyLocalPlain = true;
  s.lineCount = 1;
  s.showIdentityLine = false;
  s.localBell = true;
  s.giveTimeSlices = true;
  s.nodeDropFile = false;
  s.showNode = false;
  s.localInput = s.remoteInput = true;
  s.localOutput = s.remoteOutput = true;
  s.ansiBold = s.ansiBlink = false;
  s.waitForKey = true;
  s.countTime = true;
  s.idleLimit = 180;
  s.minuteWarned = s.idleWarned = false;
  s.nodeNumber = 1;
  s.statusRowDrawn = 0;
  s.statusGap = 1;
  s.statusRow = 25;
  s.exitCode = 0;
  s.lastError = ErrNone;
  s.fossilIdent.clear();
  s.fossilSpec = s.fossilRevision = 0;
  s.dropFileKind = DropNone;
  s.dropFilePath.clear();
  s.lineArgument.clear();
  s.commType = -1;
  s.commHandle = -1;
  for (uint8_t& b : s.fossilInfo) b = 0;
  s.lastKey = 0;
  s.cursorX = s.cursorY = 0;
  s.statusText.clear();

  if (ConShiftFlags() & 0x01) {
    ConNewLine();
    ConPutText("This program uses software from Brindlemoor Systems...");
    ConNewLine();
    ConNewLine();
    ConPutText("Driver: Brindlemoor Fossil/Door Driver Unit v1.02");
    ConNewLine();
    ConPutText("Author: " + Text255(kKitAuthor));
    ConNewLine();
    ConDelay(2500);
    ConNewLine();
  }

  bool mono = ConVideoMode() == 7;
  SetStatusColours(mono);
  s.monoAdapter = mono;

  s.hooks = {PassKey,      PassKey,  MinuteWarning, LostCarrier, IdleTimeout,
             TimeExceeded, NoAction, NoAction,      PassLine};
}

void DoorIsLive() {
  SessionRecord& s = SessionState;
  if (!s.sessionOpen) {
    s.lastError = ErrNotOpen;
    return;
  }
  if (s.statusRow != s.statusRowDrawn) DrawStatusLine();
  s.lastError = ErrNone;
}

void DoorGiveSlice() {
  if (SessionState.multitasker != MtNone) dosServices.giveSlice(SessionState.multitasker);
}
