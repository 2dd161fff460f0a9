// The stored message: "VELK.ANS", the message framed and coloured with ANSI
// codes, and "VELK.ASC", its plain copy.
//
// A save never tears or interleaves with another node's save, and the pair is
// one unit: both files are written under temporary names beside the old ones
// and renamed over them together (or, in a directory the door may not write,
// rewritten in place), the whole save under an exclusive lock on VELK.LCK in
// the same directory; when either cannot be made, neither is replaced. The
// plain copy is made from the bytes of "VELK.ANS" just written, so the pair
// always matches. The bytes of both files are exactly those of the frame below.
#include <cstdint>

#include "console/console.h"
#include "runtime/process.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/visit_log.h"
#include "door/plain_filter.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

namespace {

// --- The frame -----------------------------------------------------------------

constexpr const char* kDarkGrey = "\x1B[0;1;30m";
constexpr const char* kPlain = "\x1B[0m";
constexpr const char* kCyan = "\x1B[0;36m";
constexpr const char* kBrightCyan = "\x1B[0;1;36m";
constexpr const char* kBold = "\x1B[0;1m";
constexpr const char* kBrightGreen = "\x1B[0;1;32m";
constexpr const char* kYellow = "\x1B[0;1;33m";
constexpr const char* kRed = "\x1B[0;31m";
constexpr const char* kMagenta = "\x1B[1;35m";

constexpr char kLine = '\xC4';
constexpr char kBigDot = '\xF9';
constexpr char kSmallDot = '\xFA';
constexpr char kBlock = '\xFE';

// One coloured run of a rule: the colour, text before, a glyph repeated, text after.
struct RuleRun {
  const char* colour;
  const char* before;
  char glyph;
  uint8_t count;
  const char* after;
};

constexpr RuleRun kTopRule[] = {
    {kDarkGrey, "", kBigDot, 1, ""}, {kPlain, "", kBigDot, 1, ""},     {kCyan, "--", kLine, 3, ""},
    {kBrightCyan, "", kLine, 5, ""}, {kCyan, "", kLine, 9, ""},        {kBrightCyan, "", kLine, 4, ""},
    {kCyan, "", kLine, 4, ""},       {kBrightCyan, "", kLine, 7, ""},  {kCyan, "", kLine, 8, ""},
    {kBrightCyan, "", kLine, 6, ""}, {kCyan, "", kLine, 3, ""},        {kBrightCyan, "", kLine, 1, ""},
    {kCyan, "", kLine, 14, ""},      {kBrightCyan, "", kLine, 9, "-"}, {kCyan, "-", 0, 0, ""},
};

constexpr RuleRun kSecondRule[] = {
    {kCyan, "-", 0, 0, ""},          {kBrightCyan, "", kLine, 5, ""}, {kCyan, "", kLine, 9, ""},
    {kBrightCyan, "", kLine, 3, ""}, {kCyan, "", kLine, 5, ""},       {kBrightCyan, "", kLine, 5, ""},
    {kCyan, "", kLine, 12, ""},      {kBrightCyan, "", kLine, 5, ""}, {kCyan, "", kLine, 4, ""},
    {kBrightCyan, "", kLine, 3, ""}, {kCyan, "", kLine, 6, ""},       {kBrightCyan, "", kLine, 2, ""},
    {kCyan, "", kLine, 5, ""},       {kBrightCyan, "", kLine, 7, ""}, {kCyan, "", kLine, 2, "---"},
    {kPlain, "", kBigDot, 1, ""},    {kDarkGrey, "", kBigDot, 1, ""},
};

constexpr RuleRun kBottomRule[] = {
    {kCyan, "-", 0, 0, ""},          {kBrightCyan, "", kLine, 5, ""},   {kCyan, "", kLine, 4, ""},
    {kBrightCyan, "", kLine, 3, ""}, {kCyan, "", kLine, 5, ""},         {kBrightCyan, "", kLine, 7, ""},
    {kCyan, "", kLine, 8, ""},       {kBrightCyan, "", kLine, 9, ""},   {kCyan, "", kLine, 1, ""},
    {kBrightCyan, "", kLine, 2, ""}, {kCyan, "", kLine, 7, ""},         {kBrightCyan, "", kLine, 8, ""},
    {kCyan, "", kLine, 5, ""},       {kBrightCyan, "", kLine, 4, ""},   {kCyan, "", kLine, 5, "---"},
    {kPlain, "", kSmallDot, 1, ""},  {kDarkGrey, "", kSmallDot, 1, ""},
};

// The credit line, as pieces: words get their first letter bold and the rest
// plain; the other pieces are written as they stand.
enum class Piece : uint8_t { Words, Separator, MakerOpen, MakerClose, End };
struct CreditPiece {
  Piece kind;
  const char* text;
};
constexpr CreditPiece kCreditLine[] = {
    {Piece::Words, "Pellrow-VELK Message Door  "},
    {Piece::Separator, ""},
    {Piece::Words, "By "},
    {Piece::MakerOpen, ""},
    {Piece::Words, "Tamsin Pellrow "},
    {Piece::MakerClose, "  "},
    {Piece::Separator, ""},
    {Piece::Words, "Leave Them A Note"},
    {Piece::End, ""},
};

// The request to press Enter, with the byte 01h the host acts on after it.
constexpr const char kClosingLine[] =
    "\x1B[24C\x1B[0m\xFA\xC4\x1B[0;1;33m\xFE \x1B[0;1mP\x1B[0mress \x1B[0;1mE\x1B[0mnter "
    "\x1B[0;1mT\x1B[0mo \x1B[0;1mC\x1B[0montinue \x1B[0;1;33m\xFE\x1B[0m\xC4\xFA\x1B[0m\x01";
static_assert(sizeof kClosingLine - 1 == 107, "the closing line is 107 bytes");

// --- The files of a save -----------------------------------------------------

// Whether a caller's save is under way (its failure is said on the caller's
// screen before the program stops).
bool callersSave = false;

// Gives up a save: the temporary files go, the old message stays whole, the
// caller reads that the message was not saved where "Saving Message" would
// stand, and the program stops with the DOS error number.
[[noreturn]] void SaveFailed(int error, const char* what, const char* name) {
  DosAbandonReplace(&DoorState.messageFile.file);
  DosAbandonReplace(&DoorState.plainFile.file);
  ReleaseMessageLock();
  if (callersSave) {
    callersSave = false;
    DoorGotoXY(1, 20);
    DoorClrEol();
    DoorGotoXY(30, 20);
    WriteMenuText("Message Not Saved, Tell The Sysop");
    ConDelay(1000);
  }
  RuntimeError(error, what, name);
}

// Output to one of the two files of the save.
struct Output {
  SaveFile& f;

