/*
 * Reads the monotonic clock as milliseconds, dropping fractions: 2 s plus 5999999 ns gives 2005.
 */
#include "platform/now_ms.h"

#include <time.h>

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}
