// Micro-benchmarks of the door kit's hot paths: output to the caller's line,
// the local ANSI parser, the plain-copy filter, the status cells and one poll of
// the key wait. The fakes of the tests stand in for the line and the clock, so
// these measure the kit's own work, not the kernel's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "console/console.h"
#include "runtime/process.h"
#include "door/door.h"
#include "doorkit/doorkit.h"
#include "doorkit/dos_services.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_line.h"
#include "fakes/fake_terminal.h"
#include "fakes/fake_world.h"

namespace {

// Ending the process in the middle of a benchmark is a fault of the benchmark.
void ExitIsAFault(int code) {
  std::fprintf(stderr, "the kit tried to end the process (code %d) during a benchmark\n", code);
  std::abort();
}

// The line, the clock and no local terminal (as VELK_CONSOLE=none), with a
// session open: remote at 38400 baud, or local when baud is 0.
struct KitWorld {
  FakeLine line;
  FakeClock clock;
  HeadlessTerminal terminal;

  explicit KitWorld(int32_t baud) {
    AttachFakes(line, terminal, clock, ExitIsAFault);
    ConAttachTerminal(nullptr);  // none for the visit, as the door attaches it: no cells kept
    clock.nowMs = 1000000;
    DoorInit();
    DoorOpen(1, baud, baud, "Bench Caller", "Benchy", 36000, EmuAnsi, 25);
    line.sent.clear();
  }
  ~KitWorld() { DetachFakes(); }
};

// A line of colour ANSI art as callers leave it: colour changes, cursor moves,
// block glyphs, about 200 bytes.
std::string ArtLine() {
  std::string s;
  const char* colours[] = {"\x1b[0;1;31m", "\x1b[0;36m", "\x1b[0;1;33m", "\x1b[1;44m", "\x1b[0m"};
  for (int i = 0; s.size() < 190; ++i) {
    s += colours[i % 5];
    s += (i % 3 == 0) ? "\xdb\xdb\xb2\xb1\xb0" : "Hello caller";
    if (i % 4 == 3) s += "\x1b[3C";
  }
  return s;
}

void BM_DoorWrite_Line(benchmark::State& state) {
  KitWorld world(38400);
  const std::string text(80, 'x');
  for (auto _ : state) {
    DoorGotoXY(1, 10);
    DoorWrite(TextView(text.data(), text.size()));
    world.line.sent.clear();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DoorWrite_Line);

void BM_DoorWriteAnsi_LocalOnly(benchmark::State& state) {
  KitWorld world(0);
  const std::string line = ArtLine();
  for (auto _ : state) {
    DoorGotoXY(1, 10);
    DoorWriteAnsi(TextView(line.data(), line.size()), 1);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_DoorWriteAnsi_LocalOnly);

void BM_DoorWriteAnsi_LocalAndLine(benchmark::State& state) {
  KitWorld world(38400);
  const std::string line = ArtLine();
  for (auto _ : state) {
    DoorGotoXY(1, 10);
    DoorWriteAnsi(TextView(line.data(), line.size()), 1);
    world.line.sent.clear();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_DoorWriteAnsi_LocalAndLine);

// A stored message of art (40 KiB) shown to the caller, drawn line by line:
// with a local terminal that shows, and with none (the unseen console).
void BM_ShowTextAs_Message(benchmark::State& state) {
  KitWorld world(38400);
  FakeTerminal shown;
  if (state.range(0)) ConAttachTerminal(&shown);
  const std::string line = ArtLine();
  std::string message;
  while (message.size() + line.size() + 2 <= 40 * 1024) message += line + "\r\n";
  for (auto _ : state) {
    DoorGotoXY(1, 1);
    ShowTextAs(TextView(message.data(), message.size()), TypeAnsi);
    world.line.sent.clear();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
  state.SetLabel(state.range(0) ? "a terminal that shows" : "no terminal");
}
BENCHMARK(BM_ShowTextAs_Message)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The plain copy of a stored message: a file of about 64 KiB of ANSI lines.
void BM_AnsiToAscii(benchmark::State& state) {
  KitWorld world(0);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("velk_bench_" + std::to_string(std::random_device{}()));
  std::error_code ec;
  fs::create_directory(dir, ec);
  if (ec) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string source = (dir / "VELK.ANS").string();
  const std::string target = (dir / "VELK.ASC").string();
  std::string content;
  while (content.size() < 64 * 1024) content += ArtLine() + "\r\n";
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) AnsiToAscii(TextView(source.c_str()), TextView(target.c_str()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_AnsiToAscii)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusPut_TimeLeftCell(benchmark::State& state) {
  KitWorld world(38400);
  for (auto _ : state) StatusPut(74, 25, "120:00", 0x1F);
}
BENCHMARK(BM_StatusPut_TimeLeftCell);

void BM_DrawStatusLine(benchmark::State& state) {
  KitWorld world(38400);
  for (auto _ : state) DrawStatusLine();
}
BENCHMARK(BM_DrawStatusLine);

// One pass of the key wait with a key already waiting on the line: the clock
// read, the counts, the live cells, the key taken.
void BM_DoorGetKey_KeyWaiting(benchmark::State& state) {
  KitWorld world(38400);
  for (auto _ : state) {
    world.line.input.push_back('a');
    benchmark::DoNotOptimize(DoorGetKey());
    SessionState.secondsLeft = 36000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoorGetKey_KeyWaiting);

// A key that arrives after one idle second: the wait, the second counted, the
// cells rewritten, then the key.
void BM_DoorGetKey_AfterOneIdleSecond(benchmark::State& state) {
  KitWorld world(38400);
  for (auto _ : state) {
    // The fake's guard against an endless wait counts the waits of this pass
    // only: a long run makes more passes than it allows in all.
    world.clock.waits = 0;
    world.clock.At(world.clock.nowMs + 1000, [&world] { world.line.input.push_back('a'); });
    benchmark::DoNotOptimize(DoorGetKey());
    SessionState.secondsLeft = 36000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoorGetKey_AfterOneIdleSecond);

}  // namespace

BENCHMARK_MAIN();
