#include "door/sysop_check.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cwchar>

#include "console/cp437.h"
#include "runtime/process.h"
#include "door/descriptors.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/environment.h"
#include "door/exit_codes.h"
#include "door/stop_trace.h"
#include "door/text_files_check.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"
#include "dosfiles/log_file.h"

namespace {

constexpr std::size_t kTextMax = 600;

// snprintf for the report's texts, which are cut where they run long.
__attribute__((format(printf, 3, 4))) void Fmt(char* out, std::size_t size, const char* format, ...) {
  // vsnprintf ends the text with a zero even when it cuts it, so callers may append at
  // strlen(text) and still have at least one byte of room.
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

// Besides answering, the setlocale call puts the environment's locale in force for the process,
// which the wcrtomb in PutInLocale depends on. Null means that locale cannot be set, and the
// answer is then no.
bool LocaleSpeaksUtf8() {
  const char* name = std::setlocale(LC_CTYPE, "");
  if (!name) return false;
  // Finds "utf8" or "utf-8" in any case, as in "de_DE.UTF-8"; the | 32 lowers a letter. Each test
  // runs only when the one before matched, so nothing is read past the closing zero.
  for (const char* p = name; *p; ++p)
    if ((p[0] | 32) == 'u' && (p[1] | 32) == 't' && (p[2] | 32) == 'f' &&
        (p[3] == '8' || (p[3] == '-' && p[4] == '8')))
      return true;
  return false;
}

// A control code of the terminal: C0, DEL, and C1 (which 8-bit terminals obey).
bool TerminalControl(uint8_t b) { return b < 0x20 || (b >= 0x7F && b < 0xA0); }

// The locale's own bytes for a PC character above 7Fh, or "?".
void PutInLocale(uint8_t c, std::string& out) {
  char bytes[MB_LEN_MAX];
  // A fresh state for each character, so that no shift state is carried over from the one before.
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(Cp437ToUnicode(c)), &state);
  bool shows = n != static_cast<std::size_t>(-1) && n > 0 && n <= sizeof bytes;
  // In an 8-bit locale a printable PC character may come out as a byte in 80h-9Fh, which such a
  // terminal would obey as a control; one such byte turns the whole character into "?".
  for (std::size_t i = 0; shows && i < n; ++i) shows = !TerminalControl(static_cast<uint8_t>(bytes[i]));
  if (shows)
    out.append(bytes, n);
  else
    out += '?';
}

// The lines of --check: each part, how it came out, and the first problem.
// They are kept as they are printed, for the report's file.
struct Report {
  int problems = 0;
  char first[kTextMax] = "";
  std::string lines;

  void Print(const char* line) {
    std::printf("%s\n", line);
    lines += line;
    lines += '\n';
  }
  void Say(CheckResult result, const char* part, const char* text) {
    static const char* const kWord[] = {"ok", "note", "PROBLEM"};
    char line[2 * kTextMax];
    Fmt(line, sizeof line, "%-8s %s: %s", kWord[result], part, text);
    Print(line);
    if (result == kCheckProblem && problems++ == 0) Fmt(first, sizeof first, "%s: %s", part, text);
  }
  // The last line, printed after the line that says where the report is kept
  // (the file holds the last line too); the exit code.
  int Summary() {
    char line[2 * kTextMax];
    if (problems == 0)
      Fmt(line, sizeof line, "A visit would work.");
    else
      Fmt(line, sizeof line, "%d problem%s; the first: %s", problems, problems == 1 ? "" : "s", first);
    char kept[kTextMax];
    Keep(std::string(lines) + line + "\n", kept, sizeof kept);
    std::printf("%s\n%s\n", kept, line);
    return problems == 0 ? kExitOk : kExitProblem;
  }