  void Start(TextView name) {
    f.name = name;
    f.used = 0;
  }
  void Flush() {
    int error = 0;
    if (f.used && DosWrite(f.file.handle, f.buf, f.used, &error) < 0)
      SaveFailed(error, "writing", f.name.c_str());
    f.used = 0;
  }
  void Put(char c) {
    if (f.used == sizeof f.buf) Flush();
    f.buf[f.used++] = c;
  }
  void Put(TextView t) {
    for (std::size_t i = 0; i < t.size; ++i) Put(t.data[i]);
  }
  void LineEnd() { Put(TextView("\r\n", 2)); }
};

Output ans{DoorState.messageFile};
Output asc{DoorState.plainFile};

void PutRule(const RuleRun* runs, std::size_t n) {
  for (std::size_t r = 0; r < n; ++r) {
    ans.Put(runs[r].colour);
    ans.Put(runs[r].before);
    for (uint8_t i = 0; i < runs[r].count; ++i) ans.Put(runs[r].glyph);
    ans.Put(runs[r].after);
  }
  ans.LineEnd();
}

void PutWords(const char* text) {
  bool atWordStart = true;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') {
      atWordStart = true;
      ans.Put(' ');
      continue;
    }
    if (atWordStart) {
      ans.Put(kBold);
      ans.Put(*p);
      ans.Put(kPlain);
      atWordStart = false;
    } else {
      ans.Put(*p);
    }
  }
}

