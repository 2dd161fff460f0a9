/*
 * Returns the maker's banner as a fixed string of ANSI colour codes.
 */
#include "door/screen_text.h"

TextView MakerBanner() {
  return "\x1B[0;31m\xC4\x1B[0m\xFE \x1B[0;1;36mP E L L R O W\x1B[0;36m  W O R K S \x1B[0m\xFE\x1B[0;31m\xC4";
}