  // The report in velkdoor-check.txt where the stops' trace goes, replaced
  // whole: a host that wipes or drops what a door entry writes (its pty closed
  // as the door ends, the screen cleared) leaves the sysop this file, and so
  // does a run from the host's own entry for a drop file the host deletes after
  // the door. Says in out where it went, or why nowhere.
  static void Keep(const std::string& text, char* out, std::size_t size) {
    char stamp[32];
    LogFileStamp(stamp, sizeof stamp);
    char head[120];
    Fmt(head, sizeof head, "velkdoor --check, %s, process %ld, node %ld\n", stamp, LogFileProcessId(),
        static_cast<long>(SessionState.nodeNumber));
    Text255 places[2];
    const int count = StopTracePlaces(places);
    if (count == 0) {
      Fmt(out, size, "This report is in no file: no text-files or node directory is known.");
      return;
    }
    char why[400] = "";
    for (int i = 0; i < count; ++i) {
      const Text255 name = places[i] + kCheckReportName;
      DosReplacement r;
      int error = 0;
      const bool kept =
          DosBeginReplace(name, &r, &error) && DosWrite(r.handle, head, std::strlen(head), &error) >= 0 &&
          DosWrite(r.handle, text.data(), text.size(), &error) >= 0 && DosCommitReplace(&r, &error);
      if (kept) {
        char where[kDosPathMax];
        if (!DosFullPath(name, where, sizeof where)) Fmt(where, sizeof where, "%s", name.c_str());
        Fmt(out, size, "This report is also in %s.", where);
        return;
      }
      DosAbandonReplace(&r);
      if (i == 0) DescribeFailure(name.c_str(), error, why, sizeof why);
    }
    Fmt(out, size, "This report could not be kept in a file: %s.", why);
  }
};

// A host record: there, readable, one whole record long. Nothing is read
// unless a visit would read it without stopping.
CheckResult CheckRecord(TextView name, std::size_t recordSize, char* out, std::size_t size) {
  // Opens the file only to measure it and closes it again before judging the length. A file longer
  // than one record passes, since one whole record is all that is asked for.
  int error = 0;
  const Text255 dosName = name;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  char detail[400];
  if (h == kNoFile) {
    DescribeFailure(dosName.c_str(), error, detail, sizeof detail);
    Fmt(out, size, "%s cannot be opened: %s", dosName.c_str(), detail);
    return kCheckProblem;
  }
  const int64_t length = DosFileSize(h, &error);
  DosClose(h);
  // The sign is tested before the cast: a negative length made unsigned would be a huge number.
  if (length >= 0 && static_cast<uint64_t>(length) < recordSize) {
    DescribePlace(name, detail, sizeof detail);
    Fmt(out, size,
        "%s is %lld bytes, shorter than one record of %zu: a visit would stop with "
        "Runtime error 100",
        detail, static_cast<long long>(length), recordSize);
    return kCheckProblem;
  }
  return kCheckOk;
}

}  // namespace

// The Linux side of a DOS name, "NAME (LINUX PATH)", for the lines of the report;
// a name that is already the Linux path is said once.
std::string TerminalText(TextView pcText, bool plainCopy) {
  // Asked once, at the first call, and kept. This must come before any PutInLocale, because it is
  // also what sets the locale.
  static const bool utf8 = LocaleSpeaksUtf8();
  std::string out;
  for (std::size_t i = 0; i < pcText.size; ++i) {
    const uint8_t c = pcText[i];
    // A CR counts as part of a line end only with an LF right behind it. A lone CR, which would
    // send the cursor back over the text already shown, becomes "?" below.
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < pcText.size && pcText[i + 1] == '\n');
    if (plainCopy && lineEnd) {
      out += static_cast<char>(c);
    } else if (plainCopy && c == 0x01) {
      // Byte 01h is left out of a plain copy altogether, while in a name or handle it shows as "?"
      // like the other control bytes.
      continue;
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (utf8) {
      // PcCharToUtf8 fills u and returns how many bytes it wrote; there is no closing zero, so
      // append needs that count.
      char u[4];
      out.append(u, PcCharToUtf8(c, u));
    } else {
      PutInLocale(c, out);
    }
  }
  return out;
}

