// One door run for an end-to-end test: a scratch folder with fixture host files,
// the door started there, and readers for what the caller saw and what was logged.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/door_process.h"
#include "tests/support/scoped_temp_dir.h"
#include "tools/fixture/fixture_writer.h"

namespace e2e {

/// A single-line host, an ANSI caller at 2400 baud with 24 lines who wants pauses,
/// the log in PARDAVEL.LOG, the given users and areas.
fixture::BbsDescription StandardBbs(std::vector<fixture::UserDescription> users,
                                    std::vector<fixture::AreaDescription> areas = {});
fixture::UserDescription Caller(const std::string& name, uint16_t level = 10);
/// count users named "Caller 001", "Caller 002", ...
std::vector<fixture::UserDescription> Callers(int count);

/// The list rows on a caller's screen as mark and name ("+ Ann"): the rows below
/// the separator line, up to the first empty row.
std::vector<std::string> ListedRowsOf(const CallerScreen& screen);

/// How today's hosts end a call.
enum class HostEnd {
  kSighupThenSigterm,   // Synchronet: SIGHUP; SIGTERM after 5 s
  kOneSighup,           // ENiGMA: node-pty's kill(), once; the terminal stays open
  kCloseLine,           // the pty's master or the socket closes
  kCloseLineAndSighup,  // ENiGMA's socket mode: the socket closes and the pty is killed
};

/// Ends the call the way the host does; false when the door was still there for the
/// host's next step. *took is the time from the hang-up to the door's end.
bool HangUpAs(HostEnd end, DoorProcess& door, std::chrono::steady_clock::duration* took);

class Session {
 public:
  explicit Session(const fixture::BbsDescription& bbs);

  /// Starts the door; a failure to start fails the test.
  void Start(const std::vector<std::string>& args, LineKind kind = LineKind::kPtyStdio,
             const std::map<std::string, std::string>& env = {});
  DoorProcess& door() { return door_; }
  const std::string& dir() const { return dir_.path(); }

  /// The texts of the log lines, each checked for the "> HH:MM:SS  " form.
  std::vector<std::string> LogTexts() const;
  /// The local screen as the door left it.
  std::string Snapshot() const { return FileText(dir() + "snapshot.txt"); }
  /// The list rows on the caller's screen as mark and name ("+ Ann"): the rows
  /// below the separator line, up to the first empty row.
  std::vector<std::string> ListedRows() const;
  /// Ends the closing prompt and waits for the farewell and a normal exit.
  void ExpectNormalEnd(bool closing_prompt = true);

 private:
  test_support::ScopedTempDir dir_;
  DoorProcess door_;
};

}  // namespace e2e
