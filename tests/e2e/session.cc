// Session helpers shared by the end-to-end tests.
#include "tests/e2e/session.h"

#include <signal.h>

#include <cstdio>
#include <regex>

namespace e2e {

namespace {

// ListedRowsOf compares a whole screen row with this text, so the length must be exact: four
// groups of 16 and one of 15 make 79. With one character more or less no list would ever be found.
const char kSeparatorRow[] =  // 79 times U+2500, the PC's 196
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

}  // namespace

fixture::BbsDescription StandardBbs(std::vector<fixture::UserDescription> users,
                                    std::vector<fixture::AreaDescription> areas) {
  fixture::BbsDescription bbs;
  bbs.config = fixture::ConfigDescription{};
  bbs.exit_info = fixture::ExitInfoDescription{};
  bbs.exit_info->baud = 2400;
  bbs.exit_info->name = "Jan de Vries";
  bbs.users = std::move(users);
  // Without areas given, the board still gets one, and its name shows up in the list heading that
  // tests look for.
  if (areas.empty()) areas.push_back({.name = "Algemeen"});
  bbs.areas = std::move(areas);
  return bbs;
}

fixture::UserDescription Caller(const std::string& name, uint16_t level) {
  fixture::UserDescription u;
  u.name = name;
  u.location = "Utrecht";
  u.last_time = "21:05";
  u.last_date = "12-19-26";
  u.level = level;
  return u;
}

std::vector<fixture::UserDescription> Callers(int count) {
  std::vector<fixture::UserDescription> users;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    // The width is a minimum, not a limit: 7 gives "Caller 007", 20000 gives "Caller 20000".
    std::snprintf(name, sizeof name, "Caller %03d", i);
    users.push_back(Caller(name));
  }
  return users;
}

// The host files are written here and not in Start, so a test can still alter them before the door
// runs. A failure is recorded, but construction goes on, since a constructor cannot use ASSERT.
Session::Session(const fixture::BbsDescription& bbs) {
  std::string err;
  EXPECT_TRUE(dir_.ok()) << dir_.error();
  EXPECT_TRUE(fixture::WriteBbs(dir_.path(), bbs, &err)) << err;
}

void Session::Start(const std::vector<std::string>& args, LineKind kind,
                    const std::map<std::string, std::string>& env) {
  std::string err;
  // A failed ASSERT leaves only this method; the calling test carries on with a door that did not
  // start.
  ASSERT_TRUE(door_.Start(dir(), args, kind, env, &err)) << err;
}

std::vector<std::string> Session::LogTexts() const {
  static const std::regex kLine("> [0-9]{2}:[0-9]{2}:[0-9]{2}  (.*)");
  std::vector<std::string> texts;
  for (const std::string& line : FileLines(dir() + "PARDAVEL.LOG")) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, kLine)) << "log line: " << line;
    // After a failed match m is empty, so the raw line is kept and the result still has one entry
    // per log line.
    texts.push_back(m.size() > 1 ? m[1].str() : line);
  }
  return texts;
}

std::vector<std::string> ListedRowsOf(const CallerScreen& screen) {
  std::vector<std::string> rows;
  bool in_list = false;
  for (const std::string& row : screen.Rows()) {
    if (row == kSeparatorRow) {
      in_list = true;
    } else if (row.empty()) {
      in_list = false;
    } else if (in_list) {
      // Skips the mark and its space, then takes at most 36 bytes of name. The padding goes next:
      // "+ Ann" followed by blanks becomes "+ Ann", and an all-blank name becomes empty, because
      // npos + 1 is 0.
      std::string name = row.substr(2, std::min<size_t>(36, row.size() - 2));
      name.erase(name.find_last_not_of(' ') + 1);
      rows.push_back(row.substr(0, 2) + name);
    }
  }
  return rows;
}

std::vector<std::string> Session::ListedRows() const { return ListedRowsOf(door_.screen()); }

bool HangUpAs(HostEnd end, DoorProcess& door, std::chrono::steady_clock::duration* took) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  bool ended = false;
  switch (end) {
    case HostEnd::kSighupThenSigterm:
      door.Signal(SIGHUP);
      ended = door.WaitForExit(std::chrono::milliseconds(5000));
      if (!ended) {
        // The result stays false even if SIGTERM ends the door; *took then covers both waits, up
        // to about ten seconds.
        door.Signal(SIGTERM);
        (void)door.WaitForExit(std::chrono::milliseconds(5000));
      }
      break;
    case HostEnd::kOneSighup:
      door.Signal(SIGHUP);
      ended = door.WaitForExit(std::chrono::milliseconds(5000));
      break;
    case HostEnd::kCloseLine:
      door.HangUp();
      ended = door.WaitForExit(std::chrono::milliseconds(5000));
      break;
    case HostEnd::kCloseLineAndSighup:
      door.HangUp();
      door.Signal(SIGHUP);
      ended = door.WaitForExit(std::chrono::milliseconds(5000));
      break;
  }
  *took = Clock::now() - t0;
  return ended;
}

// Pass false when the list was stopped early and the door goes straight to its farewell.
void Session::ExpectNormalEnd(bool closing_prompt) {
  if (closing_prompt) {
    EXPECT_TRUE(door_.WaitFor("] to continue.")) << door_.screen().Text();
    door_.Type("\r");
  }
  EXPECT_TRUE(door_.WaitFor("Thanks for using the Vostrelline Pardavel 2.0e, See ya!"))
      << door_.screen().Text();
  // The exit status below means something only once the process is gone, hence ASSERT here.
  ASSERT_TRUE(door_.WaitForExit());
  EXPECT_TRUE(door_.exited_normally());
  EXPECT_EQ(door_.exit_code(), 0);
}

}  // namespace e2e
