// Session state and kit start-up: DoorInit, DoorIsLive, DoorGiveSlice and the
// default hook procedures.
#include "console/console.h"
#include "doorkit/dos_services.h"
#include "doorkit/doorkit.h"

SessionRecord SessionState;

// Defaults that hand their argument back unchanged. The key poll calls its key hooks without
// testing the slots, so these must hold a real function.
uint8_t PassKey(uint8_t key) { return key; }
Text255 PassLine(const Text255& line) { return line; }
void NoAction() {}

namespace {

// The first system to answer wins. When none does, multitasker keeps the MtNone from DoorInit's
// reset, and DoorGiveSlice then does nothing.
void DetectMultitasker() {
  SessionRecord& s = SessionState;
  uint8_t major = 0, minor = 0;
  dosServices.dosVersion(major, minor);
  if (major >= 10) {
    // The major number comes as ten times the one shown: 20 and 30 give "OS/2 v2.30".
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
  // The low byte holds the major version and the high byte the minor: 0A03h gives "Windows v3.10".
  // The four values excluded below count as no Windows.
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
  // A member pointer, so that one loop can set all the colour fields; a new status colour needs
  // only a row in the table.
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

// Must run before DoorOpen, and before the application changes settings or hooks, because the
// whole record is replaced. Afterwards the session is still closed, so DoorIsLive reports
// ErrNotOpen.
void DoorInit() {
  SessionRecord& s = SessionState;
  conAttr = 0x07;

  // Comes ahead of the detection and colour steps, whose results it would otherwise wipe.
  s = SessionRecord{};  // every field as its initialiser sets it
  DetectMultitasker();
  s.shareLoaded = dosServices.shareQuery() == 0xFF;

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

  // Video mode 7 is the PC's monochrome text mode.
  bool mono = ConVideoMode() == 7;
  SetStatusColours(mono);
  s.monoAdapter = mono;

  s.hooks = {PassKey,      PassKey,  MinuteWarning, LostCarrier, IdleTimeout,
             TimeExceeded, NoAction, NoAction,      PassLine};
}

// Gives its answer in lastError, and success clears an earlier error: a caller must read a code
// such as ErrFileOpen before its next kit call.
void DoorIsLive() {
  SessionRecord& s = SessionState;
  if (!s.sessionOpen) {
    s.lastError = ErrNotOpen;
    return;
  }
  // A changed statusRow takes effect here, at the next kit call that makes this test.
  if (s.statusRow != s.statusRowDrawn) DrawStatusLine();
  s.lastError = ErrNone;
}

void DoorGiveSlice() {
  if (SessionState.multitasker != MtNone) dosServices.giveSlice(SessionState.multitasker);
}
