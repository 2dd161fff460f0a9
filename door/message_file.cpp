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
#include <cstdio>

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

// The lock for the files in the directory of anyFileThere: "VELK.LCK" there,
// made when it is missing where the directory allows. It is the one lock of
// that directory: every reader and saver meets on it, and it holds the
// journal of a rewrite in place. A directory without it that this user may
// not write has no lock to take (2): no save can be made there safely.
DosHandle LockDirectoryOf(TextView anyFileThere, DosLockKind kind, int* error) {
  const Text255 lockName = LockNameFor(anyFileThere);
  const Text255 ansName =
      Text255(TextView(lockName.c_str(), lockName.size() - (sizeof kLockFileName - 1))) + kMessageFileName;
  return DosLockFile(lockName, kind, error, ansName);
}

// The journal of the lock held, or kNoFile.
DosHandle MessageJournal() { return DoorState.saveLock; }

// A save whose new pair is whole in the record but not yet both rewritten has
// happened: every reader shows it and the next save writes it out. The caller
// is told it is saved; only the sysop hears of the failure.
void NoteSavedInRecord(int error, const Text255& ansName) {
  char detail[400];
  DescribeFailure(ansName.c_str(), error, detail, sizeof detail);
  char note[1200];
  std::snprintf(note, sizeof note,
                "the message is saved in the record of %s, but rewriting %s failed with DOS error %d (%s): "
                "readers show the saved message, and the next save writes it out",
                MessageLockName().c_str(), ansName.c_str(), error, detail);
  SysopNote(note, NoteKind::Error);
}

// A record in the lock file that is not this pair's is left alone, and the
// sysop hears why.
void NoteRefusedRecord(const char* why) {
  char note[1000];
  std::snprintf(note, sizeof note,
                "%s holds the record of a save that is not taken for this pair (%s): the stored files are "
                "shown as they stand; the next save or velkdoor --clear replaces it",
                MessageLockName().c_str(), why);
  SysopNote(note);
}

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

// A rewrite in place (or a removal) that a kill cut short is finished from its
// journal, under the exclusive lock, before anything else is done with the
// pair. The record stays as it is until the pair is whole: the files keep
// their places, as the record is tied to them.
void CompleteJournal(const Text255& ansName, const Text255& ascName) {
  char why[400];
  switch (DosJournalLook(MessageJournal(), ansName, ascName, why, sizeof why)) {
    case DosRecord::None: return;  // no rewrite was cut short
    case DosRecord::Refused: NoteRefusedRecord(why); return;
    case DosRecord::Removal: {
      // A node that may not remove files (its saves rewrite the pair in
      // place) leaves the removal to the sysop; its own save, recorded over
      // it, supersedes it.
      const int error = DosRemovePair(MessageJournal(), ansName, ascName, true, nullptr);
      if (error != 0 && error != DosAccessDenied)
        SaveFailed(error, "completing the removal of", ansName.c_str());
      return;
    }
    case DosRecord::Pair: break;
  }
  int error = 0;
  DosHandle parts[2] = {DosJournalPart(MessageJournal(), 0, &error), kNoFile};
  if (parts[0] != kNoFile) parts[1] = DosJournalPart(MessageJournal(), 1, &error);
  SaveFile* files[2] = {&DoorState.messageFile, &DoorState.plainFile};
  const Text255* names[2] = {&ansName, &ascName};
  for (int i = 0; i < 2; ++i) {
    if (parts[i] == kNoFile || !DosBeginReplace(*names[i], &files[i]->file, &error, true) ||
        !CopyInto(parts[i], files[i]->file.handle, &error)) {
      for (DosHandle h : parts)
        if (h != kNoFile) DosClose(h);
      SaveFailed(error, "completing", names[i]->c_str());
    }
  }
  for (DosHandle h : parts) DosClose(h);
  if (DosCommitPair(&DoorState.messageFile.file, &DoorState.plainFile.file, &error, MessageJournal(), true) !=
      DosPairResult::Done)
    SaveFailed(error, "completing", ansName.c_str());
}

}  // namespace

