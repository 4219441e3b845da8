// The log: the line format under a fake clock, wrapping of long texts, where the
// file goes, the lock requests and their retries as the fault-plan Dos records
// them, the SHARE probe, and many processes appending to one log at once.
#include "kit/host/error_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/faulty_dos.h"
#include "platform/fake/recording_speaker.h"
#include "platform/screen_buffer.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tests/support/world_reset.h"

namespace {

using Req = FaultyDos::LockRequest;

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class ErrorLogTest : public ::testing::Test {
 protected:
  ErrorLogTest() : machine_(Wiring()) {
    clock_.Set(9, 5, 7, 0);
    g_door.settings.ErrorLogName = "PARDAVEL.LOG";
  }

  Machine Wiring() {
    Machine m;
    m.dos = &dos_;
    m.screen = &screen_;
    m.clock = &clock_;
    m.speaker = &speaker_;
    return m;
  }

  std::string Log(const std::string& name = "PARDAVEL.LOG") {
    return test_support::ReadFileText(scratch_.Sub(name));
  }
  // The lock requests with the handle left out, for comparing with a table.
  std::vector<Req> Requests() {
    std::vector<Req> out = dos_.lock_requests();
    for (Req& r : out) r.handle = 0;
    return out;
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  test_support::TestDos posix_;
  FaultyDos dos_{&posix_};
  ScreenBuffer screen_;
  FakeClock clock_;
  RecordingSpeaker speaker_;  // the pauses between lock requests, the clock left alone
  test_support::ScopedMachine machine_;
};

TEST_F(ErrorLogTest, LineFormat) {
  struct Case {
    const char* name;
    int h, m, s;
    std::string text;
    std::string want;
  } cases[] = {
      {"single letter, leading zeros", 9, 5, 7, "X", "> 09:05:07  X\r\n"},
      {"midnight, empty text", 0, 0, 0, "", "> 00:00:00  \r\n"},
      {"blanks in the text stay", 23, 59, 59, " a  b ", "> 23:59:59   a  b \r\n"},
      {"55 characters make 69 bytes", 12, 30, 0, std::string(55, 'x'),
       "> 12:30:00  " + std::string(55, 'x') + "\r\n"},
      {"control bytes become blanks", 1, 2, 3, "a\r\nb\x1a", "> 01:02:03  a  b \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(scratch_.Sub("PARDAVEL.LOG"));
    clock_.Set(c.h, c.m, c.s, 0);
    WriteErrorLog(c.text);
    EXPECT_EQ(Log(), c.want);
    EXPECT_LE(Log().size(), 69u);
  }
}

TEST_F(ErrorLogTest, LongTextsWrapOntoWholeLines) {
  struct Case {
    const char* name;
    size_t length;
    std::vector<size_t> want_pieces;
  } cases[] = {
      {"56 characters", 56, {55, 1}},
      {"120 characters", 120, {55, 55, 10}},
      {"beyond 255 characters is cut", 300, {55, 55, 55, 55, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(scratch_.Sub("PARDAVEL.LOG"));
    dos_.ClearRecord();
    g_door.settings.UseShare = true;
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    WriteErrorLog(text);
    std::vector<std::string> lines = SplitCrLf(Log());
    ASSERT_EQ(lines.size(), c.want_pieces.size());
    size_t at = 0, offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], "> 09:05:07  " + text.substr(at, c.want_pieces[i]));
      at += c.want_pieces[i];
      // Each line lies inside its own 69-byte lock at the end it found.
      EXPECT_EQ(Requests()[2 * i], (Req{0, 0, static_cast<uint32_t>(offset), 69}));
      EXPECT_EQ(Requests()[2 * i + 1], (Req{0, 1, static_cast<uint32_t>(offset), 69}));
      offset += lines[i].size() + 2;
    }
  }
}

TEST_F(ErrorLogTest, CreatesThenAppendsNeverTruncates) {
  const std::string kDeep = std::string(90, 'a') + "/" + std::string(90, 'b');
  std::ofstream(scratch_.Sub("OLD.LOG"), std::ios::binary) << "kept\r\n";
  std::ofstream(scratch_.Sub("Case.Log"), std::ios::binary) << "kept\r\n";
  struct Case {
    const char* name;
    std::string log_name;
    std::string file;  // where the lines must land, relative to the scratch dir
    std::string before;
  } cases[] = {
      {"missing file is created", "NEW.LOG", "NEW.LOG", ""},
      {"existing file is appended to", "OLD.LOG", "OLD.LOG", "kept\r\n"},
      {"name found without regard to case", "CASE.LOG", "Case.Log", "kept\r\n"},
      {"empty name: ERROR.LOG here", "", "ERROR.LOG", ""},
      {"a path in the name", "logs/node1.log", "logs/node1.log", ""},
      // A drop-file host's log path may be longer than CONFIG.RA's field.
      {"a long path kept whole", scratch_.Sub(kDeep + "/node1.log"), kDeep + "/node1.log", ""},
  };
  std::filesystem::create_directories(scratch_.Sub("logs"));
  std::filesystem::create_directories(scratch_.Sub(kDeep));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_door.settings.ErrorLogName = c.log_name;
    WriteErrorLog("one");
    WriteErrorLog("two");
    EXPECT_EQ(Log(c.file), c.before + "> 09:05:07  one\r\n> 09:05:07  two\r\n");
    EXPECT_EQ(FileMode(), kModeReadDenyNone);
  }
}

TEST_F(ErrorLogTest, UnopenableLogLosesTheLineQuietly) {
  g_door.settings.ErrorLogName = scratch_.Sub("no/such/dir/X.LOG");
  g_door.settings.UseShare = true;
  SetFileMode(kModeReadDenyWrite);
  WriteErrorLog("lost");
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("no")));
  EXPECT_TRUE(dos_.lock_requests().empty());
  EXPECT_EQ(FileMode(), kModeReadDenyNone);
  EXPECT_EQ(screen_.SnapshotText().find("Error"), std::string::npos);
}

