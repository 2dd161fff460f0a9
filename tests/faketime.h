// libfaketime for the end-to-end tests: a door run with FaketimeEnv() in its
// environment lives in faked time, sixty times as fast as the real one, so a
// limit of minutes passes in seconds. Only a dynamically linked door takes a
// preloaded library; FaketimeSkipReason says why a test cannot use it here.
#pragma once
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The library of this machine's (or emulated machine's) own architecture:
// beside the C library this test program runs with, in faketime/.
inline std::string FaketimeLibrary() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const char* name = info->dlpi_name;
        const char* base = name ? std::strrchr(name, '/') : nullptr;
        if (!base || std::strncmp(base, "/libc.so.", 9) != 0) return 0;
        *static_cast<std::string*>(out) = std::string(name, base) + "/faketime/libfaketime.so.1";
        return 1;
      },
      &found);
  std::ifstream f(found);
  return f ? found : std::string();
}

// Whether program names a program interpreter: linked dynamically.
inline bool LinkedDynamically(const std::string& program) {
  std::ifstream f(program, std::ios::binary);
  unsigned char ident[EI_NIDENT] = {};
  if (!f.read(reinterpret_cast<char*>(ident), EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return false;
  f.seekg(0);
  auto hasInterp = [&](auto ehdr, auto phdr) {
    if (!f.read(reinterpret_cast<char*>(&ehdr), sizeof ehdr)) return false;
    for (int i = 0; i < ehdr.e_phnum; ++i) {
      f.seekg(static_cast<std::streamoff>(ehdr.e_phoff + static_cast<std::size_t>(i) * ehdr.e_phentsize));
      if (!f.read(reinterpret_cast<char*>(&phdr), sizeof phdr)) return false;
      if (phdr.p_type == PT_INTERP) return true;
    }
    return false;
  };
  return ident[EI_CLASS] == ELFCLASS64 ? hasInterp(Elf64_Ehdr{}, Elf64_Phdr{})
                                       : hasInterp(Elf32_Ehdr{}, Elf32_Phdr{});
}

// Why program cannot run under faketime here, or "" when it can.
inline std::string FaketimeSkipReason(const std::string& program) {
#if defined(__SANITIZE_ADDRESS__)
  (void)program;
  return "a sanitizer build: its runtime must come first among the libraries, before any preload";
#else
  if (FaketimeLibrary().empty()) return "libfaketime is not installed (Debian package faketime)";
  if (!LinkedDynamically(program)) return "a statically linked door: LD_PRELOAD does nothing to it";
  return "";
#endif
}

// The environment entries that put a door in faked time, sixty times as fast.
inline std::vector<std::string> FaketimeEnv() {
  return {"LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME=+0 x60"};
}
