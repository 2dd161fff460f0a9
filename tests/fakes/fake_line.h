// A FOSSIL driver for tests: records every byte and call, replays scripted input,
// and lets a test drop the carrier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "doorkit/fossil.h"

class FakeLine : public FossilDriver {
 public:
  std::string sent;                // every transmitted byte, in order
  std::deque<uint8_t> input;       // bytes the caller has typed, not yet received
  std::vector<std::string> calls;  // "init 0", "info 0", "flush 0", "deinit 0" (status/tx/rx not logged)
  bool carrier = true;
  std::size_t carrierFor = SIZE_MAX;  // the carrier drops once this many bytes are sent
  bool answers = true;                // Init answers 1954h
  std::string ident = "Fake FOSSIL line";
  uint8_t specLevel = 5, revision = 7;
  int statusCalls = 0, receiveCalls = 0;
  int lastPort = -1;
  // Every hand-over, as "port type handle line"; remoteLocal makes a local
  // comm type a caller (as a terminal on standard input does).
  std::vector<std::string> handovers;
  bool remoteLocal = false;

  void Type(const std::string& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  void Transmit(int port, uint8_t ch) override {
    lastPort = port;
    sent.push_back(static_cast<char>(ch));
    if (sent.size() >= carrierFor) carrier = false;
  }
  uint8_t Receive(int port) override {
    lastPort = port;
    ++receiveCalls;
    if (input.empty()) return 0;
    uint8_t c = input.front();
    input.pop_front();
    return c;
  }
  uint16_t Status(int port) override {
    lastPort = port;
    ++statusCalls;
    return static_cast<uint16_t>((input.empty() ? 0 : kStatusDataWaiting) | (carrier ? kStatusCarrier : 0));
  }
  bool Handover(int port, const FossilHandover& h) override {
    handovers.push_back(std::to_string(port) + " " + std::to_string(h.commType) + " " +
                        std::to_string(h.handle) + " " + (h.line ? h.line : "-"));
    return remoteLocal || h.line || FossilDriver::Handover(port, h);
  }
  uint16_t Init(int port) override {
    Log("init", port);
    return answers ? kFossilAnswer : 0;
  }
  void Deinit(int port) override { Log("deinit", port); }
  void Flush(int port) override { Log("flush", port); }
  void DriverInfo(int port, uint8_t* block, uint16_t size) override {
    Log("info", port);
    for (uint16_t i = 0; i < size; ++i) block[i] = 0;
    block[0] = static_cast<uint8_t>(size);
    block[2] = specLevel;
    block[3] = revision;
    // A made-up far pointer 1234h:5678h to the identification text.
    block[4] = 0x78;
    block[5] = 0x56;
    block[6] = 0x34;
    block[7] = 0x12;
  }
  const char* IdentText(uint32_t farPointer) override {
    return farPointer == 0x12345678u ? ident.c_str() : "";
  }

 private:
  void Log(const char* what, int port) {
    lastPort = port;
    calls.push_back(std::string(what) + " " + std::to_string(port));
  }
};