void PutCreditLine() {
  for (const CreditPiece& piece : kCreditLine) {
    switch (piece.kind) {
      case Piece::Words: PutWords(piece.text); break;
      case Piece::Separator:
        ans.Put(kBrightGreen);
        ans.Put("*  ");
        break;
      case Piece::MakerOpen:
        ans.Put(kPlain);
        ans.Put(kLine);
        ans.Put(kDarkGrey);
        ans.Put(kBlock);
        ans.Put(' ');
        break;
      case Piece::MakerClose:
        ans.Put(kDarkGrey);
        ans.Put(kBlock);
        ans.Put(kPlain);
        ans.Put(kLine);
        ans.Put(piece.text);
        break;
      case Piece::End:
        ans.Put(kYellow);
        ans.Put('!');
        break;
    }
  }
  ans.LineEnd();
}

void PutSignature(SignatureKind kind) {
  ans.Put(kYellow);
  switch (kind) {
    case SignRealName: ans.Put(SessionState.userName); break;
    case SignHandle: ans.Put(SessionState.userAlias); break;
    case SignAnonymous: ans.Put(kAnonymousName); break;
  }
  ans.Put(' ');
  ans.Put(kBold);
  ans.Put("Blerts..");
  ans.LineEnd();
}

// --- The plain copy ----------------------------------------------------------

// Reads the source from where it stands to its end through the filter into out.
void ConvertToPlain(DosHandle source, const char* sourceName, Output& out) {
  PlainFilter filter;
  char buf[4096];
  for (;;) {
    int error = 0;
    long n = DosRead(source, buf, sizeof buf, &error);
    if (n < 0) SaveFailed(error, "reading", sourceName);
    if (n == 0) break;
    for (long i = 0; i < n && !filter.ended; ++i) filter.Feed(static_cast<uint8_t>(buf[i]), out);
    if (filter.ended) break;
  }
  out.Flush();
}

// The lock file of the directory a DOS file name stands in.
Text255 LockNameFor(TextView file) {
  std::size_t dirLen = 0;
  for (std::size_t i = 0; i < file.size; ++i)
    if (file.data[i] == '\\' || file.data[i] == '/' || (i == 1 && file.data[i] == ':')) dirLen = i + 1;
  return Text255(TextView(file.data, dirLen)) + kLockFileName;
}

// Whether the lock held is VELK.LCK, which also holds the journal of a
// rewrite in place (the colour file, when it is the lock, holds none).
bool lockIsLockFile = false;

// The lock for the files in the directory of anyFileThere: "VELK.LCK" there,
// or, in a directory the door may not write where nobody made that file, the
// colour file itself (rewritten in place there, never replaced).
DosHandle LockDirectoryOf(TextView anyFileThere, DosLockKind kind, int* error) {
  Text255 lockName = LockNameFor(anyFileThere);
  Text255 ansName =
      Text255(TextView(lockName.c_str(), lockName.size() - (sizeof kLockFileName - 1))) + kMessageFileName;
  DosHandle lock = DosLockFile(lockName, kind, error, ansName);
  lockIsLockFile = lock != kNoFile;
  if (lock != kNoFile || *error != DosFileNotFound) return lock;
  int openError = 0;
  lock = DosOpen(ansName, kind == DosLockKind::Shared ? DosAccess::Read : DosAccess::ReadWrite, &openError);
  if (lock == kNoFile) {
    *error = DosAccessDenied;  // neither a lock file nor a colour file the door may lock
    return kNoFile;
  }
  if (!DosLockHandle(lock, kind, error)) {
    DosClose(lock);
    return kNoFile;
  }
  return lock;
}

// The journal of the lock held, or kNoFile.
DosHandle MessageJournal() { return lockIsLockFile ? DoorState.saveLock : kNoFile; }

// Copies the rest of from into a replacement under way; false and *error.
bool CopyInto(DosHandle from, DosHandle to, int* error) {
  char buf[4096];
  for (;;) {
    long n = DosRead(from, buf, sizeof buf, error);
    if (n < 0) return false;
    if (n == 0) return true;
    if (DosWrite(to, buf, static_cast<std::size_t>(n), error) < 0) return false;
  }
}

