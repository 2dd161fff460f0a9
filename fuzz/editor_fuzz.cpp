// needs: door/editor.cpp
// The message editor driven by an arbitrary key stream from the caller, ended
// by ESC, S and N typed a moment later, so that most runs save. A saved "VELK.ANS" is well formed:
// the frame of an empty message around one signature line and, oldest first,
// every committed line in its colour classes; "VELK.ASC" is its plain copy;
// no temporary file stays. A run that ends inside the editor saves nothing.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_record.h"
#include "fuzz_support.h"
#include "plain_support.h"

namespace {

const char* const kRed = "\x1B[0;31m";
const char* const kCyan = "\x1B[0;36m";
const char* const kMagenta = "\x1B[1;35m";
const char* const kBold = "\x1B[0;1m";

// One message line as the colour classes lay it out.
std::string Encode(const std::string& text) {
  std::string s;
  for (unsigned char c : text) {
    const char* colour = nullptr;
    if (c == 0x00) continue;
    if (c <= 0x40)
      colour = kRed;
    else if (c <= 0x5A)
      colour = kCyan;
    else if (c >= 0x61 && c <= 0x7A)
      colour = nullptr;
    else
      colour = kMagenta;
    if (colour) s += colour;
    s += static_cast<char>(c);
    if (colour) s += kBold;
  }
  return s + "\r\n";
}

std::vector<std::string> SplitLines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(file.substr(at, end + 2 - at));
    at = end + 2;
  }
  if (at != file.size()) lines.push_back(file.substr(at));  // a rest without CR LF
  return lines;
}

std::string Signature(const char* name) {
  return std::string("\x1B[0;1;33m") + name + " " + kBold + "Blerts..\r\n";
}

int FilesInDir(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") && std::strcmp(e->d_name, "VELK.LCK"))
        ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzDir("editfuzz");
  const std::string ansPath = dir + "VELK.ANS", ascPath = dir + "VELK.ASC";
  unlink(ansPath.c_str());
  unlink(ascPath.c_str());

  FuzzWorld world(EmuAnsi);
  DoorState.textFilesDir = TextView(dir.c_str());
  // The frame, from an empty message signed anonymously.
  static const std::vector<std::string> frame = [&] {
    SaveMessage(SignAnonymous);
    return SplitLines(TakeBytes(ansPath));
  }();
  if (frame.size() != 10) __builtin_trap();
  unlink(ansPath.c_str());
  unlink(ascPath.c_str());

  // The ending comes after a pause: when the stream reaches the line limit,
  // what waits then is dropped, and only keys that come later answer.
  world.line.Type(std::string(reinterpret_cast<const char*>(data), size));
  world.clock.At(world.clock.nowMs + 200, [&world] { world.line.Type("\x1BSN"); });
  bool ended = false;
  try {
    EditMessage();
  } catch (const FuzzExit&) {
    ended = true;
  }
  CheckConsole();
  const bool saved = access(ansPath.c_str(), F_OK) == 0;
  if (ended || !saved) {
    // Ended inside the editor, or aborted: nothing on disk.
    if (FilesInDir(dir) != 0) __builtin_trap();
    return 0;
  }

  const std::string ans = TakeBytes(ansPath);
  const std::vector<std::string> lines = SplitLines(ans);
  std::vector<std::string> body;
  for (int i = 11; i >= 1; --i)
    if (!DoorState.messageLines[i].empty()) {
      // The indent and the line make one bounded text: a line of 252 or more
      // characters (control characters that do not move the cursor let a line
      // grow so long) loses its last characters, as the line writer's text
      // holds 255.
      const std::string text =
          "    " + std::string(DoorState.messageLines[i].c_str(), DoorState.messageLines[i].size());
      body.push_back(Encode(text.substr(0, 255)));
    }
  if (lines.size() != frame.size() + body.size()) __builtin_trap();
  for (std::size_t k = 0; k < 4; ++k)
    if (lines[k] != frame[k]) __builtin_trap();
  if (lines[4] != Signature("Fuzz Caller") && lines[4] != Signature("Fuzzy") &&
      lines[4] != Signature("A Secret Admirer"))
    __builtin_trap();
  if (lines[5] != frame[5]) __builtin_trap();
  for (std::size_t k = 0; k < body.size(); ++k)
    if (lines[6 + k] != body[k]) __builtin_trap();
  for (std::size_t k = 6; k < frame.size(); ++k)
    if (lines[body.size() + k] != frame[k]) __builtin_trap();
  if (TakeBytes(ascPath) != PlainOf(ans)) __builtin_trap();
  if (FilesInDir(dir) != 2) __builtin_trap();
  return 0;
}
