// Sixty-four doors at once on one multi-line BBS: each node has its own EXITINFO.BBS
// and a caller on a socket paging through the whole list; all share CONFIG.RA, the
// user files and one log, which SHARE-style region locks guard. Every door must end
// with exit code 0 and the log must hold 64 whole entry lines and 64 exit lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/scoped_temp_dir.h"
#include "tools/fixture/description.h"
#include "tools/fixture/fixture_writer.h"

namespace {

using std::chrono::milliseconds;
using test_support::DoorLaunch;
using test_support::DoorOutcome;
using test_support::DoorProcess;
using test_support::LineKind;

constexpr int kDoors = 64;

// The sample BBS made multi-line, with the user files and the log named by full
// path, and one node directory per door holding that node's EXITINFO.BBS.
void WriteSystem(const std::string& root) {
  fixture::BbsDescription bbs;
  std::string err;
  ASSERT_TRUE(fixture::ParseDescription(fixture::SampleDescription(), &bbs, &err)) << err;
  ASSERT_TRUE(bbs.config.has_value());
  bbs.config->multi_line = true;
  bbs.config->user_dir = root;
  bbs.config->log_name = root + "PARDAVEL.LOG";
  bbs.exit_info.reset();
  ASSERT_TRUE(fixture::WriteBbs(root, bbs, &err)) << err;
  for (int node = 1; node <= kDoors; ++node) {
    fixture::ExitInfoDescription caller;
    caller.baud = 38400;
    caller.name = "Caller " + std::to_string(node);
    caller.ansi = true;
    caller.pause = true;
    caller.screen_lines = 24;
    std::string dir = root + "node" + std::to_string(node);
    std::filesystem::create_directory(dir);
    ASSERT_TRUE(fixture::WriteExitInfo(dir + "/EXITINFO.BBS", caller, &err)) << err;
  }
}

struct CallerReport {
  int pages = 0;
  bool finished_script = false;
  std::string failure;
  DoorOutcome outcome;
};

// One caller: Enter at the search, All at the area question, Enter at every page
// and at the closing prompt, then the line is read until the door hangs up.
void CallOneDoor(const std::string& root, int node, CallerReport* report) {
  DoorLaunch launch;
  launch.binary = PARDAVEL_DOOR_BINARY;
  launch.dir = root + "node" + std::to_string(node);
  launch.args = {"-T:60", "-Area:1", "-N:" + std::to_string(node)};
  launch.env = {{"RA", root}, {"PARDAVEL_LOCAL", "none"}};
  launch.line = node % 2 == 0 ? LineKind::kSocketTelnet : LineKind::kSocket;
  DoorProcess caller;
  constexpr milliseconds kWaitMs(60000);
  if (!caller.Start(launch, &report->failure)) return;
  if (!caller.Expect("Searchstring: ", kWaitMs) || !caller.Send("\r")) {
    report->failure = "no search prompt; got: " + caller.tail();
  } else if (!caller.Expect("] :", kWaitMs) || !caller.Send("a")) {
    report->failure = "no area question; got: " + caller.tail();
  } else {
    for (;;) {
      int which = caller.ExpectOneOf({"] to Stop.", "] to continue."}, kWaitMs);
      if (which < 0) {
        report->failure = "no paging prompt; got: " + caller.tail();
        break;
      }
      if (!caller.Send("\r")) break;
      if (which == 1) {
        report->finished_script = caller.Expect("See ya!", kWaitMs) && caller.DrainToEnd(kWaitMs);
        if (!report->finished_script) report->failure = "no farewell; got: " + caller.tail();
        break;
      }
      ++report->pages;
    }
  }
  report->outcome = caller.Finish(kWaitMs);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Load, SixtyFourDoorsOnOneHostShareTheLogWithoutLosingALine) {
  test_support::ScopedTempDir root;
  ASSERT_TRUE(root.ok()) << root.error();
  WriteSystem(root.path());
  if (HasFatalFailure()) return;

  std::vector<CallerReport> reports(kDoors);
  std::vector<std::thread> callers;
  for (int i = 0; i < kDoors; ++i)
    callers.emplace_back(CallOneDoor, root.path(), i + 1, &reports[static_cast<size_t>(i)]);
  for (auto& t : callers) t.join();

  for (int i = 0; i < kDoors; ++i) {
    const CallerReport& r = reports[static_cast<size_t>(i)];
    SCOPED_TRACE("node " + std::to_string(i + 1));
    EXPECT_TRUE(r.finished_script) << r.failure;
    EXPECT_GE(r.pages, 1) << "the sample has more users than one page holds";
    EXPECT_EQ(r.outcome.signal, 0);
    EXPECT_EQ(r.outcome.exit_code, 0);
  }

  std::string log = ReadFile(root.path() + "PARDAVEL.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "the last line is cut";
  const std::regex entry(R"(> \d\d:\d\d:\d\d  User entered Pardavel 2\.0e on node (\d+)\.)");
  const std::regex exit_line(R"(> \d\d:\d\d:\d\d  User left Pardavel 2\.0e)");
  std::set<int> entered;
  int exits = 0, others = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty() || line.back() != '\r') << "not a whole line: " << line;
    line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      EXPECT_TRUE(entered.insert(std::stoi(m[1])).second) << "node logged twice: " << line;
    } else if (std::regex_match(line, exit_line)) {
      ++exits;
    } else {
      ++others;
      ADD_FAILURE() << "a mixed or foreign line: " << line;
    }
  }
  EXPECT_EQ(entered.size(), static_cast<size_t>(kDoors));
  EXPECT_EQ(exits, kDoors);
  EXPECT_EQ(others, 0);
}

}  // namespace