// Writes the name with the full path in brackets when the two differ, and the name alone when they
// are equal or no path can be had. An empty name stands for the current directory.
void DescribePlace(TextView dosName, char* out, std::size_t size) {
  char path[kDosPathMax];
  const Text255 name = dosName;
  if (DosFullPath(dosName, path, sizeof path) && std::strcmp(path, name.c_str()) != 0)
    Fmt(out, size, "%s (%s)", name.empty() ? "the current directory" : name.c_str(), path);
  else
    Fmt(out, size, "%s", name.empty() ? "the current directory" : name.c_str());
}

// Finds the text-files directory as a visit does (Config.RA in the directory
// RA names, else -t, else VELK_TEXTDIR, else the node directory) and sets
// DoorState.textFilesDir; says how in out. A Config.RA a visit would stop on
// is a problem, and so is an RA that names a directory without one.
CheckResult FindTextFiles(char* out, std::size_t size) {
  LocateHostDir();
  const Text255 config = DoorState.hostDir + "Config.RA";
  const char* ra = std::getenv("RA");
  char record[kTextMax];
  int error = 0;
  DosHandle h = DoorState.hostDir.empty() ? kNoFile : DosOpen(config, DosAccess::Read, &error);
  const bool there = h != kNoFile;
  if (there) DosClose(h);
  if (there && CheckRecord(config, kConfigRecordSize, record, sizeof record) != kCheckOk) {
    Fmt(out, size, "%s", record);
    return kCheckProblem;
  }
  const TextDirChoice choice = ChooseTextFilesDir();
  if (choice.tooLong) {
    Fmt(out, size, "%s", TextFilesDirTooLong(choice).c_str());
    return kCheckProblem;
  }
  if (!choice.dir.empty()) DoorState.textFilesDir = choice.dir;
  char where[400];
  DescribePlace(DoorState.textFilesDir, where, sizeof where);
  if (there) {
    char configWhere[400];
    DescribePlace(config, configWhere, sizeof configWhere);
    Fmt(out, size, "RA=%s: %s names the text-files directory %s", ra ? ra : "", configWhere, where);
    return kCheckOk;
  }
  if (ra && ra[0]) {
    CheckRecord(config, kConfigRecordSize, record, sizeof record);
    Fmt(out, size, "RA=%s, but %s; the text files are taken from %s: %s", ra, record, choice.reason, where);
    return kCheckProblem;
  }
  Fmt(out, size, "no Config.RA (RA is not set); the text files are taken from %s: %s", choice.reason, where);
  return kCheckOk;
}

