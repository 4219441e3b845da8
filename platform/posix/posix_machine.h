// The one machine factory: reads PARDAVEL_LINE, PARDAVEL_LOCAL, PARDAVEL_SPEAKER
// and PARDAVEL_SNAPSHOT, builds every real POSIX service, wires them with
// SetMachine, and on the way out flushes the line, writes the snapshot, hands the
// terminal back and then writes the sysop's notes on standard error. Under a host
// (a drop file names the call) the line is the host's and no sysop's terminal is
// used unless PARDAVEL_LOCAL names one. For the door it also comes up refused,
// without line and terminal, to log why it ends.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

class Clock;
class LocalTerminal;
struct HostSetup;
struct LineChoice;
class PosixDos;
class PosixFossil;
class PosixKeyboard;
class PosixMultitasker;
class ScreenBuffer;
class Speaker;
class TerminalMirror;

class PosixMachine {
 public:
  /// Null with *err when the environment names a line or terminal that cannot be
  /// had. The wiring is in force until the machine is destroyed.
  static std::unique_ptr<PosixMachine> Create(int argc, char** argv, std::string* err);
  /// The same for a call a host names with a drop file: host.line is the line
  /// unless PARDAVEL_LINE is set; the sysop's terminal is PARDAVEL_LOCAL's only.
  static std::unique_ptr<PosixMachine> Create(int argc, char** argv, const HostSetup& host,
                                              std::string* err);
  /// As Create, but where Create would give up the machine comes up all the same,
  /// with no line that could open and no terminal, and *refusal says why: the door
  /// can still read its host files and put the refusal in the host's log.
  static std::unique_ptr<PosixMachine> CreateRefusable(int argc, char** argv, const HostSetup& host,
                                                       std::string* refusal);
  ~PosixMachine();
  PosixMachine(const PosixMachine&) = delete;
  PosixMachine& operator=(const PosixMachine&) = delete;

  /// Flushes the line and the mirror, writes the snapshot, restores the terminal,
  /// then writes the notes kept for the end. Safe to call more than once (the exit
  /// chain, then the destructor or exit()).
  void Shutdown();
  /// A line for standard error once the terminal is restored (sysop_notes.h).
  void AddExitNote(std::string text) { exit_notes_.push_back(std::move(text)); }

  ScreenBuffer& screen() { return *screen_; }
  PosixFossil& line() { return *line_; }
  /// Why a service fell back to a lesser form (a silent speaker), or empty.
  const std::string& warning() const { return warning_; }
  /// Null when no local terminal is in use.
  LocalTerminal* terminal() { return terminal_.get(); }
  /// Why there is no local terminal ("PARDAVEL_LOCAL=none", ...); empty with one.
  const std::string& no_terminal_why() const { return no_terminal_why_; }
  /// Someone sees or hears the local screen: a sysop's terminal shows it, a snapshot
  /// is written of it, or a speaker plays its bells and music. Otherwise drawing it
  /// is work for nobody.
  bool screen_shown() const { return terminal_ != nullptr || !snapshot_path_.empty() || audible_; }

 private:
  PosixMachine();
  static std::unique_ptr<PosixMachine> Make(int argc, char** argv, const HostSetup& host,
                                            bool refusable, std::string* err);
  /// refusable: a line or terminal that cannot be had is left out, *err kept.
  [[nodiscard]] bool Build(int argc, char** argv, const HostSetup& host, bool refusable,
                           std::string* err);
  [[nodiscard]] bool OpenTerminal(const LineChoice& choice, const HostSetup& host,
                                  std::string* err);
  /// The sysop's program, with the terminal in its normal mode while it runs.
  int ExecForSysop(std::string_view program, std::string_view args, std::string* why);

  std::unique_ptr<PosixFossil> line_;
  std::unique_ptr<LocalTerminal> terminal_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<ScreenBuffer> screen_;
  std::unique_ptr<TerminalMirror> mirror_;
  std::unique_ptr<PosixKeyboard> keyboard_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<PosixDos> dos_;
  std::unique_ptr<PosixMultitasker> multitasker_;
  std::string snapshot_path_;
  std::string warning_;
  std::string no_terminal_why_;
  std::vector<std::string> exit_notes_;
  Machine previous_;
  bool audible_ = false;  // PARDAVEL_SPEAKER names a speaker other than none
  bool wired_ = false;
  bool shut_down_ = false;
};
