// The notes' target, kept in plain file-scope values that a signal handler may
// read: whether standard error is the caller's line (decided when the line is
// named), and the descriptor that reaches standard error; and the write that never
// waits for it.
#include "platform/posix/sysop_notes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/text.h"
#include "platform/posix/descriptors.h"

namespace {
const char* volatile g_program = "";
volatile sig_atomic_t g_quiet = 0;       // standard error is the caller's line
volatile sig_atomic_t g_through_fd = 2;  // where a note is written

// A note is never worth a hang: standard error may be a pipe that nobody reads,
// and full. Nothing here waits: a socket is sent to with MSG_DONTWAIT, anything
// else is made non-blocking for the moment of the write (the host shares that
// open file, so its flags are put back at once). What does not fit is dropped; a
// pipe takes a note (less than PIPE_BUF) whole or not at all.
ssize_t WriteWithoutWaiting(int fd, const char* data, size_t n, bool socket) {
  if (socket) return send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  ssize_t put = write(fd, data, n);
  const int saved = errno;
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
  errno = saved;
  return put;
}

// Async-signal-safe, as every call in it is.
void WriteAll(int fd, const char* data, size_t n) {
  struct stat st {};
  const bool socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  while (n > 0) {
    ssize_t put = WriteWithoutWaiting(fd, data, n, socket);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // full, or gone: the note is lost, the door goes on
    data += put;
    n -= static_cast<size_t>(put);
  }
}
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
  WriteAll(g_through_fd, line.data(), line.size());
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
  WriteAll(g_through_fd, line, n);
}

void ResetNotes() {
  g_program = "";
  g_quiet = 0;
  g_through_fd = 2;
}