TEST_F(ErrorLogTest, NoRegionRequestWithoutShare) {
  dos_.RefuseLocks(0, FaultyDos::kAlways);
  dos_.RefuseLocks(1, FaultyDos::kAlways);
  g_door.settings.UseShare = false;
  WriteErrorLog("no locks");
  EXPECT_TRUE(LockRegion(3, 0, 69));
  EXPECT_TRUE(UnlockRegion(3, 0, 69));
  EXPECT_TRUE(dos_.lock_requests().empty());
  EXPECT_EQ(Log(), "> 09:05:07  no locks\r\n");
}

std::string Waits(int count, int ms) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (out.empty() ? "wait " : ", wait ") + std::to_string(ms);
  return out;
}

// A refused request is asked again after a pause; the pauses of all the retries
// make two seconds, so another writer that holds its lock that long is waited for.
TEST_F(ErrorLogTest, LockRetriesAndErrorLines) {
  struct Case {
    const char* name;
    uint8_t retries;
    int refuse_locks, refuse_unlocks;
    uint16_t ax;
    size_t want_locks, want_unlocks;
    const char* want_screen;  // null: nothing shown
    std::string want_waits;   // the speaker's record
  } cases[] = {
      {"always refused: asked 11 times over two seconds", 10, FaultyDos::kAlways, 0, 33, 11, 1,
       "LockError 33", Waits(10, 200)},
      {"LockRetries 0: asked once", 0, FaultyDos::kAlways, 0, 33, 1, 1, "LockError 33", ""},
      {"granted on the fourth ask", 10, 3, 0, 33, 4, 1, nullptr, Waits(3, 200)},
      {"granted on the last ask", 10, 10, 0, 33, 11, 1, nullptr, Waits(10, 200)},
      {"the code shown is the last answer", 2, FaultyDos::kAlways, 0, 36, 3, 1, "LockError 36",
       Waits(2, 1000)},
      {"unlock refused", 10, 0, FaultyDos::kAlways, 33, 1, 11, "UnLockError 33", Waits(10, 200)},
      {"granted at once: no pause", 10, 0, 0, 33, 1, 1, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(scratch_.Sub("PARDAVEL.LOG"));
    screen_.ClearWindow();
    dos_.ClearPlan();
    dos_.ClearRecord();
    speaker_.Clear();
    g_door.settings.UseShare = true;
    g_door.settings.LockRetries = c.retries;
    if (c.refuse_locks) dos_.RefuseLocks(0, c.refuse_locks, c.ax);
    if (c.refuse_unlocks) dos_.RefuseLocks(1, c.refuse_unlocks, c.ax);
    WriteErrorLog("entry");
    size_t locks = 0, unlocks = 0;
    for (const Req& r : Requests()) {
      EXPECT_EQ(r.start, 0u);
      EXPECT_EQ(r.length, 69u);
      (r.subfunction == 0 ? locks : unlocks)++;
    }
    EXPECT_EQ(locks, c.want_locks);
    EXPECT_EQ(unlocks, c.want_unlocks);
    EXPECT_EQ(Log(), "> 09:05:07  entry\r\n");  // written however the lock went
    EXPECT_EQ(speaker_.Describe(), c.want_waits);
    std::string screen = screen_.SnapshotText();
    if (c.want_screen) {
      EXPECT_NE(screen.find(c.want_screen), std::string::npos) << screen;
    } else {
      EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
    }
  }
}

// Every file call of an append fails in turn, once and then for good: what was in
// the log stays, the new line is there whole or not at all, the mode is put back.
TEST_F(ErrorLogTest, FaultSweepKeepsTheLogIntact) {
  const std::string before = "> 09:05:06  earlier\r\n";
  const std::string line = "> 09:05:07  new line\r\n";
  g_door.settings.UseShare = true;
  struct Sweep {
    bool persistent;
    uint16_t code;  // a call that wrongly says "not found" must not make a new log
  } sweeps[] = {{false, kDosAccessDenied},
                {true, kDosAccessDenied},
                {false, kDosFileNotFound},
                {true, kDosFileNotFound}};
  for (const Sweep& sweep : sweeps) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE((sweep.persistent ? "persistent, call " : "transient, call ") +
                   std::to_string(n) + ", error " + std::to_string(sweep.code));
      std::ofstream(scratch_.Sub("PARDAVEL.LOG"), std::ios::binary) << before;
      dos_.ClearRecord();
      dos_.FailFileCall(n, sweep.persistent, sweep.code);
      SetFileMode(kModeReadDenyWrite);
      WriteErrorLog("new line");
      std::string log = Log();
      EXPECT_TRUE(log == before || log == before + line) << log;
      EXPECT_EQ(FileMode(), kModeReadDenyNone);
      if (dos_.faults_fired() == 0) {
        EXPECT_EQ(log, before + line);
        break;
      }
    }
  }
  dos_.ClearPlan();
}