namespace {

// --- The environment ---------------------------------------------------------

// The variables the door, velkdocs and the scripts read (door/environment.h).
bool KnownVariable(const char* name) { return FindEnvironmentVariable(name) != nullptr; }

// Changes a-z only, whatever the locale, so that names compare the same way everywhere.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether name reads as one of the door's: it begins with VELK in any case
// (VELKDOOR_LOG, velk_console), or the part before its first "_" is VELK with
// one letter missing, added, changed, or two neighbours swapped (VEL_COM1,
// VELKK_LOG, WELK_LOG, VLEK_COM1).
bool VelkLike(const char* name) {
  // The first loop stops at the first letter that differs, so n reaches 4 only when the name
  // begins with all of VELK.
  const char* v = "VELK";
  std::size_t n = 0;
  while (name[n] && Upper(name[n]) == v[n] && n < 4) ++n;
  if (n == 4) return true;
  n = 0;
  while (name[n] && name[n] != '_') ++n;
  // Without a "_" there is no prefix to compare, and a prefix under 3 or over 5 letters is more
  // than one slip away. The limit of 5 also keeps the copy inside p.
  if (name[n] != '_' || n < 3 || n > 5) return false;
  char p[5];
  for (std::size_t i = 0; i < n; ++i) p[i] = Upper(name[i]);
  if (n == 4) {
    int differ = 0;
    for (std::size_t i = 0; i < 4; ++i) differ += p[i] != v[i];
    bool swapped = false;
    // A swap counts only when exactly two places differ. VLEK differs from VELK in the second and
    // third letters, and each equals the other's neighbour, so it passes although differ is 2.
    for (std::size_t i = 0; i + 1 < 4; ++i) swapped |= differ == 2 && p[i] == v[i + 1] && p[i + 1] == v[i];
    return differ <= 1 || swapped;
  }
  // One letter missing (3) or added (5): the longer with one letter left out
  // is the shorter.
  const char* longer = n == 5 ? p : v;
  const char* shorter = n == 5 ? v : p;
  const std::size_t longLen = n == 5 ? 5 : 4;
  // Tries each letter of the longer word as the extra one. For VELKK, leaving out the fourth or
  // fifth letter gives VELK; for VEL, leaving the K out of VELK gives VEL.
  for (std::size_t skip = 0; skip < longLen; ++skip) {
    bool same = true;
    for (std::size_t i = 0, j = 0; i < longLen; ++i)
      if (i != skip && longer[i] != shorter[j++]) same = false;
    if (same) return true;
  }
  return false;
}

// The first variable a part of name points to (door/environment.h).
const EnvironmentVariable* AlikeVariable(const char* name) {
  // The table's order decides: the first variable with a matching word wins, even if a later one
  // would match too.
  for (const EnvironmentVariable& v : kEnvironment) {
    // The words in alike must be parted by exactly one space. A second space would give an empty
    // word, which strstr finds in every name.
    for (const char* part = v.alike; *part;) {
      const std::size_t n = std::strcspn(part, " ");
      char word[16];
      Fmt(word, sizeof word, "%.*s", static_cast<int>(n), part);
      if (std::strstr(name, word)) return &v;
      part += n;
      if (*part == ' ') ++part;
    }
  }
  return nullptr;
}

// "; the door reads " and the door's VELK_ variables.
void DoorVariables(char* out, std::size_t size) {
  // snprintf returns the length the text would have had, so used can pass size once the list is
  // cut. The test of used >= size then ends the writing, before size - used could wrap round.
  std::size_t used = 0;
  const char* before = "; the door reads ";
  for (const EnvironmentVariable& v : kEnvironment) {
    if (!(v.readers & ReadByDoor) || std::strncmp(v.name, "VELK_", 5) != 0 || used >= size) continue;
    used += static_cast<std::size_t>(std::snprintf(out + used, size - used, "%s%s", before, v.name));
    before = ", ";
  }
}

// What a misspelt name most likely meant.
void Suggest(const char* name, int port, char* out, std::size_t size) {
  // The guesses below run from the surest to the vaguest: wrong case only, wrong prefix only, a
  // COM or drive name, a word that resembles a variable, and at last the list of all the door
  // reads.
  char upper[64];
  std::size_t n = 0;
  for (; name[n] && n + 1 < sizeof upper; ++n) upper[n] = Upper(name[n]);
  upper[n] = 0;
  // The same name with its prefix spelt VELK_.
  char mended[64];
  const char* rest = std::strchr(upper, '_');
  // Keeps what follows the first "_" and replaces what stands before it: WELK_LOG becomes
  // VELK_LOG.
  Fmt(mended, sizeof mended, "VELK_%s", rest ? rest + 1 : "");
  if (std::strcmp(upper, name) != 0 && KnownVariable(upper))
    Fmt(out, size, "; names are upper case: %s", upper);
  else if (std::strncmp(upper, "VELK_", 5) != 0 && KnownVariable(mended))
    Fmt(out, size, "; did you mean %s?", mended);
  else if (std::strncmp(upper, "VELK_COM", 8) == 0 || std::strncmp(upper, "VELKCOM", 7) == 0)
    Fmt(out, size, "; the line of COM%d is VELK_COM%d", port, port);
  else if (std::strncmp(upper, "VELK_DRIV", 9) == 0)
    Fmt(out, size, "; a drive is VELK_DRIVE_<letter>, such as VELK_DRIVE_C");
  else if (const EnvironmentVariable* alike = AlikeVariable(upper))
    Fmt(out, size, "; did you mean %s?", alike->name);
  else
    DoorVariables(out, size);
}

// Reports each variable that looks like one of the door's but is not known, one line apiece; the
// port is only for the hint about COM names.
void CheckEnvironment(const SysopProbes& probes, int port, Report& report) {
  bool any = false;
  for (const char* const* e = probes.environment(); e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    char name[64];
    const std::size_t len = static_cast<std::size_t>(eq - *e);
    // A name of 64 characters or more is passed over, which leaves room in the buffer for the
    // closing zero.
    if (len >= sizeof name) continue;
    std::memcpy(name, *e, len);
    name[len] = 0;
    if (!VelkLike(name) || KnownVariable(name)) continue;
    char hint[120];
    Suggest(name, port, hint, sizeof hint);
    char text[kTextMax];
    // The value is cut at 200 characters so that a long one cannot push the hint off the end of
    // the line.
    Fmt(text, sizeof text, "%s=%.200s is not a variable velkdoor reads, so it changes nothing%s", name,
        eq + 1, hint);
    report.Say(kCheckProblem, "environment", text);
    any = true;
  }
  if (!any) report.Say(kCheckOk, "environment", "no misspelt VELK_ variable");
}

// --- The parts of a visit ----------------------------------------------------

const char* KindName(uint8_t kind) {
  switch (kind) {
    case DropDorinfo: return "a DORINFO drop file";
    case DropDoor32: return "a DOOR32.SYS drop file";
    case DropDoorSys: return "a DOOR.SYS drop file";
    default: return "a drop file";
  }
}

// "2 h 05 min", "3 min", "12 s".
void AgeText(long seconds, char* out, std::size_t size) {
  // Whole units, with the rest dropped: 7500 seconds are 7500 / 3600 = 2 hours and 125 % 60 = 5
  // minutes, written "2 h 05 min".
  if (seconds < 60)
    Fmt(out, size, "%ld s", seconds);
  else if (seconds < 3600)
    Fmt(out, size, "%ld min", seconds / 60);
  else
    Fmt(out, size, "%ld h %02ld min", seconds / 3600, (seconds / 60) % 60);
}

// More than one drop file in the node directory: each with its age, and which
// a visit reads. A host rewrites only its own kind, so the others may be
// another caller's from an earlier visit.
void CheckDropFilesFound(Report& report) {
  DropFileSeen seen[kMaxDropFilesSeen];
  int chosen = -1;
  const char* why = "";
  const int found = HostDropFilesFound(seen, &chosen, &why);
  // One drop file leaves nothing to confuse, and without a chosen one there is no index into seen
  // for the last part of the line.
  if (found < 2 || chosen < 0) return;
  // The part after the last "/" or "\", since a path may use either; a path with neither is kept
  // whole.
  auto base = [](const Text255& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
      if (path[i] == '/' || path[i] == '\\') start = i + 1;
    return Text255(path.substr(start));
  };
  char text[kTextMax] = "";
  for (int i = 0; i < found; ++i) {
    char age[40];
    AgeText(seen[i].ageSeconds, age, sizeof age);
    const std::size_t used = std::strlen(text);
    Fmt(text + used, sizeof text - used, "%s%s written %s ago", i ? ", " : "", base(seen[i].path).c_str(),
        age);
  }
  const std::size_t used = std::strlen(text);
  Fmt(text + used, sizeof text - used, "; a visit reads %s: %s", base(seen[chosen].path).c_str(), why);
  report.Say(kCheckNote, "drop files", text);
}

// Reads the drop file into SessionState, which the later checks use, and tells through haveCaller
// whether there is a session whose line can be checked.
void CheckDropFile(Report& report, bool* haveCaller) {
  const SessionRecord& s = SessionState;
  ReadHostDropFile();
  char text[kTextMax];
  if (s.lastError == ErrFileOpen) {
    char detail[400];
    if (!DoorState.dropPath.empty())
      Fmt(detail, sizeof detail, "%s is no drop file and no directory holding one",
          DoorState.dropPath.c_str());
    else
      DescribePlace(DoorState.nodeDir, detail, sizeof detail);
    Fmt(text, sizeof text,
        "no drop file (%s) in %s: a visit would end at once; "
        "start the door in the node directory the host writes to, or name it",
        HostDropFilesLookedFor().c_str(), detail);
    report.Say(kCheckProblem, "drop file", text);
    *haveCaller = false;
    return;
  }
  char where[400];
  DescribePlace(s.dropFilePath, where, sizeof where);
  char line[80];
  if (s.baudRate == 0)
    Fmt(line, sizeof line, "a local session");
  else
    Fmt(line, sizeof line, "COM%ld at %ld bps", static_cast<long>(s.comPort), static_cast<long>(s.baudRate));
  // DORINFOx.DEF names no handle: EXITINFO.BBS gives it.
  char handle[160] = "";
  if (s.dropFileKind == DropDoor32 || s.dropFileKind == DropDoorSys)
    Fmt(handle, sizeof handle, " (handle \"%s\")", TerminalText(s.userAlias).c_str());
  // Names come from the host's file in PC characters, so they pass through TerminalText. The
  // minutes are rounded down: 359 seconds left show as 5.
  Fmt(text, sizeof text, "%s, %s: caller \"%s\"%s on node %d, %s, %ld minutes left", where,
      KindName(s.dropFileKind), TerminalText(s.userName).c_str(), handle, s.nodeNumber, line,
      static_cast<long>(s.secondsLeft / 60));
  report.Say(kCheckOk, "drop file", text);
  *haveCaller = true;
  CheckDropFilesFound(report);
}

// Whether the host is one that writes DORINFOx.DEF: one named on the command
// line (by its name: it need not be there), or nothing named at all (the
// RemoteAccess way, where DORINFO1.DEF is read first).
bool ExpectsDorinfo() {
  const Text255& path = DoorState.dropPath;
  if (path.empty()) return true;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  const Text255 base = path.substr(start);
  if (base.size() != 12) return false;
  char upper[13];
  for (std::size_t i = 0; i < 12; ++i) upper[i] = Upper(static_cast<char>(base[i]));
  upper[12] = 0;
  return std::strncmp(upper, "DORINFO", 7) == 0 && std::strcmp(upper + 8, ".DEF") == 0;
}

void CheckCallerRecord(Report& report, bool haveCaller) {
  char text[kTextMax];
  const Text255 name = DoorState.nodeDir + "EXITINFO.BBS";
  const uint8_t kind = SessionState.dropFileKind;
  // Without a drop file a visit ends at once whatever the record says; only a
  // host that writes DORINFOx.DEF needs the record at all.
  if (!haveCaller && !ExpectsDorinfo()) {
    report.Say(kCheckNote, "caller record",
               "not looked at: no drop file says which kind the host writes (EXITINFO.BBS is needed only "
               "beside a DORINFOx.DEF)");
    return;
  }
  const bool needed = !(kind == DropDoor32 || kind == DropDoorSys);
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h != kNoFile) DosClose(h);
  if (h == kNoFile && !needed) {
    Fmt(text, sizeof text, "no EXITINFO.BBS: the handle \"%s\" comes from the drop file",
        TerminalText(SessionState.userAlias).c_str());
    report.Say(kCheckOk, "caller record", text);
    return;
  }
  if (CheckRecord(name, kExitInfoRecordSize, text, sizeof text) != kCheckOk) {
    std::strncat(text, " (a visit would end: \"System Configures Incorrectly\")",
                 sizeof text - std::strlen(text) - 1);
    report.Say(kCheckProblem, "caller record", text);
    return;
  }
  ReadExitInfo();
  char where[400];
  DescribePlace(name, where, sizeof where);
  Fmt(text, sizeof text, "%s: handle \"%s\"", where, TerminalText(SessionState.userAlias).c_str());
  report.Say(kCheckOk, "caller record", text);
}

