// The FOSSIL driver seam: the seven driver functions the kit uses, by port number
// (comPort - 1). The real driver is in platform/, a recording fake in tests/.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kFossilAnswer = 0x1954;       // what Init returns when a driver answers
constexpr uint16_t kStatusDataWaiting = 0x0100;  // AH bit 0
constexpr uint16_t kStatusCarrier = 0x0080;      // AL bit 7
constexpr int kFossilInfoSize = 19;

// What the host's drop file and command line say of the caller's line, passed
// to the driver before the port is opened. The comm types are DOOR32.SYS's.
constexpr int32_t kCommUnknown = -1;  // the drop file does not say (DORINFOx.DEF)
constexpr int32_t kCommLocal = 0;
constexpr int32_t kCommSerial = 1;
constexpr int32_t kCommTelnet = 2;
struct FossilHandover {
  int32_t commType = kCommUnknown;
  int32_t handle = -1;         // a descriptor the host passed on, -1 when none
  const char* line = nullptr;  // the line the door's command line names, nullptr when none
};

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // 01h: transmit a character, waiting for room.
  virtual void Transmit(int port, uint8_t ch) = 0;
  // 19h: transmit a block of characters, waiting for room: exactly Transmit of
  // each in turn, which is what a driver that has nothing faster inherits.
  virtual void TransmitBlock(int port, const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Transmit(port, data[i]);
  }
  // 02h: receive a character, waiting for one.
  virtual uint8_t Receive(int port) = 0;
  // 03h: status, AH in the high byte and AL in the low byte.
  virtual uint16_t Status(int port) = 0;
  // 00h: the line speed the next Init opens the port at (a serial device is set
  // to it when it is a standard speed); drivers without speeds ignore it.
  virtual void SetSpeed(int port, int32_t baud) {
    (void)port;
    (void)baud;
  }
  // The host's hand-over for the port's next Init. True when a caller is on a
  // line, false for a local session. A driver without hand-overs takes every
  // comm type but local as a caller.
  virtual bool Handover(int port, const FossilHandover& handover) {
    (void)port;
    return handover.commType != kCommLocal;
  }
  // 04h: initialise; kFossilAnswer when the driver answers.
  virtual uint16_t Init(int port) = 0;
  // 05h: deinitialise.
  virtual void Deinit(int port) = 0;
  // 08h: return once all queued output is sent.
  virtual void Flush(int port) = 0;
  // 1Bh: fill the driver information block (size bytes). Bytes 4-7 hold a far
  // pointer (offset, then segment) to the identification text; IdentText turns
  // that pointer into the text, ended by a zero byte.
  virtual void DriverInfo(int port, uint8_t* block, uint16_t size) = 0;
  virtual const char* IdentText(uint32_t farPointer) = 0;
};

// The driver in use. Until one is attached, a PC without a FOSSIL driver: Init
// does not answer and the status shows no carrier.
void FossilAttach(FossilDriver* driver);
FossilDriver& TheFossil();
