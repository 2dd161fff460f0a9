// Helpers of the fuzz targets. The plain copy of a colour file, computed here independently of the door, as
// the filter's rules lay it out: escape sequences out, ESC[nC as n spaces (the
// digits of a whole sequence make one 16-bit number that wraps), 00h and
// 0Eh-19h dropped, 1Ah ends the text.
#pragma once

#include <cstdint>
#include <string>

inline std::string PlainOf(const std::string& ans) {
  std::string out;
  bool inSequence = false;
  uint16_t count = 0;
  for (unsigned char c : ans) {
    if (c == 0x1A) break;
    if (!inSequence) {
      if (c == 0x1B)
        inSequence = true;
      else if (c != 0x00 && (c < 0x0E || c > 0x19))
        out += static_cast<char>(c);
      continue;
    }
    if (c >= '0' && c <= '9') {
      count = static_cast<uint16_t>(count * 10u + (c - '0'));
    } else if (c == 'C' || c == 'J' || c == 'm') {
      const int16_t n = static_cast<int16_t>(count);
      if (c == 'C' && n > 0) out.append(static_cast<std::size_t>(n), ' ');
      count = 0;
      inSequence = false;
    }
  }
  return out;
}

// A private directory for the files of one fuzz target, removed with what it
// holds when the fuzzer ends.
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>

inline std::string& FuzzDirMade() {
  static std::string dir;
  return dir;
}

inline void RemoveFuzzDir() {
  if (FuzzDirMade().empty()) return;
  nftw(
      FuzzDirMade().c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 8,
      FTW_DEPTH | FTW_PHYS);
}

inline std::string FuzzDir(const char* tag) {
  std::string tmpl = std::string("/tmp/velk-") + tag + "-XXXXXX";
  const char* d = mkdtemp(tmpl.data());
  if (!d) return "/tmp/";
  FuzzDirMade() = d;
  std::atexit(RemoveFuzzDir);
  return FuzzDirMade() + "/";
}

#include <cstdio>

inline bool PutBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string TakeBytes(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}