void CheckLine(const SysopProbes& probes, Report& report) {
  const SessionRecord& s = SessionState;
  if (s.baudRate == 0) {
    report.Say(kCheckOk, "line", "none: the drop file says a local session");
    return;
  }
  // A port below 1 is taken as COM1, here and in RunCheck alike.
  const int port = s.comPort < 1 ? 1 : static_cast<int>(s.comPort);
  char found[kTextMax];
  const CheckResult result = probes.checkLine(port, found, sizeof found);
  char text[kTextMax];
  Fmt(text, sizeof text, "COM%d, %s", port, found);
  report.Say(result, "line", text);
}

// A record in the lock file: a save or a removal that a kill cut short (the
// next save finishes it), or one that is not taken for this pair.
void CheckPendingRecord(Report& report) {
  int error = 0;
  const Text255 lockName = MessageLockName();
  const DosHandle lock = DosOpen(lockName, DosAccess::Read, &error);
  if (lock == kNoFile) return;
  const Text255& dir = DoorState.textFilesDir;
  char why[kTextMax];
  const DosRecord record =
      DosJournalLook(lock, dir + kMessageFileName, dir + kPlainFileName, why, sizeof why);
  DosClose(lock);
  char text[kTextMax * 2];
  switch (record) {
    case DosRecord::None: return;
    case DosRecord::Pair:
      Fmt(text, sizeof text,
          "%s holds the record of a save cut short (killed, or failing on the disk): readers show the message it "
          "holds, and the next save writes it out",
          lockName.c_str());
      report.Say(kCheckNote, "stored message", text);
      return;
    case DosRecord::Removal:
      Fmt(text, sizeof text,
          "%s holds the record of a removal a kill cut short: readers show no message, and the next save "
          "or velkdoor --clear finishes it",
          lockName.c_str());
      report.Say(kCheckNote, "stored message", text);
      return;
    case DosRecord::Refused:
      Fmt(text, sizeof text, "%s holds a record that is not taken (%s): velkdoor --clear removes it",
          lockName.c_str(), why);
      report.Say(kCheckProblem, "stored message", text);
      return;
  }
}

