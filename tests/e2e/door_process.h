// The real door as the end-to-end tests run it: the one process harness of
// tests/support, started in a scratch folder the way a host starts it, with
// libvterm screens for the caller's terminal and the sysop's, so the tests read
// the screens a caller and a sysop would see rather than bytes.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/caller_screen.h"
#include "tests/support/door_process.h"

namespace e2e {

using std::chrono::milliseconds;
using test_support::ChildrenOf;
using test_support::FileLines;
using test_support::FileText;
using test_support::LineKind;
using test_support::ProcStat;
using test_support::ReadProcStat;
using test_support::TelnetPeer;

class DoorProcess : public test_support::DoorProcess {
 public:
  /// Starts the door in dir (which ends in '/') with the arguments, from a clean
  /// environment: RA the folder, no speaker, the final screen kept in
  /// snapshot.txt, standard error in stderr.txt there; env adds to (or, with an
  /// empty value, removes from) it. False with *err on failure.
  [[nodiscard]] bool Start(const std::string& dir, const std::vector<std::string>& args,
                           LineKind kind, const std::map<std::string, std::string>& env,
                           std::string* err);

  /// Before Start: the program the host runs instead of the door itself (a wrapper
  /// script that starts it, as Talisman needs one).
  void set_program(std::string path) { program_ = std::move(path); }

  /// The sysop's terminal changes size, as a resized window does; the screen that
  /// reads it follows.
  void ResizeTerminal(int rows, int cols);
  /// Pumps the line until the screen shows text, or the time is up.
  [[nodiscard]] bool WaitFor(std::string_view text, milliseconds timeout = milliseconds(10000));
  /// Pumps until the sysop's mirror shows text, or the time is up.
  [[nodiscard]] bool WaitForSysop(std::string_view text,
                                  milliseconds timeout = milliseconds(10000));
  const CallerScreen& screen() const { return *screen_; }
  const CallerScreen& sysop_screen() const { return *sysop_screen_; }

 private:
  std::string program_ = PARDAVEL_BINARY;
  std::unique_ptr<CallerScreen> screen_;
  std::unique_ptr<CallerScreen> sysop_screen_;
};

/// The program run to its end in dir with its standard output kept, the door's
/// environment as for DoorProcess with RA unset; the exit code, or -1.
int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out);

}  // namespace e2e
