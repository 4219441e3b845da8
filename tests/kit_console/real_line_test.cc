// The caller on a real line (a socketpair handed to the platform's FOSSIL driver as
// an inherited descriptor): whatever bytes the caller sends, escape sequences that
// look like function keys or a 0 lead-in included, they arrive as plain keys and
// never reach the sysop keys (Alt-J would run a shell).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/input.h"
#include "kit/host/door_state.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/line_choice.h"
#include "tests/kit_console/console_machine.h"

namespace console_test {
namespace {

std::vector<uint8_t> g_sysop_scans;
void RecordSysopKey(uint16_t, uint8_t scan) { g_sysop_scans.push_back(scan); }

class RealLine : public ConsoleTest {
 protected:
  void Prepare() override {
    ConsoleTest::Prepare();
    g_sysop_scans.clear();
    SetSysopKeyProc(RecordSysopKey);
  }
  void TearDown() override {
    Machine m = TheMachine();
    m.serial = &serial_;  // the driver is unwired before it goes
    SetMachine(m);
    CloseLine();
  }

  /// A fresh socketpair with the driver on one end (the fd is inherited, so the
  /// driver never closes it).
  void OpenLine(const std::string& suffix) {
    CloseLine();
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds_));
    LineChoice choice;
    std::string err;
    std::string value = "fd:" + std::to_string(fds_[0]) + suffix;
    ASSERT_TRUE(ParseLineChoice(value.c_str(), &choice, &err)) << err;
    driver_ = std::make_unique<PosixFossil>(choice);
    Machine m = TheMachine();
    m.serial = driver_.get();
    SetMachine(m);
    FossilInit(0, 38400);
    ASSERT_TRUE(g_door.settings.FossilFound);
    ASSERT_FALSE(g_door.settings.LocalMode);
  }

  void CloseLine() {
    driver_.reset();
    for (int& fd : fds_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fds_[1], bytes.data(), bytes.size()));
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<PosixFossil> driver_;
};

TEST_F(RealLine, CallerBytesNeverReachTheSysopKeys) {
  // ESC j and ESC s (Alt-J, Alt-S on many terminals), CSI cursor and F-key
  // sequences, and 0 followed by the scan codes of Alt-J, Alt-S and F9.
  const std::string keys = std::string("\x1bj\x1bs\x1b[A\x1b[20~\x1bOP", 15) +
                           std::string("\0\x24\0\x1f\0\x43", 6) + "ok\r";
  // The line drops the key sequences and ESC whole; 0 and ^_ are not line keys.
  const std::string stored = "js$Cok";
  struct Case {
    const char* name;
    std::string suffix;
    std::string prefix;  // line noise the driver removes
  } cases[] = {
      {"plain line", "", ""},
      {"telnet line", ",telnet", "\xff\xfb\x01\xff\xfd\x03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenLine(c.suffix);
    CallerSends(c.prefix + keys);
    std::string raw;  // every byte arrives as itself, 0s included
    for (int polls = 0; polls < 100000 && (raw.empty() || raw.back() != '\r'); ++polls) {
      if (KeyWaiting(0)) raw += static_cast<char>(GetChar(0));
    }
    EXPECT_EQ(keys, raw);

    CallerSends(keys);
    ShortString<255> line;
    InputLine(0, line, 80);
    EXPECT_EQ(stored, line.view());
    EXPECT_TRUE(g_sysop_scans.empty());
    EXPECT_FALSE(g_door.session.TimedOut);
    EXPECT_TRUE(dos_.execs().empty());  // no shell ran
    FossilDone(0);
  }
}

}  // namespace
}  // namespace console_test