// Another node's line lands between our size and our lock: we let go of the stale
// end and lock the true one, so our line is inside our lock.
class OvertakingDos : public FaultyDos {
 public:
  OvertakingDos(Dos* inner, std::string path) : FaultyDos(inner), path_(std::move(path)) {}
  uint16_t RegionLock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length,
                      bool* carry) override {
    if (sub == 0 && !done_) {
      done_ = true;
      std::ofstream other(path_, std::ios::binary | std::ios::app);
      other << "> 09:05:06  other node\r\n";
    }
    return FaultyDos::RegionLock(h, sub, start, length, carry);
  }

 private:
  std::string path_;
  bool done_ = false;
};

TEST_F(ErrorLogTest, StaleEndIsGivenUpForTheTrueEnd) {
  OvertakingDos dos(&posix_, scratch_.Sub("PARDAVEL.LOG"));
  Machine m = Wiring();
  m.dos = &dos;
  Machine before = SetMachine(m);
  g_door.settings.UseShare = true;
  WriteErrorLog("mine");
  SetMachine(before);
  const uint32_t other = 24;
  std::vector<Req> want = {{0, 0, 0, 69}, {0, 1, 0, 69}, {0, 0, other, 69}, {0, 1, other, 69}};
  std::vector<Req> got = dos.lock_requests();
  for (Req& r : got) r.handle = 0;
  EXPECT_EQ(got, want);
  EXPECT_EQ(Log(), "> 09:05:06  other node\r\n> 09:05:07  mine\r\n");
}

