/* The floors of two figures of bench/door_bench.py: the least a program
 * already running does for the same work as the door.
 *
 *   floor answer FILE   standard input is the caller's line: each key read
 *                       is answered with FILE, one read of it and one write
 *                       to the line (the file opened once, at the start);
 *                       ends at the end of the line's input.
 *   floor tick TTY N    every whole second of the monotonic clock, N bytes
 *                       written to the terminal TTY (the live cells of an
 *                       idle status bar); ends when the terminal goes away or
 *                       at SIGTERM. With N 0 it only wakes and writes nothing:
 *                       what 60 wake-ups a minute cost on this machine alone.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int write_all(int fd, const char *buf, size_t len) {
  while (len > 0) {
    ssize_t r = write(fd, buf, len);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    buf += r;
    len -= (size_t)r;
  }
  return 0;
}

static int answer(const char *path) {
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return perror(path), 1;
  static char buf[1 << 20];
  char key[64];
  for (;;) {
    ssize_t k = read(0, key, sizeof key);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return 0;
    ssize_t n = pread(file, buf, sizeof buf, 0);
    if (n < 0 || write_all(0, buf, (size_t)n) != 0) return 1;
  }
}

static int tick(const char *path, int n) {
  int tty = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return perror(path), 1;
  char buf[256];
  if (n < 0 || n > (int)sizeof buf) n = 60;
  /* A cursor move, a colour, one glyph, the colour and the cursor back:
   * the size of one tick of the door's live cells. */
  memset(buf, 'x', sizeof buf);
  memcpy(buf, "\033[25;79H", 8);
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += 1;
    now.tv_nsec = 0;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &now, NULL) == EINTR) {
    }
    buf[8] = (char)('0' + now.tv_sec % 10);
    if (n > 0 && write_all(tty, buf, (size_t)n) != 0) return 0;
  }
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "answer") == 0) return answer(argv[2]);
  if (argc == 4 && strcmp(argv[1], "tick") == 0) return tick(argv[2], atoi(argv[3]));
  fprintf(stderr, "usage: floor answer FILE | floor tick TTY N\n");
  return 2;
}
