// Temporary stand-ins for operations that other branches are building, so the
// editor can be built and tested before they land. Each goes once the real one
// is on main.
#include "door/door.h"
#include "doorkit/doorkit.h"
#include "platform/dos_files.h"

// --- menu screen.
void WriteMenuText(TextView text) {
  for (std::size_t i = 0; i < text.size; ++i)
    if (text[i] != 0) DoorWrite(TextView(text.data + i, 1));
}

void DrawMenuScreen() { DoorWrite("<menu>"); }

// --- host files.
Text255 textFilesDir;

// --- message files: only the lines the editor's tests read back (the signature
// on the fifth line, the message lines from the seventh), in the plain copy's
// layout, as "VELK.ASC".
namespace {
void Put(DosHandle h, TextView t) {
  int error = 0;
  DosWrite(h, t.data, t.size, &error);
}
}  // namespace

void SaveMessage(SignatureKind kind) {
  int error = 0;
  DosHandle h = DosCreate(textFilesDir + "VELK.ASC", &error);
  if (h == kNoFile) return;
  Put(h, "rule\r\ncredit\r\nrule\r\n\r\n");
  if (kind == SignRealName) Put(h, SessionState.userName);
  if (kind == SignHandle) Put(h, SessionState.userAlias);
  if (kind == SignAnonymous) Put(h, "A Secret Admirer");
  Put(h, " Blerts..\r\n\r\n");
  for (int i = 11; i >= 1; --i)
    if (!messageLines[i].empty()) {
      Put(h, "    ");
      Put(h, messageLines[i]);
      Put(h, "\r\n");
    }
  Put(h, "\r\nrule\r\n\r\nclose\r\n");
  DosClose(h);
}
