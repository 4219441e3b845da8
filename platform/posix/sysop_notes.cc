// The notes' target, kept in plain file-scope values that a signal handler may
// read: whether standard error is the caller's line (decided when the line is
// named), and the descriptor that reaches standard error without blocking.
#include "platform/posix/sysop_notes.h"

#include <signal.h>

#include <cstring>
#include <string>

#include "base/text.h"
#include "platform/posix/descriptors.h"

namespace {
const char* volatile g_program = "";
volatile sig_atomic_t g_quiet = 0;       // standard error is the caller's line
volatile sig_atomic_t g_through_fd = 2;  // where a note is written

}  // namespace

void SetNoteProgram(const char* name) { g_program = name; }

void NoteCallersLine(int fd) {
  if (fd >= 0 && SameFile(2, fd)) g_quiet = 1;
}

void NoteSysopTerminal(int fd) { g_through_fd = fd >= 0 && SameFile(2, fd) ? fd : 2; }

std::string PrintableNote(std::string_view text) {
  std::string out(text);
  BlankControls(out.data(), out.size(), '?');
  return out;
}

void WriteNote(std::string_view text) {
  if (g_quiet) return;
  std::string line = std::string(g_program) + ": " + PrintableNote(text) + "\n";
  // A terminal that takes nothing loses the note.
  (void)WriteWhole(g_through_fd, line.data(), line.size());
}

void WriteNoteFromSignal(const char* text) {
  if (g_quiet) return;
  char line[256];
  size_t n = 0;
  for (const char* part : {static_cast<const char*>(g_program), ": ", text}) {
    size_t len = std::strlen(part);
    if (len > sizeof line - 1 - n) len = sizeof line - 1 - n;
    for (size_t i = 0; i < len; ++i)
      line[n + i] = IsControlByte(static_cast<uint8_t>(part[i])) ? '?' : part[i];
    n += len;
  }
  line[n++] = '\n';
  (void)WriteWhole(g_through_fd, line, n);
}

void ResetNotes() {
  g_program = "";
  g_quiet = 0;
  g_through_fd = 2;
}
