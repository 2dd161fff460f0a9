// The lock file's record on arbitrary bytes, and on records made whole for
// this pair from the input and then damaged at one byte: a record is taken
// exactly when an independent reading of the form finds it whole and tied to
// this pair, and its parts are exactly its contents.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/door.h"
#include "fuzz_support.h"
#include "plain_support.h"

namespace {

uint64_t Fnv(const std::string& s) {
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

void Le(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint64_t Le(const std::string& s, std::size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

constexpr std::size_t kHead = 8 + 8 + 16 + 80;

// A whole record for the pair in dir: kind, each file rewritten in place or
// not, the two contents.
std::string RecordFor(const std::string& dir, uint64_t kind, bool inPlace0, bool inPlace1,
                      const std::string& a, const std::string& b) {
  std::string r = "VELKJRN2";
  Le(r, kind);
  Le(r, a.size());
  Le(r, b.size());
  struct stat d {};
  stat(dir.c_str(), &d);
  const char* names[2] = {"VELK.ANS", "VELK.ASC"};
  const bool inPlace[2] = {inPlace0, inPlace1};
  for (int i = 0; i < 2; ++i) {
    struct stat f {};
    stat((dir + names[i]).c_str(), &f);
    Le(r, inPlace[i] ? 1 : 0);
    Le(r, inPlace[i] ? f.st_dev : 0);
    Le(r, inPlace[i] ? f.st_ino : 0);
    Le(r, d.st_dev);
    Le(r, d.st_ino);
  }
  r += a + b;
  Le(r, Fnv(r));
  return r;
}

// The independent reading: whether r is a whole record (kind 1 or 2, sizes
// that fit, the sum right); its two contents and kind when it is.
bool Whole(const std::string& r, uint64_t* kind, std::string* a, std::string* b) {
  if (r.size() < kHead + 8 || r.compare(0, 8, "VELKJRN2") != 0) return false;
  *kind = Le(r, 8);
  const uint64_t na = Le(r, 16), nb = Le(r, 24);
  if ((*kind != 1 && *kind != 2) || na > (1u << 20) || nb > (1u << 20)) return false;
  if (r.size() != kHead + na + nb + 8 || Fnv(r.substr(0, r.size() - 8)) != Le(r, r.size() - 8)) return false;
  *a = r.substr(kHead, na);
  *b = r.substr(kHead + na, nb);
  return true;
}

// Whether r is a whole record of the door's first form ("VELKJRN1", the two
// sizes, the contents, the sum): an older version's, refused and named.
bool WholeOlder(const std::string& r) {
  if (r.size() < 24 + 8 || r.compare(0, 8, "VELKJRN1") != 0) return false;
  const uint64_t na = Le(r, 8), nb = Le(r, 16);
  return na <= (1u << 20) && nb <= (1u << 20) && r.size() == 24 + na + nb + 8 &&
         Fnv(r.substr(0, r.size() - 8)) == Le(r, r.size() - 8);
}

std::string Part(DosHandle lock, int part) {
  int error = 0;
  DosHandle h = DosJournalPart(lock, part, &error);
  if (h == kNoFile) return "<none>";
  std::string out;
  char buf[4096];
  for (long n; (n = DosRead(h, buf, sizeof buf, &error)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  DosClose(h);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzDir("journalfuzz");
  static bool made = PutBytes(dir + "VELK.ANS", "colour") && PutBytes(dir + "VELK.ASC", "plain");
  if (!made || size == 0) return 0;
  const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string lockBytes = in;
  const uint8_t mode = data[0];
  if (mode & 1) {
    // A record made whole for this pair from the input, then perhaps one byte
    // of it changed (the input's first byte says where, its second to what).
    const std::size_t cut = in.empty() ? 0 : static_cast<unsigned char>(in[0]) % (in.size() + 1);
    lockBytes = RecordFor(dir, (mode & 2) ? 2 : 1, mode & 4, mode & 8, in.substr(0, cut), in.substr(cut));
    if ((mode & 16) && in.size() >= 2) {
      const std::size_t at =
          (static_cast<unsigned char>(in[0]) * 131u + static_cast<unsigned char>(in[1])) % lockBytes.size();
      lockBytes[at] = static_cast<char>(lockBytes[at] ^ (in[1] | 1));
    }
  }
  if (!PutBytes(dir + "VELK.LCK", lockBytes)) return 0;
  chmod((dir + "VELK.LCK").c_str(), 0600);
  int error = 0;
  DosHandle lock = DosOpen(TextView((dir + "VELK.LCK").c_str()), DosAccess::Read, &error);
  if (lock == kNoFile) __builtin_trap();
  const Text255 ans = TextView((dir + "VELK.ANS").c_str()), asc = TextView((dir + "VELK.ASC").c_str());
  const DosRecord got = DosJournalLook(lock, ans, asc);
  uint64_t kind = 0;
  std::string a, b;
  const bool whole = Whole(lockBytes, &kind, &a, &b);
  if (WholeOlder(lockBytes)) {
    if (got != DosRecord::Refused) __builtin_trap();
  } else if (!whole && got != DosRecord::None) {
    __builtin_trap();
  }
  if (whole && got == DosRecord::None) __builtin_trap();
  // Made for this pair and left whole: taken, as what it is.
  if ((mode & 1) && whole &&
      lockBytes.compare(kHead - 80, 80,
                        RecordFor(dir, 1, mode & 4, mode & 8, "", "").substr(kHead - 80, 80)) == 0 &&
      got != (kind == 2 ? DosRecord::Removal : DosRecord::Pair))
    __builtin_trap();
  if (got == DosRecord::Pair && (Part(lock, 0) != a || Part(lock, 1) != b)) __builtin_trap();
  if (got != DosRecord::Pair && whole && kind == 2 && Part(lock, 0) != "<none>") __builtin_trap();
  DosClose(lock);
  return 0;
}