// A rewrite in place that a kill cut short is finished from its journal, under
// the exclusive lock, before anything else is done with the pair.
void CompleteJournal(const Text255& ansName, const Text255& ascName) {
  int error = 0;
  DosHandle parts[2] = {DosJournalPart(MessageJournal(), 0, &error), kNoFile};
  if (parts[0] == kNoFile) {
    if (error != DosFileNotFound) SaveFailed(error, "reading", MessageLockName().c_str());
    return;  // no rewrite was cut short
  }
  parts[1] = DosJournalPart(MessageJournal(), 1, &error);
  SaveFile* files[2] = {&DoorState.messageFile, &DoorState.plainFile};
  const Text255* names[2] = {&ansName, &ascName};
  for (int i = 0; i < 2; ++i) {
    if (parts[i] == kNoFile || !DosBeginReplace(*names[i], &files[i]->file, &error) ||
        !CopyInto(parts[i], files[i]->file.handle, &error)) {
      for (DosHandle h : parts)
        if (h != kNoFile) DosClose(h);
      SaveFailed(error, "completing", names[i]->c_str());
    }
  }
  for (DosHandle h : parts) DosClose(h);
  if (!DosCommitPair(&DoorState.messageFile.file, &DoorState.plainFile.file, &error, MessageJournal()))
    SaveFailed(error, "completing", ansName.c_str());
}

}  // namespace

DosHandle OpenStoredFile(TextView name, int part, int* error) {
  if (DoorState.saveLock != kNoFile) {
    DosHandle recorded = DosJournalPart(MessageJournal(), part, error);
    if (recorded != kNoFile) return recorded;
  }
  return DosOpen(name, DosAccess::Read, error);
}

void WriteMessageLine(TextView text) {
  if (DoorState.messageFile.file.handle == kNoFile)
    RuntimeError(DosFileNotOpen, "writing", kMessageFileName);  // no save under way
  for (std::size_t i = 0; i < text.size; ++i) {
    uint8_t c = text[i];
    if (c == 0x00) continue;
    if (c >= 'a' && c <= 'z') {  // shows in the bold default the last class left
      ans.Put(static_cast<char>(c));
      continue;
    }
    ans.Put(c <= 0x40 ? kRed : c <= 0x5A ? kCyan : kMagenta);
    ans.Put(static_cast<char>(c));
    ans.Put(kBold);
  }
  ans.LineEnd();
}

namespace {

// The lock alone, with nothing done to the pair.
bool LockMessageFiles(DosLockKind kind, int* error) {
  ReleaseMessageLock();
  DoorState.saveLock = LockDirectoryOf(DoorState.textFilesDir + kMessageFileName, kind, error);
  return DoorState.saveLock != kNoFile;
}

}  // namespace

bool TakeMessageLock(DosLockKind kind, int* error) {
  if (!LockMessageFiles(kind, error)) return false;
  if (kind == DosLockKind::Exclusive)
    CompleteJournal(DoorState.textFilesDir + kMessageFileName, DoorState.textFilesDir + kPlainFileName);
  return true;
}

void ReleaseMessageLock() {
  DosUnlockFile(DoorState.saveLock);
  DoorState.saveLock = kNoFile;
  lockIsLockFile = false;
}