DosHandle OpenStoredFile(TextView name, int part, int* error, int64_t* size) {
  // Without the lock (a file system that cannot lock) the record is still
  // looked at: a rewrite cut short there is as torn as anywhere.
  DosHandle journal = DoorState.saveLock;
  DosHandle opened = kNoFile;
  if (journal == kNoFile) {
    int ignored = 0;
    opened = journal = DosOpen(LockNameFor(name), DosAccess::Read, &ignored);
  }
  const Text255 dir = DoorState.textFilesDir;
  char why[400];
  const DosRecord record = journal == kNoFile ? DosRecord::None
                                              : DosJournalLook(journal, dir + kMessageFileName,
                                                               dir + kPlainFileName, why, sizeof why);
  DosHandle h = kNoFile;
  if (record == DosRecord::Pair) {
    // A copy that cannot be made is a failure to read, never the torn pair.
    h = DosJournalPart(journal, part, error);
  } else if (record == DosRecord::Removal) {
    *error = DosFileNotFound;  // being removed: there is none
  } else {
    if (record == DosRecord::Refused) NoteRefusedRecord(why);
    h = DosOpen(name, DosAccess::Read, error, size);
  }
  if (opened != kNoFile) DosClose(opened);
  return h;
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

  if (!DosBeginReplace(ansName, &DoorState.messageFile.file, &error))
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
  if (!DosBeginReplace(ascName, &DoorState.plainFile.file, &error))
    SaveFailed(error, "creating", ascName.c_str());
  if (DosSeek(DoorState.messageFile.file.handle, 0, &error) < 0)
    SaveFailed(error, "reading", ansName.c_str());
  asc.Start(ascName);
  ConvertToPlain(DoorState.messageFile.file.handle, ansName.c_str(), asc);
  switch (DosCommitPair(&DoorState.messageFile.file, &DoorState.plainFile.file, &error, MessageJournal())) {
    case DosPairResult::Failed: SaveFailed(error, "closing", ansName.c_str());
    case DosPairResult::InRecord: NoteSavedInRecord(error, ansName); break;
    case DosPairResult::Done: break;
  }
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

Text255 MessageLockName() { return LockNameFor(DoorState.textFilesDir + kMessageFileName); }

bool MessageCanBeSaved(char* why, std::size_t size) {
  const Text255& dir = DoorState.textFilesDir;
  const Text255 lock = MessageLockName();
  char detail[400];
  if (DosCheckAccess(dir, false, detail, sizeof detail) != 0) {
    std::snprintf(why, size, "the text-files directory cannot be used (%s)", detail);
    return false;
  }
  const bool dirWritable = DosCheckAccess(dir, true, detail, sizeof detail) == 0;
  // No lock file yet is the usual answer: it is described only when it is a
  // problem, since describing resolves the path again (a search of the
  // directory, some 8 KiB deeper on the stack) for words nobody would read.
  const int lockError = DosCheckAccess(lock, true, nullptr, 0);
  if (lockError == DosFileNotFound && !dirWritable) {
    char path[400];
    if (!DosFullPath(lock, path, sizeof path)) std::snprintf(path, sizeof path, "%s", lock.c_str());
    std::snprintf(
        why, size,
        "there is no lock file %s and this user may not make one there: make it once, in the doors' "
        "group (install -m 0660 -g GROUP /dev/null %s)",
        lock.c_str(), path);
    return false;
  }
  if (lockError != 0 && lockError != DosFileNotFound) {
    DosDescribeFailure(lock, lockError, detail, sizeof detail);
    std::snprintf(why, size, "its lock %s cannot be opened for writing (%s)", lock.c_str(), detail);
    return false;
  }
  if (dirWritable) return true;
  // Rewritten in place: both files must be there and this user's to write.
  for (const char* name : {kMessageFileName, kPlainFileName})
    if (DosCheckAccess(dir + name, true, detail, sizeof detail) != 0) {
      std::snprintf(why, size,
                    "this user may not write the directory, and %s cannot be rewritten in place (%s)",
                    (dir + name).c_str(), detail);
      return false;
    }
  return true;
}

int ClearMessagePair(bool* removedAny) {
  if (removedAny) *removedAny = false;
  int error = 0;
  if (!LockMessageFiles(DosLockKind::Exclusive, &error)) return error;
  // Whatever a record held (a message, or a removal cut short) goes with the
  // pair; the removal is recorded first, so that no reader sees one file
  // without the other, or a message the sysop was told is gone.
  const Text255 ansName = DoorState.textFilesDir + kMessageFileName;
  const Text255 ascName = DoorState.textFilesDir + kPlainFileName;
  const DosRecord record = DosJournalLook(MessageJournal(), ansName, ascName);
  bool removed = false;
  const int result = DosRemovePair(MessageJournal(), ansName, ascName, false, &removed);
  if (removedAny) *removedAny = removed || record != DosRecord::None;
  ReleaseMessageLock();
  return result;
}
