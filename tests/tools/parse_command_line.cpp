// The door's own command-line parser, for tests of the hosts' install files:
// prints what ParseCommandLine makes of its arguments, one "key=value" a line,
// or "error=..." with exit status 2.
#include <cstdio>

#include "door/command_line.h"

namespace {

const char* ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::Visit: return "visit";
    case RunMode::Logon: return "logon";
    case RunMode::Help: return "help";
    case RunMode::Version: return "version";
    case RunMode::Check: return "check";
    case RunMode::Show: return "show";
    case RunMode::Clear: return "clear";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  if (!ParseCommandLine(argc, argv, &cl)) {
    std::printf("error=%s\n", cl.error.c_str());
    return 2;
  }
  std::printf("mode=%s\nnode=%d\nline=%s\ndrop=%s\ntextdir=%s\n", ModeName(cl.mode), cl.node, cl.line.c_str(),
              cl.dropPath.c_str(), cl.textDir.c_str());
  return 0;
}
