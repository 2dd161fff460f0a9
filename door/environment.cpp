/*
 * Looks a name up in kEnvironment row by row, comparing exactly unless the row's name ends in a
 * number or letter placeholder.
 */
#include "door/environment.h"

#include <cstring>

namespace {

bool Matches(const char* pattern, const char* name) {
  const std::size_t n = std::strlen(pattern);
  if (n > 3 && std::strcmp(pattern + n - 3, "<n>") == 0) {
    if (std::strncmp(name, pattern, n - 3) != 0) return false;
    // The matched prefix proves name reaches this far, at worst its NUL: VELK_COM12 leaves "12",
    // VELK_COM nothing.
    const char* digits = name + n - 3;
    if (!*digits) return false;
    for (; *digits; ++digits)
      if (*digits < '0' || *digits > '9') return false;
    return true;
  }
  // Exactly one capital: VELK_DRIVE_C matches, VELK_DRIVE_CD fails the NUL test.
  if (n > 3 && std::strcmp(pattern + n - 3, "<X>") == 0)
    return std::strncmp(name, pattern, n - 3) == 0 && name[n - 3] >= 'A' && name[n - 3] <= 'Z' &&
           name[n - 2] == 0;
  return std::strcmp(pattern, name) == 0;
}

}  // namespace

const EnvironmentVariable* FindEnvironmentVariable(const char* name) {
  for (const EnvironmentVariable& v : kEnvironment)
    if (Matches(v.name, name)) return &v;
  return nullptr;
}