bool SaveMessage(SignatureKind kind) {
  Text255 ansName = DoorState.textFilesDir + kMessageFileName;
  Text255 ascName = DoorState.textFilesDir + kPlainFileName;
  int error = 0;
  callersSave = true;
  if (!TakeMessageLock(DosLockKind::Exclusive, &error)) {
    if (error == DosLockViolation) {  // another holds the lock for too long: the caller is told
      callersSave = false;
      NoteLockHeld(MessageLockName());
      return false;
    }
    SaveFailed(error, "locking", MessageLockName().c_str());
  }

  // Locked on itself (no lock file here), the colour file keeps its place, and
  // the plain copy with it: both stay as the other nodes, which may not write
  // the directory, can rewrite them.
  if (!DosBeginReplace(ansName, &DoorState.messageFile.file, &error, !lockIsLockFile))
    SaveFailed(error, "creating", ansName.c_str());
  ans.Start(ansName);
  ans.Put("\x1B[2J");
  PutRule(kTopRule, sizeof kTopRule / sizeof kTopRule[0]);
  PutCreditLine();
  PutRule(kSecondRule, sizeof kSecondRule / sizeof kSecondRule[0]);
  ans.LineEnd();
  PutSignature(kind);
  ans.LineEnd();
  for (int i = 11; i >= 1; --i)
    if (!DoorState.messageLines[i].empty()) WriteMessageLine("    " + DoorState.messageLines[i]);
  ans.LineEnd();
  PutRule(kBottomRule, sizeof kBottomRule / sizeof kBottomRule[0]);
  ans.LineEnd();
  ans.Put(TextView(kClosingLine, sizeof kClosingLine - 1));
  ans.LineEnd();
  ans.Flush();

  // The plain copy, from the bytes just written. The two are one unit: when
  // either cannot be made, neither is replaced.
  if (!DosBeginReplace(ascName, &DoorState.plainFile.file, &error, !lockIsLockFile))
    SaveFailed(error, "creating", ascName.c_str());
  if (DosSeek(DoorState.messageFile.file.handle, 0, &error) < 0)
    SaveFailed(error, "reading", ansName.c_str());
  asc.Start(ascName);
  ConvertToPlain(DoorState.messageFile.file.handle, ansName.c_str(), asc);
  if (!DosCommitPair(&DoorState.messageFile.file, &DoorState.plainFile.file, &error, MessageJournal()))
    SaveFailed(error, "closing", ansName.c_str());
  callersSave = false;
  ReleaseMessageLock();
  VisitLogSaved(kind);
  return true;
}

void AnsiToAscii(TextView source, TextView target) {
  Text255 sourceName = source;
  Text255 targetName = target;
  // A target that cannot be made (its directory cannot even be locked) ends
  // the conversion without a word.
  int error = 0;
  DoorState.saveLock = LockDirectoryOf(target, DosLockKind::Exclusive, &error);
  if (DoorState.saveLock == kNoFile) return;
  if (!DosBeginReplace(target, &DoorState.plainFile.file, &error)) {
    ReleaseMessageLock();
    return;
  }
  Output& out = asc;
  out.Start(targetName);
  DosHandle in = DosOpen(source, DosAccess::Read, &error);
  if (in != kNoFile) {
    ConvertToPlain(in, sourceName.c_str(), out);
    int closeError = DosClose(in);
    if (closeError != 0) SaveFailed(closeError, "closing", sourceName.c_str());
  }
  if (!DosCommitReplace(&DoorState.plainFile.file, &error)) SaveFailed(error, "closing", targetName.c_str());
  ReleaseMessageLock();
}

Text255 MessageLockName() {
  // As LockDirectoryOf chooses: VELK.LCK when it is there or can be made.
  const Text255 lockName = LockNameFor(DoorState.textFilesDir + kMessageFileName);
  char detail[8];
  if (DosCheckAccess(lockName, false, detail, sizeof detail) == 0 ||
      DosCheckAccess(DoorState.textFilesDir, true, detail, sizeof detail) == 0)
    return lockName;
  return DoorState.textFilesDir + kMessageFileName;
}

int ClearMessagePair(bool* removedAny) {
  if (removedAny) *removedAny = false;
  int error = 0;
  // A rewrite that a kill cut short is not finished first: the pair goes.
  if (!LockMessageFiles(DosLockKind::Exclusive, &error)) return error;
  // Both go under the lock: no node reads one of them without the other.
  int result = 0;
  for (const char* name : {kMessageFileName, kPlainFileName}) {
    const int removed = DosRemove(DoorState.textFilesDir + name);
    if (removed == 0 && removedAny) *removedAny = true;
    if (removed != 0 && removed != DosFileNotFound && result == 0) result = removed;
  }
  // A rewrite that a kill cut short is moot once the pair is gone.
  if (result == 0) result = DosClearJournal(MessageJournal());
  ReleaseMessageLock();
  return result;
}