TEST_F(ErrorLogTest, ShareProbe) {
  struct Case {
    const char* name;
    int refuse;  // 0: the real answer
    uint16_t ax;
    bool want;
  } cases[] = {
      {"record locks answer", 0, 0, true},
      {"invalid function: no SHARE", 1, 1, false},
      {"a refusal shows SHARE is there", 1, 33, true},
      {"another error code", 1, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_.ClearPlan();
    dos_.ClearRecord();
    if (c.refuse) dos_.RefuseLocks(1, c.refuse, c.ax);
    g_door.session.LastShareResult = 999;
    EXPECT_EQ(ShareInstalled(), c.want);
    EXPECT_EQ(g_door.session.LastShareResult, c.ax);
    EXPECT_EQ(Requests(), (std::vector<Req>{{0, 1, 0, 0}}));
  }
}

// Many nodes append to one log at once: every line arrives whole, exactly once.
class ManyNodesTest : public ErrorLogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ManyNodesTest, EveryLineWholeAndOnce) {
  constexpr int kNodes = 16;
  constexpr int kLines = 200;
  g_door.settings.UseShare = GetParam();
  g_door.settings.ErrorLogName = "SHARED.LOG";
  // No log yet: every node may find none, and none may wipe another's lines.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> kids;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go;
      (void)!read(gate[0], &go, 1);  // end of file: everyone starts together
      for (int i = 0; i < kLines; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "node %02d line %03d", node, i);
        WriteErrorLog(text);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string log = Log("SHARED.LOG");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  std::map<std::string, int> seen;
  for (const std::string& line : SplitCrLf(log)) {
    int node = -1, i = -1;
    char again[40];
    bool whole = std::sscanf(line.c_str(), "> 09:05:07  node %d line %d", &node, &i) == 2;
    if (whole) {
      std::snprintf(again, sizeof again, "> 09:05:07  node %02d line %03d", node, i);
      whole = line == again;
    }
    if (!whole) {
      ADD_FAILURE() << "broken line: " << line;
      continue;
    }
    ++seen[line];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * kLines));
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
}

INSTANTIATE_TEST_SUITE_P(UseShare, ManyNodesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "On" : "Off";
                         });

}  // namespace

namespace {

// A disk with room for only so many more bytes: a write takes what fits, as
// write(2) does before ENOSPC. Optionally another node's line lands right after.
class FullDiskDos : public FaultyDos {
 public:
  FullDiskDos(Dos* inner, uint32_t room, std::string other_line, std::string path)
      : FaultyDos(inner), room_(room), other_(std::move(other_line)), path_(std::move(path)) {}
  uint16_t Write(FileHandle h, const void* buf, uint32_t n, uint32_t* put) override {
    if (n == 0) return FaultyDos::Write(h, buf, n, put);
    uint32_t take = n < room_ ? n : room_;
    room_ -= take;
    uint16_t r = kDosWriteFault;
    *put = 0;
    if (take > 0) r = FaultyDos::Write(h, buf, take, put);
    if (!other_.empty()) {
      std::ofstream(path_, std::ios::binary | std::ios::app) << other_;
      other_.clear();
    }
    return r;
  }

 private:
  uint32_t room_;
  std::string other_;
  std::string path_;
};

TEST_F(ErrorLogTest, AFullDiskLeavesNoPartLine) {
  const std::string before = "> 09:00:00  earlier\r\n";
  struct Case {
    const char* name;
    uint32_t room;
    std::string other;  // another node's line, appended just after ours
    std::string want;
  } cases[] = {
      {"room for part of the line: it is cut back", 9, "", before},
      {"no room at all", 0, "", before},
      {"room for all of it", 100, "", before + "> 09:05:07  User entered\r\n"},
      {"a line after the part stays where it is", 9, "> 09:05:07  other node\r\n",
       before + "> 09:05:0> 09:05:07  other node\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(scratch_.Sub("PARDAVEL.LOG"), std::ios::binary | std::ios::trunc) << before;
    FullDiskDos full(&posix_, c.room, c.other, scratch_.Sub("PARDAVEL.LOG"));
    Machine m = Wiring();
    m.dos = &full;
    Machine saved = SetMachine(m);
    WriteErrorLog("User entered");
    SetMachine(saved);
    EXPECT_EQ(Log(), c.want);
  }
  // Once there is room again, the next line starts on a line of its own.
  std::ofstream(scratch_.Sub("PARDAVEL.LOG"), std::ios::binary | std::ios::trunc) << before;
  {
    FullDiskDos full(&posix_, 9, "", scratch_.Sub("PARDAVEL.LOG"));
    Machine m = Wiring();
    m.dos = &full;
    Machine saved = SetMachine(m);
    WriteErrorLog("User entered");
    SetMachine(saved);
  }
  WriteErrorLog("User left");
  EXPECT_EQ(Log(), before + "> 09:05:07  User left\r\n");
}

}  // namespace