void CheckTextFilesAndMessage(Report& report) {
  char text[kTextMax];
  const Text255& dir = DoorState.textFilesDir;
  char where[400];
  DescribePlace(dir, where, sizeof where);
  char problem[kTextMax];
  if (!CheckTextFilesDir(problem, sizeof problem)) {
    report.Say(kCheckProblem, "text files", problem);
    return;
  }
  // What a save needs: a caller who presses E is told at once when it is
  // missing, so the sysop hears it here first.
  if (!MessageCanBeSaved(problem, sizeof problem)) {
    Fmt(text, sizeof text, "%s: no message can be saved: %s", where, problem);
    report.Say(kCheckProblem, "text files", text);
    return;
  }
  // The lock a save takes: free, or held by whom.
  long holder = 0;
  const Text255 lockName = MessageLockName();
  const int lockError = DosLockHolder(lockName, &holder);
  if (lockError == DosLockViolation) {
    Fmt(text, sizeof text,
        "%s can be read and written, but its file system cannot lock files: saves "
        "would stop with Runtime error 33",
        where);
    report.Say(kCheckProblem, "text files", text);
    return;
  }
  if (lockError != 0 && lockError != DosFileNotFound) {
    // The lock as this user opens it: one made by root or by another node's
    // user, in a group this one is not in, stops every save of this user.
    char detail[kTextMax];
    DescribeFailure(lockName.c_str(), lockError, detail, sizeof detail);
    Fmt(text, sizeof text,
        "%s: its lock %s cannot be opened for locking (%s): saves would stop with Runtime error %d", where,
        lockName.c_str(), detail, lockError);
    report.Say(kCheckProblem, "text files", text);
    return;
  }
  if (lockError == 0 && holder != 0) {
    if (holder > 0)
      Fmt(text, sizeof text,
          "%s: its lock %s is held by process %ld (a save under way, or a node that "
          "hangs): saves wait until it lets go",
          where, lockName.c_str(), holder);
    else
      Fmt(text, sizeof text,
          "%s: its lock %s is held by a process this user cannot see, or from another machine: saves "
          "wait until it lets go",
          where, lockName.c_str());
    report.Say(kCheckProblem, "text files", text);
    return;
  }
  Fmt(text, sizeof text, "%s can be read, written and locked%s", where,
      lockError == DosFileNotFound ? " (the first save makes its lock file)" : "");
  report.Say(kCheckOk, "text files", text);
  CheckPendingRecord(report);

  int64_t ansSize = 0, ascSize = 0;
  long ansAge = 0, ascAge = 0;
  int error = 0;
  const bool ans = DosFileInfo(dir + kMessageFileName, &ansSize, &ansAge, &error);
  const bool asc = DosFileInfo(dir + kPlainFileName, &ascSize, &ascAge, &error);
  if (!ans) {
    Fmt(text, sizeof text, "%s alone, no %s: callers who press R see none", kPlainFileName, kMessageFileName);
    report.Say(kCheckOk, "stored message", asc ? text : "none yet");
    return;
  }
  if (ansSize > kLargestMessage) {
    Fmt(text, sizeof text,
        "%s is %lld bytes, more than any save writes (%ld): the reader will not show it; "
        "velkdoor --clear takes it down",
        kMessageFileName, static_cast<long long>(ansSize), kLargestMessage);
    report.Say(kCheckProblem, "stored message", text);
    return;
  }
  Fmt(text, sizeof text, "%s %lld bytes, saved %ld h %02ld min ago; %s%s", kMessageFileName,
      static_cast<long long>(ansSize), ansAge / 3600, (ansAge / 60) % 60, asc ? "" : "no ",
      asc ? "" : kPlainFileName);
  if (asc) {
    const std::size_t used = std::strlen(text);
    Fmt(text + used, sizeof text - used, "%s %lld bytes", kPlainFileName, static_cast<long long>(ascSize));
  }
  report.Say(kCheckOk, "stored message", text);
}

}  // namespace

