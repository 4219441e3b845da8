// The one machine factory: reads PARDAVEL_LINE, PARDAVEL_LOCAL, PARDAVEL_SPEAKER
// and PARDAVEL_SNAPSHOT, builds every real POSIX service, wires them with
// SetMachine, and on the way out flushes the line, writes the snapshot, hands the
// terminal back and then writes the sysop's notes on standard error.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

class Clock;
class LocalTerminal;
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

 private:
  PosixMachine();
  [[nodiscard]] bool Build(int argc, char** argv, std::string* err);
  [[nodiscard]] bool OpenTerminal(const LineChoice& choice, std::string* err);
  /// The sysop's program, with the terminal in its normal mode while it runs.
  int ExecForSysop(std::string_view program, std::string_view args);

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
  std::vector<std::string> exit_notes_;
  Machine previous_;
  bool wired_ = false;
  bool shut_down_ = false;
};
