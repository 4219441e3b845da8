// PosixMachine: building the services in dependency order (line first, so the
// local terminal can be told apart from it; the speaker before the screen that
// beeps on it), the sysop's shell around the terminal, and the way out. exit()
// also runs Shutdown, for a way out that skips the exit chain.
#include "platform/posix/posix_machine.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/posix/before_wait.h"
#include "platform/posix/factories.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_choice.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_multitasker.h"
#include "platform/posix/run_program.h"
#include "platform/posix/snapshot.h"
#include "platform/posix/speakers.h"
#include "platform/posix/terminal_mirror.h"
#include "platform/screen_buffer.h"

namespace {
PosixMachine* g_live = nullptr;  // the machine exit() shuts down
bool g_atexit_registered = false;

void ShutdownAtExit() {
  if (g_live != nullptr) g_live->Shutdown();
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = getenv(name);
  return v != nullptr ? v : fallback;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

PosixMachine::PosixMachine() = default;

std::unique_ptr<PosixMachine> PosixMachine::Create(int argc, char** argv, std::string* err) {
  std::unique_ptr<PosixMachine> m(new PosixMachine());
  if (!m->Build(argc, argv, err)) return nullptr;
  m->previous_ =
      SetMachine(Machine{m->line_.get(), m->keyboard_.get(), m->screen_.get(), m->speaker_.get(),
                         m->clock_.get(), m->dos_.get(), m->multitasker_.get()});
  m->wired_ = true;
  g_live = m.get();
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    atexit(ShutdownAtExit);
  }
  return m;
}

bool PosixMachine::Build(int argc, char** argv, std::string* err) {
  LineChoice choice;
  if (!ParseLineChoice(getenv("PARDAVEL_LINE"), &choice, err)) return false;
  InstallHangupHandling();  // from the start: a hang-up during start-up kills nothing
  line_ = std::make_unique<PosixFossil>(choice);
  if (!OpenTerminal(choice, err)) return false;
  int term_fd = terminal_ ? terminal_->fd() : -1;
  // A speaker that cannot work is silent; the door runs on and can log why.
  speaker_ = MakePosixSpeaker(EnvOr("PARDAVEL_SPEAKER", "none"), term_fd, &warning_);
  screen_ = std::make_unique<ScreenBuffer>(speaker_.get());
  // The mirror draws before every wait of its own accord.
  if (terminal_) mirror_ = std::make_unique<TerminalMirror>(*screen_, term_fd);
  keyboard_ = std::make_unique<PosixKeyboard>(term_fd);
  clock_ = MakePosixClock();
  dos_ = std::make_unique<PosixDos>(argc, argv);
  dos_->set_exec([this](std::string_view program, std::string_view args) {
    return ExecForSysop(program, args);
  });
  multitasker_ =
      std::make_unique<PosixMultitasker>(line_.get(), keyboard_.get(), mirror_ != nullptr);
  snapshot_path_ = EnvOr("PARDAVEL_SNAPSHOT", "");
  return true;
}

bool PosixMachine::OpenTerminal(const LineChoice& choice, std::string* err) {
  int line_fds[2] = {-1, -1};  // the serial and TCP lines are never a terminal of ours
  if (choice.kind == LineChoice::Kind::kStdio) {
    line_fds[0] = 0;
    line_fds[1] = 1;
  } else if (choice.kind == LineChoice::Kind::kFd) {
    line_fds[0] = choice.fd;
  }
  terminal_ = LocalTerminal::Open(EnvOr("PARDAVEL_LOCAL", "tty"), line_fds, 2, err);
  if (!terminal_) return err->empty();
  return terminal_->EnterRaw(err);
}

int PosixMachine::ExecForSysop(std::string_view program, std::string_view args) {
  RunBeforeWait();  // the caller has the message, the mirror the cleared screen
  int fd = terminal_ ? terminal_->fd() : -1;
  bool was_raw = terminal_ && terminal_->raw();
  if (fd >= 0) WriteAll(fd, "\033[0m\033[H\033[2J\033[?25h");
  if (terminal_) terminal_->Restore();
  int code = RunProgram(program, args, fd);
  if (terminal_) terminal_->ReclaimForeground();
  std::string err;  // a terminal gone during the shell: the keyboard finds it gone
  if (was_raw) (void)terminal_->EnterRaw(&err);
  if (mirror_) mirror_->RedrawAll();
  return code;
}

void PosixMachine::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  RunBeforeWait();
  if (!snapshot_path_.empty() && screen_) (void)WriteSnapshot(*screen_, snapshot_path_);
  if (terminal_) {
    WriteAll(terminal_->fd(), "\033[0m\033[?25h\r\n");
    terminal_->Restore();
  }
}

PosixMachine::~PosixMachine() {
  Shutdown();
  if (g_live == this) g_live = nullptr;
  if (wired_) SetMachine(previous_);
}
