/*
 * Holds the one driver pointer that TheFossil hands out, starting at a do-nothing driver whose
 * Init returns 0 instead of kFossilAnswer, so callers need no null check.
 */
#include "doorkit/fossil.h"

#include <cstring>

namespace {

class NoDriver : public FossilDriver {
 public:
  void Transmit(int, uint8_t) override {}
  uint8_t Receive(int) override { return 0; }
  uint16_t Status(int) override { return 0; }
  uint16_t Init(int) override { return 0; }
  void Deinit(int) override {}
  void Flush(int) override {}
  void DriverInfo(int, uint8_t* block, uint16_t size) override { std::memset(block, 0, size); }
  const char* IdentText(uint32_t) override { return ""; }
};

NoDriver noDriver;
FossilDriver* current = &noDriver;

}  // namespace

// Null brings the do-nothing driver back. The pointer is only borrowed, never deleted.
void FossilAttach(FossilDriver* driver) { current = driver ? driver : &noDriver; }
FossilDriver& TheFossil() { return *current; }
