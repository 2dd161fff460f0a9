#include "doorkit/handover.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// vsnprintf cuts what does not fit and still ends it with a zero byte, so an overlong setting or
// name shortens the text instead of overrunning the buffer.
__attribute__((format(printf, 3, 4))) void Put(char* out, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

// An unset (null) setting equals no word; b must not be null.
bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// A stream no caller can ever be on: nothing comes from it but an end or a file.
bool NeverALine(StreamKind kind) {
  return kind == StreamKind::NullDevice || kind == StreamKind::RegularFile || kind == StreamKind::Directory;
}

const char* KindText(StreamKind kind) {
  switch (kind) {
    case StreamKind::Closed: return "not open";
    case StreamKind::Terminal: return "a terminal";
    case StreamKind::Socket: return "a socket";
    case StreamKind::Pipe: return "a pipe";
    case StreamKind::NullDevice: return "/dev/null";
    case StreamKind::RegularFile: return "a regular file";
    case StreamKind::Directory: return "a directory";
    case StreamKind::Device: return "a device";
  }
  return "open";
}

void StreamName(int fd, char* out, std::size_t size) {
  static const char* const kStd[] = {"standard input", "standard output", "standard error"};
  if (fd >= 0 && fd <= 2)
    Put(out, size, "%s", kStd[fd]);
  else
    Put(out, size, "descriptor %d", fd);
}

// Device and inode must both match. Closed entries are ruled out first, since two of them would
// otherwise match on their default 0 and 0.
bool SameFile(const StreamFact* a, const StreamFact* b) {
  return a && b && a->kind != StreamKind::Closed && b->kind != StreamKind::Closed &&
         a->fileDev == b->fileDev && a->fileIno == b->fileIno;
}

// The drop file's handle when it names a socket the door was given.
const StreamFact* HandleSocket(const HandoverFacts& f) {
  const StreamFact* handle = f.handle > 0 ? FindStream(f, f.handle) : nullptr;
  return handle && handle->inherited && handle->kind == StreamKind::Socket ? handle : nullptr;
}

// How the controlling terminal was made for the door's own process tree,
// nullptr when it was not: the door leads its session there, or a process
// between the host and the door leads it and was handed the caller's socket
// too (a wrapper script that did not exec the door). A session whose leader
// never had the caller's socket is the host's own terminal (wwivd's, a
// Magicka started from a shell): at most the console.
const char* MadeForTheDoor(const HandoverFacts& f) {
  if (f.noCaller || f.controllingTerminal == 0) return nullptr;
  if (f.leadsSession) return "the door leads its session there";
  if (f.leaderIsAncestor && f.leaderHandle == LeaderHandle::Held && HandleSocket(f))
    return "its session leader, an ancestor of the door, holds the caller's socket too";
  return nullptr;
}

void CheckLine(const HandoverFacts& f, bool named, HandoverDecision& d);

// The line, its source and whether a caller can be on it. made: how the
// terminal on standard input was made for the door, nullptr when it was not.
void ChooseLine(const HandoverFacts& f, const char* made, HandoverDecision& d) {
  if (f.noCaller) {
    Put(d.lineSource, sizeof d.lineSource, "no caller: no line");
    return;
  }
  const bool named = (f.lineArgument && f.lineArgument[0]) || f.comSetting;
  // A socket is never a local session, whatever the comm type says (WWIV
  // writes 0 with the caller's socket as the handle in every mode). Only a
  // session that may have been made for the door (its leader's descriptors
  // unknown) keeps a terminal on standard input the caller's, as a comm type
  // 0 has always said (WWIV's STDIO mode through a wrapper that changes user).
  const StreamFact* in = FindStream(f, 0);
  const bool inOnControlling =
      in && in->kind == StreamKind::Terminal && in->terminal != 0 && in->terminal == f.controllingTerminal;
  const bool localSocket =
      f.commType == kCommLocal && HandleSocket(f) &&
      !(inOnControlling && f.leaderIsAncestor && f.leaderHandle == LeaderHandle::Unknown);
  if (named || f.commType == kCommUnknown)
    d.remote = true;
  else if (f.commType == kCommLocal) {
    // Hosts write 0 for a caller on the pty they run the door on.
    d.remote = (in && in->kind == StreamKind::Terminal) || localSocket;
  } else
    d.remote = true;

  const StreamFact* handle = f.handle > 0 ? FindStream(f, f.handle) : nullptr;
  const bool handleUsable =
      ((f.commType == kCommSerial || f.commType == kCommTelnet) && handle && handle->inherited &&
       handle->kind != StreamKind::Closed && !NeverALine(handle->kind)) ||
      localSocket;
  if (f.lineArgument && f.lineArgument[0]) {
    Put(d.line, sizeof d.line, "%s", f.lineArgument);
    Put(d.lineSource, sizeof d.lineSource, "the command line (-l)");
  } else if (f.comSetting) {
    Put(d.line, sizeof d.line, "%s", f.comSetting);
    Put(d.lineSource, sizeof d.lineSource, "VELK_COM%d", f.port);
  } else if (f.commType == kCommUnknown) {
    d.portDevice = true;
    Put(d.lineSource, sizeof d.lineSource, "the port's own device (VELK_COM%d not set)", f.port);
  } else if (!d.remote) {
    Put(d.lineSource, sizeof d.lineSource, "the drop file's comm type (a local session)");
  } else if (made) {
    // The host made a terminal for the door and relays it to the caller
    // (Magicka's Stdio mode hands its raw socket over as well): its picture
    // goes there, never beside it on the socket.
    char skipped[80] = "";
    if (handleUsable) Put(skipped, sizeof skipped, "; the drop file's handle %d is not taken", f.handle);
    Put(d.line, sizeof d.line, "stdio");
    Put(d.lineSource, sizeof d.lineSource,
        "standard input, the terminal %s the host made for the door (%s) and relays to the caller%s",
        f.controllingTerminalName[0] ? f.controllingTerminalName : "", made, skipped);
  } else if (localSocket) {
    Put(d.line, sizeof d.line, "fd:%d", static_cast<int>(f.handle));
    Put(d.lineSource, sizeof d.lineSource,
        "the drop file's handle, a socket (its comm type says local; the terminal on standard input is not "
        "the caller's)");
  } else if (handleUsable) {
    Put(d.line, sizeof d.line, "fd:%d", static_cast<int>(f.handle));
    Put(d.lineSource, sizeof d.lineSource, "the drop file's comm type and handle");
  } else {
    Put(d.line, sizeof d.line, "stdio");
    Put(d.lineSource, sizeof d.lineSource, "the drop file's comm type and handle");
  }
  if (d.remote && !d.portDevice) CheckLine(f, named, d);
}

// Whether a caller can be on the line chosen; named: the sysop named it (else
// the host handed it over).
void CheckLine(const HandoverFacts& f, bool named, HandoverDecision& d) {
  const int fd = SettingDescriptor(d.line);
  for (int look : {fd, fd == 0 ? 1 : -1}) {
    const StreamFact* s = look >= 0 ? FindStream(f, look) : nullptr;
    if (!s || !NeverALine(s->kind)) continue;
    char name[32];
    StreamName(look, name, sizeof name);
    const bool handedOver = !named;
    Put(d.lineProblemReason, sizeof d.lineProblemReason, "%s is %s%s%s%s: no caller can be on it%s", name,
        KindText(s->kind), s->kind != StreamKind::NullDevice && s->name[0] ? " (" : "",
        s->kind != StreamKind::NullDevice ? s->name : "",
        s->kind != StreamKind::NullDevice && s->name[0] ? ")" : "",
        handedOver
            ? "; a host that hands the caller's socket over names it with -l fd:N (Synchronet: -l fd:%H)"
            : "");
    d.lineProblem = true;
    return;
  }
}

// The terminal device of the line chosen, 0 when it is none or no terminal.
unsigned long LineTerminal(const HandoverFacts& f, const HandoverDecision& d) {
  if (!d.remote || d.portDevice) return 0;
  const int fd = SettingDescriptor(d.line);
  // A line named by device path has no descriptor, so the terminal number gathered with its
  // setting is used, in the same order of precedence as ChooseLine: -l before VELK_COM<n>.
  if (fd < 0) return f.lineArgument && f.lineArgument[0] ? f.lineArgumentTerminal : f.comSettingTerminal;
  const StreamFact* s = FindStream(f, fd);
  return s ? s->terminal : 0;
}

// The setting that names terminal t as a line, nullptr when none does.
const char* SettingNaming(const HandoverFacts& f, unsigned long t) {
  // Terminal 0 means none and must not match, or every setting without a terminal would claim it.
  for (int i = 0; t != 0 && i < f.settingTerminalCount && i < kMaxSettingTerminals; ++i)
    if (f.settingTerminals[i].terminal == t) return f.settingTerminals[i].setting;
  return nullptr;
}

// Why a terminal's console lock keeps the console off it, nullptr when it does not.
const char* LockedOut(ConsoleLock lock) {
  switch (lock) {
    case ConsoleLock::Free: return nullptr;
    case ConsoleLock::Another: return "carries another door's console now";
    case ConsoleLock::Unusable: return "has a console lock this door cannot open";
  }
  return nullptr;
}

// Whether another door's console is on terminal t.
bool ConsoleOfAnother(const HandoverFacts& f, unsigned long t) {
  return t != 0 && ((t == f.controllingTerminal && f.controllingLock == ConsoleLock::Another) ||
                    (t == f.consoleSettingTerminal && f.namedLock == ConsoleLock::Another));
}

void ChooseConsole(const HandoverFacts& f, unsigned long made, unsigned long lineTerminal, bool stdioLine,
                   HandoverDecision& d) {
  const char* v = f.consoleSetting;
  const StreamFact* out = FindStream(f, 1);
  const unsigned long outTerminal = stdioLine && out ? out->terminal : 0;
  auto isLine = [&](unsigned long t) { return t != 0 && (t == lineTerminal || t == outTerminal); };
  d.console = ConsoleChoice::None;
  if (Is(v, "none")) {
    Put(d.consoleReason, sizeof d.consoleReason, "VELK_CONSOLE=none: no local console");
    return;
  }
  if (v && v[0] && !Is(v, "auto")) {
    const unsigned long t = f.consoleSettingTerminal;
    d.consoleNamed = true;
    if (isLine(t)) {
      Put(d.consoleReason, sizeof d.consoleReason, "VELK_CONSOLE=%s is the caller's line; no local console",
          v);
    } else if (const char* setting = SettingNaming(f, t)) {
      Put(d.consoleReason, sizeof d.consoleReason, "VELK_CONSOLE=%s is the line %s names; no local console",
          v, setting);
    } else if (t != 0 && t == made) {
      Put(d.consoleReason, sizeof d.consoleReason,
          "VELK_CONSOLE=%s is the terminal the host made for the door, the caller's path; no local console",
          v);
    } else if (const char* locked = t != 0 ? LockedOut(f.namedLock) : nullptr) {
      d.consoleLockedOut = true;
      Put(d.consoleReason, sizeof d.consoleReason, "VELK_CONSOLE=%s %s; no local console", v, locked);
    } else {
      d.console = ConsoleChoice::Named;
      Put(d.consolePath, sizeof d.consolePath, "%s", v);
      d.consoleTerminal = t;
      Put(d.consoleReason, sizeof d.consoleReason, "VELK_CONSOLE=%s: that terminal", v);
    }
    return;
  }
  const char* how = v ? "VELK_CONSOLE=auto" : "VELK_CONSOLE unset";
  const char* name = f.controllingTerminalName;
  if (f.controllingTerminal == 0)
    Put(d.consoleReason, sizeof d.consoleReason, "%s: no controlling terminal, so no local console", how);
  else if (made != 0)
    Put(d.consoleReason, sizeof d.consoleReason,
        "%s: the controlling terminal %s is the one the host made for the door (%s), the caller's path, so "
        "no local console",
        how, name, MadeForTheDoor(f));
  else if (isLine(f.controllingTerminal))
    Put(d.consoleReason, sizeof d.consoleReason,
        "%s: the controlling terminal %s is the caller's line, so no local console", how, name);
  else if (const char* setting = SettingNaming(f, f.controllingTerminal))
    Put(d.consoleReason, sizeof d.consoleReason,
        "%s: the controlling terminal %s is the line %s names, so no local console", how, name, setting);
  else if (const char* locked = LockedOut(f.controllingLock)) {
    d.consoleLockedOut = true;
    Put(d.consoleReason, sizeof d.consoleReason, "%s: the controlling terminal %s %s, so no local console",
        how, name, locked);
  } else {
    d.console = ConsoleChoice::Controlling;
    Put(d.consolePath, sizeof d.consolePath, "/dev/tty");
    d.consoleTerminal = f.controllingTerminal;
    Put(d.consoleReason, sizeof d.consoleReason, "%s: the controlling terminal %s", how, name);
  }
}

void ChooseNotes(const HandoverFacts& f, unsigned long made, unsigned long lineTerminal, bool stdioLine,
                 bool inOnMade, HandoverDecision& d) {
  const StreamFact* err = FindStream(f, 2);
  d.notesToStandardError = true;
  if (!err || err->kind == StreamKind::Closed) {
    Put(d.notesReason, sizeof d.notesReason, "standard error is not open: notes go to the visit log");
    return;
  }
  const StreamFact* in = FindStream(f, 0);
  const StreamFact* out = FindStream(f, 1);
  const int fd = d.remote && !d.portDevice ? SettingDescriptor(d.line) : -1;
  const bool onLine = (err->terminal != 0 && (err->terminal == lineTerminal || err->terminal == made)) ||
                      (fd >= 0 && SameFile(err, FindStream(f, fd))) ||
                      (stdioLine && (SameFile(err, in) || SameFile(err, out)));
  if (onLine) {
    d.notesToStandardError = false;
    Put(d.notesReason, sizeof d.notesReason,
        "standard error is the caller's %s: notes go to the visit log only",
        err->kind == StreamKind::Terminal ? "terminal" : "line");
    return;
  }
  if (ConsoleOfAnother(f, err->terminal)) {
    // A line there would land in the middle of that door's picture.
    d.notesToStandardError = false;
    Put(d.notesReason, sizeof d.notesReason,
        "standard error is the terminal another door's console is on: notes go to the visit log only");
    return;
  }
  if ((stdioLine || inOnMade) && (err->kind == StreamKind::Pipe || err->kind == StreamKind::Socket)) {
    // Synchronet's Standard I/O mode reads this pipe and sends it on to the caller.
    d.notesToStandardError = false;
    Put(d.notesReason, sizeof d.notesReason,
        "the caller is on standard input and output and standard error is %s the host may send on to the "
        "caller: notes go to the visit log only",
        KindText(err->kind));
    return;
  }
  Put(d.notesReason, sizeof d.notesReason, "standard error (%s) is apart from the caller's line",
      KindText(err->kind));
}

}  // namespace

