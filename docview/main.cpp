// velkdocs: the sysop manual of the door, read on the local console.
#include <cstdio>

#include "console/console.h"
#include "runtime/process.h"
#include "docview/docview.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Answered before the terminal is touched.
  if (int code = DocsCommandLine(argc, argv); code >= 0) return code;
  PlatformStartConsole();
  // Without a terminal there is nothing to read the manual on and no key could
  // ever end the viewer: say so instead of waiting for ever.
  if (!ConShowsAnything()) {
    std::fputs(
        "velkdocs: no terminal to show the manual on; run it on a terminal, "
        "or name one in VELK_CONSOLE\n",
        stderr);
    ProcessExit(1);
  }
  DocsMain();
}