int RunCheck(const CommandLine& commandLine, const SysopProbes& probes) {
  DoorInit();
  UseCommandLine(commandLine);
  Report report;
  bool haveCaller = false;
  const char* part = "";
  if (const Text255 tooLong = HandOverPathTooLong(&part); !tooLong.empty()) {
    // A visit stops there, before it reads anything.
    report.Say(kCheckProblem, part, tooLong.c_str());
    return report.Summary();
  }
  CheckDropFile(report, &haveCaller);
  CheckCallerRecord(report, haveCaller);
  char text[kTextMax];
  const CheckResult host = FindTextFiles(text, sizeof text);
  report.Say(host, "host", text);
  if (haveCaller) CheckLine(probes, report);
  CheckEnvironment(probes, SessionState.comPort < 1 ? 1 : static_cast<int>(SessionState.comPort), report);
  const bool remote = haveCaller && SessionState.baudRate != 0;
  const int linePort = !haveCaller                ? -1
                       : !remote                  ? 0
                       : SessionState.comPort < 1 ? 1
                                                  : static_cast<int>(SessionState.comPort);
  report.Say(probes.checkConsole(linePort, text, sizeof text), "console", text);
  if (probes.checkNotes) {
    char trace[kDosPathMax] = "";
    Text255 places[2];
    const int count = StopTracePlaces(places);
    for (int i = 0; i < count && !trace[0]; ++i) {
      char detail[8];
      if (DosCheckAccess(places[i], true, detail, sizeof detail) == 0 &&
          !DosFullPath(places[i] + kStopTraceName, trace, sizeof trace))
        trace[0] = 0;
    }
    report.Say(probes.checkNotes(trace, text, sizeof text), "notes", text);
  }
  const bool room = DescriptorsSufficeForVisit(text, sizeof text);
  report.Say(room ? kCheckOk : kCheckProblem, "descriptors", text);
  CheckTextFilesAndMessage(report);
  return report.Summary();
}
