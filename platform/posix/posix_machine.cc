// PosixMachine: building the services in dependency order (line first, so the
// local terminal can be told apart from it; the speaker before the screen that
// beeps on it), the sysop's shell around the terminal, and the way out. exit()
// also runs Shutdown, for a way out that skips the exit chain; the last resort
// (last_resort.h) covers the failures that cannot take either.
#include "platform/posix/posix_machine.h"

#include <cstdlib>

#include "platform/posix/before_wait.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/host_line.h"
#include "platform/posix/last_resort.h"
#include "platform/posix/line_choice.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_multitasker.h"
#include "platform/posix/posix_time_zone.h"
#include "platform/posix/run_program.h"
#include "platform/posix/snapshot.h"
#include "platform/posix/speakers.h"
#include "platform/posix/sqlite_databases.h"
#include "platform/posix/start_descriptors.h"
#include "platform/posix/sysop_notes.h"
#include "platform/posix/terminal_mirror.h"
#include "platform/screen_buffer.h"

namespace {
PosixMachine* g_live = nullptr;  // the machine exit() shuts down
bool g_atexit_registered = false;
// How long the way out and the shell's start wait for a slow sysop's terminal to
// take the last drawing; a stalled one is given up after this.
constexpr int kTerminalWaitMs = 1000;

void ShutdownAtExit() {
  if (g_live != nullptr) g_live->Shutdown();
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = getenv(name);
  return v != nullptr ? v : fallback;
}
}  // namespace

PosixMachine::PosixMachine() = default;

std::unique_ptr<PosixMachine> PosixMachine::Create(int argc, char** argv, std::string* err) {
  return Make(argc, argv, HostSetup{}, false, err);
}

std::unique_ptr<PosixMachine> PosixMachine::Create(int argc, char** argv, const HostSetup& host,
                                                   std::string* err) {
  return Make(argc, argv, host, false, err);
}

std::unique_ptr<PosixMachine> PosixMachine::CreateRefusable(int argc, char** argv,
                                                            const HostSetup& host,
                                                            std::string* refusal) {
  refusal->clear();
  return Make(argc, argv, host, true, refusal);
}

std::unique_ptr<PosixMachine> PosixMachine::Make(int argc, char** argv, const HostSetup& host,
                                                 bool refusable, std::string* err) {
  std::unique_ptr<PosixMachine> m(new PosixMachine());
  if (!m->Build(argc, argv, host, refusable, err)) return nullptr;
  m->previous_ = SetMachine(Machine{m->line_.get(), m->keyboard_.get(), m->screen_.get(),
                                    m->speaker_.get(), m->clock_.get(), m->dos_.get(),
                                    m->multitasker_.get(), g_posix_time_zone, g_sqlite_databases});
  m->wired_ = true;
  g_live = m.get();
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    atexit(ShutdownAtExit);
  }
  return m;
}

bool PosixMachine::Build(int argc, char** argv, const HostSetup& host, bool refusable,
                         std::string* err) {
  LineChoice choice = host.line;
  const char* line_env = getenv("PARDAVEL_LINE");
  bool line_ok = true;
  if (!host.line_given && (line_env != nullptr || !host.under_host)) {
    line_ok = ParseLineChoice(line_env, &choice, err);
  }
  // Before the door opens anything: a line descriptor that is not there is refused.
  if (line_ok) line_ok = TakeStartDescriptors(choice, err);
  if (!line_ok && !refusable) return false;
  InstallHangupHandling();  // from the start: a hang-up during start-up kills nothing
  InstallLastResort();
  if (!line_ok) {
    choice = LineChoice{};  // never opened: the door only logs the refusal and ends
  } else if (choice.kind == LineChoice::Kind::kStdio) {
    NoteCallersLine(0);
    NoteCallersLine(1);
  } else if (choice.kind == LineChoice::Kind::kFd) {
    NoteCallersLine(choice.fd);
  }
  line_ = std::make_unique<PosixFossil>(choice);
  if (!line_ok) {
    no_terminal_why_ = *err;  // the terminal is left alone as well
  } else if (!OpenTerminal(choice, host, err)) {
    if (!refusable) return false;
    terminal_.reset();
    no_terminal_why_ = *err;
  }
  int term_fd = terminal_ ? terminal_->fd() : -1;
  SetSysopTerminalForHangup(term_fd);  // its going away is no hang-up of a remote caller
  if (terminal_) {
    NoteSysopTerminal(term_fd);
    int rows = 0, cols = 0;
    terminal_->Size(&rows, &cols);
    std::string note = TerminalMirror::NotShownNote(rows, cols);
    if (!note.empty()) WriteNote(note);  // once, before the mirror draws over it
  }
  // A speaker that cannot work is silent; the door runs on and can log why.
  const std::string speaker = EnvOr("PARDAVEL_SPEAKER", "none");
  audible_ = !speaker.empty() && speaker != "none";
  speaker_ = MakePosixSpeaker(speaker, term_fd, &warning_);
  screen_ = std::make_unique<ScreenBuffer>(speaker_.get());
  // The mirror draws before every wait of its own accord.
  if (terminal_) {
    TerminalMirror::InstallResizeSignal();
    mirror_ = std::make_unique<TerminalMirror>(*screen_, term_fd);
  }
  keyboard_ = std::make_unique<PosixKeyboard>(term_fd);
  clock_ = MakePosixClock();
  dos_ = std::make_unique<PosixDos>(argc, argv);
  dos_->set_exec([this](std::string_view program, std::string_view args, std::string* why) {
    return ExecForSysop(program, args, why);
  });
  multitasker_ =
      std::make_unique<PosixMultitasker>(line_.get(), keyboard_.get(), mirror_ != nullptr);
  multitasker_->WatchMirror(mirror_.get());
  snapshot_path_ = EnvOr("PARDAVEL_SNAPSHOT", "");
  return true;
}