// The result points into facts and lives only as long as they do. Null means the descriptor was
// not recorded, which differs from an entry of kind Closed.
const StreamFact* FindStream(const HandoverFacts& facts, int fd) {
  for (int i = 0; i < facts.streamCount && i < kMaxStreamFacts; ++i)
    if (facts.streams[i].fd == fd) return &facts.streams[i];
  return nullptr;
}

HandoverDecision DecideHandover(const HandoverFacts& facts) {
  HandoverDecision d;
  const StreamFact* in = FindStream(facts, 0);
  const char* madeHow = MadeForTheDoor(facts);
  // The terminal the host made for the door.
  const unsigned long made = madeHow ? facts.controllingTerminal : 0;
  const bool inOnMade = made != 0 && in && in->kind == StreamKind::Terminal && in->terminal == made;
  ChooseLine(facts, inOnMade ? madeHow : nullptr, d);
  // A stdio line no caller can be on carries nobody who could read what
  // standard error says.
  const bool stdioLine = d.remote && !d.portDevice && !d.lineProblem && SettingDescriptor(d.line) == 0;
  const unsigned long lineTerminal = LineTerminal(facts, d);
  ChooseConsole(facts, made, lineTerminal, stdioLine, d);
  ChooseNotes(facts, made, lineTerminal, stdioLine, inOnMade, d);
  return d;
}
