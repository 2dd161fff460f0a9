// One caller's line on Linux: a byte stream (standard input and output, an
// inherited descriptor, a TCP connection or a serial device) with the telnet
// protocol, UTF-8 and CR folding layered on it, an output queue written at sync
// points, and the carrier as "the other end is still there".
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/cp437.h"
#include "doorkit/line_setting.h"
#include "platform/line_kinds.h"
#include "platform/telnet_guard.h"

struct telnet_t;
struct termios;

// How long a caller may take no output at all, while output waits for it,
// before the line counts as hung up.
constexpr long kStallLimitMs = 60000;
// For tests: another stall limit (ms); 0 puts the default back.
void LineSetStallLimit(long ms);
// How long the start of a UTF-8 key on a CP437 line waits for the rest of it,
// as the editor waits for the rest of a split ESC sequence.
constexpr long kKeyHoldMs = 50;
// For tests: another key hold (ms); 0 puts the default back.
void LineSetKeyHold(long ms);
class Line {
 public:
  Line();
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Opens the line; false with a one-line reason. baud sets the speed of a
  // serial device when it is a standard one.
  bool Open(const LineSetting& setting, long baud, char* reason, std::size_t reasonSize);
  bool IsOpen() const { return open_; }
  // Deinit: ends the door's use of the line. A host's stream stays connected; a
  // device is closed without dropping DTR; a connection of the door's own is closed.
  void Close();
  // Gives back descriptor flags and terminal modes without closing (process exit).
  void Restore();

  // Output: queued, written at sync points or when the queue grows large. A
  // byte that needs no telnet or UTF-8 work goes straight into the queue.
  void Put(uint8_t ch) {
    if (plainOut_ && outLen_ < kOutHigh && open_ && !hungUp_) {
      out_[outLen_++] = ch;
      if (outLen_ == kOutHigh) Sync();
      return;
    }
    PutSlow(ch);
  }
  // The same as Put of each byte in turn, with runs copied in one go.
  void PutBlock(const uint8_t* p, std::size_t n);
  // Writes the queue out, waiting for room while the caller takes bytes; a
  // hang-up or a pending signal drops what is left, and so does a caller who
  // has taken nothing for the stall limit (it counts as hung up). maxWaitMs
  // bounds this wait (0: only what fits now); what it leaves behind stays
  // queued. maxWaitMs < 0: only the stall limit.
  void Sync(int maxWaitMs = -1);
  // Sync bounded by maxMs, then waits for a terminal's own queue to empty. A
  // caller who took nothing in that time counts as hung up.
  void Drain(int maxMs);

  // Input: true when a byte is waiting (what is readable is taken in first).
  // The descriptor is not read again while it is known to hold nothing: a
  // read or a poll found it empty a moment ago and no poll has reported it
  // since.
  bool Waiting();
  // What a poll over the descriptor said: whether it watched for input, and
  // what it reported (nothing, input or a hang-up).
  void NotePoll(bool watchedInput, short revents);
  // The next byte, waiting for one; 0 at once when the line has hung up.
  uint8_t Get();
  // The carrier: DCD on a device that reports modem lines, else "not hung up".
  bool Carrier();
  bool HungUp() const { return hungUp_; }
  // Input taken in and not yet received (a held key whose wait is over included).
  bool Buffered() const { return inLen_ > 0 || HoldMsLeft() == 0; }
  // A CP437 line holds the start of a UTF-8 key until the rest comes: the ms
  // until it is given up as its own bytes (0: now), or -1 when nothing is held.
  int HoldMsLeft() const;
  bool QueueEmpty() const { return outLen_ == 0; }
  // Marks the line as gone: the queue is dropped, nothing more is written.
  void HangUp();

  int InFd() const { return inFd_; }
  int OutFd() const { return outFd_; }
  // Whether the line is this terminal device (by device number).
  bool IsTerminal(unsigned long rdev) const;
  // Descriptor events that mean a hang-up for poll (POLLRDHUP on sockets).
  short HangupEvents() const;
  const char* Describe() const { return describe_; }

  // Counts for tests and benchmarks.
  long writeCalls = 0;
  long bytesWritten = 0;
  long readCalls = 0;

 private:
  friend void LineTelnetEvent(telnet_t*, void*, void*);
  void PutSlow(uint8_t ch);
  void Emit(const uint8_t* p, std::size_t n);  // to the wire, after telnet
  void Take(const uint8_t* p, std::size_t n);  // from the wire, after telnet
  void TakeByte(uint8_t b);
  void ReleaseStaleHold();
  bool ReadSome();
  void NoteQuiet();
  bool KnownQuiet() const;
  void SetRaw(int fd, bool device, long baud);

  bool open_ = false;
  bool hungUp_ = false;
  LineSetting setting_;
  int inFd_ = -1, outFd_ = -1;
  bool socket_ = false, tty_ = false, modemLines_ = false, foldCr_ = false;
  int savedInFlags_ = -1, savedOutFlags_ = -1;
  int savedNoDelay_ = -1;  // TCP_NODELAY of a TCP line as the door found it
  termios* savedTios_ = nullptr;
  int tiosFd_ = -1;
  telnet_t* telnet_ = nullptr;
  TelnetGuard telnetGuard_;  // what the caller may not start unasked, dropped first
  Utf8Decoder utf8_;
  Cp437KeyDecoder cp437Keys_;  // a CP437 line's keys from a UTF-8 terminal
  long heldSinceMs_ = 0;       // when the last byte of a held key came
  bool afterCr_ = false;
  bool plainOut_ = false;  // neither telnet nor UTF-8: bytes go out as they are
  // When a read or a poll last found nothing to read (monotonic ms), or -1.
  // Bytes that come while the door is busy and does not poll are still seen:
  // the finding is trusted for kQuietTrustMs only.
  long quietSince_ = -1;
  static constexpr long kQuietTrustMs = 10;
  char describe_[300] = {};

  static constexpr std::size_t kOutCap = 65536;
  static constexpr std::size_t kOutHigh = 49152;  // past this, Put writes the queue out
  uint8_t out_[kOutCap];
  std::size_t outLen_ = 0;
  // Bytes were left queued by a wait that found no room: progressMs_ is when
  // the caller last took some (or when the wait for it began).
  bool backlog_ = false;
  long progressMs_ = 0;
  static constexpr std::size_t kInCap = 4096;
  uint8_t in_[kInCap];
  std::size_t inHead_ = 0, inLen_ = 0;
};