// Under a host the controlling terminal, if any, is the caller's or the host's own
// console: the mirror, the status line and the sysop keys would land there. So only
// a terminal the sysop names is used.
bool PosixMachine::OpenTerminal(const LineChoice& choice, const HostSetup& host, std::string* err) {
  int line_fds[2] = {-1, -1};  // the serial and TCP lines are never a terminal of ours
  if (choice.kind == LineChoice::Kind::kStdio) {
    line_fds[0] = 0;
    line_fds[1] = 1;
  } else if (choice.kind == LineChoice::Kind::kFd) {
    line_fds[0] = choice.fd;
  }
  const std::string local = EnvOr("PARDAVEL_LOCAL", host.under_host ? "none" : "tty");
  terminal_ = LocalTerminal::Open(local, line_fds, 2, err);
  if (!terminal_) {
    if (local == "none") {
      no_terminal_why_ = "PARDAVEL_LOCAL=none";
    } else if (local == "tty" || local.empty()) {
      no_terminal_why_ = "no terminal of the door's own (PARDAVEL_LOCAL=tty)";
    } else {
      no_terminal_why_ = "PARDAVEL_LOCAL=" + local + " gave no terminal to use";
    }
    return err->empty();
  }
  return terminal_->EnterRaw(err);
}

// On the door's own controlling terminal the shell shares the door's session, as
// a program started from it would; a terminal named by PARDAVEL_LOCAL becomes the
// shell's own, so that its job control and its Ctrl-C work there.
int PosixMachine::ExecForSysop(std::string_view program, std::string_view args, std::string* why) {
  RunBeforeWait();  // the caller has the message, the mirror the cleared screen
  if (!terminal_) return RunProgram(program, args, -1, TerminalSession::kShared, why);
  const bool was_raw = terminal_->raw();
  if (mirror_) mirror_->HandOver(kTerminalWaitMs);
  terminal_->Restore();
  terminal_->SetBlocking(true);  // the shell's streams share the descriptor
  const TerminalSession session =
      terminal_->controlling() ? TerminalSession::kShared : TerminalSession::kOwn;
  int code = RunProgram(program, args, terminal_->fd(), session, why);
  terminal_->SetBlocking(false);
  terminal_->ReclaimForeground();
  std::string err;  // a terminal gone during the shell: the keyboard finds it gone
  if (was_raw) (void)terminal_->EnterRaw(&err);
  if (mirror_) mirror_->RedrawAll();
  return code;
}

void PosixMachine::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  RunBeforeWait();
  std::string err;
  if (!snapshot_path_.empty() && screen_ && !WriteSnapshot(*screen_, snapshot_path_, &err)) {
    exit_notes_.push_back("PARDAVEL_SNAPSHOT: " + err);
  }
  if (terminal_) {
    if (mirror_) mirror_->Leave(kTerminalWaitMs);
    terminal_->Restore();
  }
  for (const std::string& note : exit_notes_) WriteNote(note);
  exit_notes_.clear();
}

PosixMachine::~PosixMachine() {
  Shutdown();
  if (multitasker_) multitasker_->WatchMirror(nullptr);
  mirror_.reset();
  NoteSysopTerminal(-1);  // its descriptor closes with the terminal
  SetSysopTerminalForHangup(-1);
  if (g_live == this) g_live = nullptr;
  if (wired_) SetMachine(previous_);
}
