#include "console/cell_log.h"

#include <cstring>

namespace cell_log {
namespace {

enum class Kind : uint8_t { Glyphs, Blank, Scroll };

struct Note {
  Kind kind;
  uint8_t attr;
  uint8_t x, y;    // where it begins (screen coordinates)
  uint8_t toX;     // the last column of a blank span
  uint32_t at, n;  // the glyphs: bytes[at, at + n)
  uint32_t scrolls;  // the scroll count once the note was made
};

constexpr std::size_t kMaxNotes = 1024;
constexpr std::size_t kMaxBytes = 8192;

std::size_t noteRoom = kMaxNotes, byteRoom = kMaxBytes;  // smaller in tests
Note notes[kMaxNotes];
std::size_t count = 0;
uint8_t bytes[kMaxBytes];
std::size_t used = 0;
uint32_t scrolls = 0;
int height = 0;
bool pending = false;

// Drops the notes whose rows have all scrolled out since; true when that made room.
bool Prune() {
  std::size_t alive = 0;
  while (alive < count && notes[alive].scrolls + static_cast<uint32_t>(height) <= scrolls) ++alive;
  if (alive == 0) return false;
  std::size_t from = used;  // the glyphs of the first note that stays
  for (std::size_t i = alive; i < count; ++i)
    if (notes[i].kind == Kind::Glyphs) {
      from = notes[i].at;
      break;
    }
  std::memmove(notes, notes + alive, (count - alive) * sizeof(Note));
  count -= alive;
  std::memmove(bytes, bytes + from, used - from);
  used -= from;
  for (std::size_t i = 0; i < count; ++i)
    if (notes[i].kind == Kind::Glyphs) notes[i].at -= static_cast<uint32_t>(from);
  return true;
}

// Room for one more note with n glyph bytes; false when the notes must be
// made into cells first.
bool Room(std::size_t n) {
  if (count < noteRoom && used + n <= byteRoom) return true;
  return Prune() && count < noteRoom && used + n <= byteRoom;
}

const Painter* painterForOverflow = nullptr;

Note& Add(Kind kind, std::size_t glyphBytes) {
  if (!Room(glyphBytes)) {
    // Nothing has scrolled out: the notes become cells now and the log starts afresh.
    Replay(*painterForOverflow);
    pending = true;
  }
  Note& note = notes[count++];
  note.kind = kind;
  note.scrolls = scrolls;
  pending = true;
  return note;
}

}  // namespace

void BeginWith(const Window& window, const Painter& painter) {
  painterForOverflow = &painter;
  height = window.bottom - window.top + 1;
  count = used = 0;
  scrolls = 0;
  pending = false;
}

bool Pending() { return pending; }

void Glyphs(int x, int y, const uint8_t* p, std::size_t n, uint8_t attr) {
  if (n == 0) return;
  if (count > 0) {
    Note& last = notes[count - 1];
    if (last.kind == Kind::Glyphs && last.y == y && last.attr == attr && last.x + last.n == static_cast<uint32_t>(x) &&
        last.at + last.n == used && used + n <= byteRoom) {
      std::memcpy(bytes + used, p, n);
      used += n;
      last.n += static_cast<uint32_t>(n);
      return;
    }
  }
  Note& note = Add(Kind::Glyphs, n);
  note.attr = attr;
  note.x = static_cast<uint8_t>(x);
  note.y = static_cast<uint8_t>(y);
  note.at = static_cast<uint32_t>(used);
  note.n = static_cast<uint32_t>(n);
  std::memcpy(bytes + used, p, n);
  used += n;
}

void Blank(int y, int fromX, int toX, uint8_t attr) {
  if (toX < fromX) return;
  Note& note = Add(Kind::Blank, 0);
  note.attr = attr;
  note.x = static_cast<uint8_t>(fromX);
  note.y = static_cast<uint8_t>(y);
  note.toX = static_cast<uint8_t>(toX);
}

void Scroll(uint8_t attr) {
  ++scrolls;
  Note& note = Add(Kind::Scroll, 0);
  note.attr = attr;
}

void ClearAll() { count = used = 0; }

void Replay(const Painter& painter) {
  for (std::size_t i = 0; i < count; ++i) {
    const Note& note = notes[i];
    switch (note.kind) {
      case Kind::Glyphs: painter.glyphs(note.x, note.y, bytes + note.at, note.n, note.attr); break;
      case Kind::Blank: painter.blank(note.y, note.x, note.toX, note.attr); break;
      case Kind::Scroll: painter.scroll(note.attr); break;
    }
  }
  count = used = 0;
  pending = false;
}

void LimitForTests(std::size_t maxNotes, std::size_t maxBytes) {
  noteRoom = maxNotes < 1 ? 1 : maxNotes > kMaxNotes ? kMaxNotes : maxNotes;
  byteRoom = maxBytes < 80 ? 80 : maxBytes > kMaxBytes ? kMaxBytes : maxBytes;
}

void Drop() {
  count = used = 0;
  pending = false;
}

}  // namespace cell_log
