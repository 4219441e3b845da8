// The door test harness: wiring, temp dir and the record of what the caller saw.
#include "tests/door/door_harness.h"

#include <stdlib.h>

#include <filesystem>

#include "door/area_record.h"
#include "door/colors.h"
#include "door/options.h"
#include "kit/console/fossil.h"
#include "kit/host/door_state.h"
#include "platform/exit_chain.h"

namespace door_test {

namespace {

void RecordLog(std::string_view text) { DoorHarness::Log().emplace_back(text); }

void ResetDoor() {
  ResetDoorState();
  ResetExitChain();
  g_options = DoorOptions{};
  g_area_rec = AreaRecord{};
  g_colors = DoorColors{};
}

}  // namespace

bool HarnessDos::GetEnv(std::string_view name, std::string* value) const {
  auto it = env_.find(name);
  if (it == env_.end()) return false;
  *value = it->second;
  return true;
}

uint16_t HarnessDos::RegionLock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length,
                                bool* carry) {
  if (!share_) {
    *carry = true;
    return kDosInvalidFunction;
  }
  return PosixDos::RegionLock(h, sub, start, length, carry);
}

std::vector<std::string>& DoorHarness::Log() {
  static std::vector<std::string> log;
  return log;
}

void DoorHarness::SetUp() {
  char pattern[] = "/tmp/pardavel-door-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = std::string(pattern) + "/";
  // A test may run SetUp again for each row of a table: start every fake afresh.
  clock_ = FakeClock();
  serial_ = FakeSerial();
  keyboard_ = FakeKeyboard();
  speaker_ = RecordingSpeaker(&clock_);
  screen_ = ScreenBuffer();
  multitasker_ = FakeMultitasker(&clock_);
  dos_ = HarnessDos();
  clock_.Set(12, 0, 0, 0);
  Machine m;
  m.serial = &serial_;
  m.keyboard = &keyboard_;
  m.screen = &screen_;
  m.speaker = &speaker_;
  m.clock = &clock_;
  m.dos = &dos_;
  m.multitasker = &multitasker_;
  previous_ = SetMachine(m);
  ResetDoor();
  Log().clear();
  SetLogProc(RecordLog);
  dos_.SetEnv("RA", dir_);
}

void DoorHarness::TearDown() {
  ResetDoor();
  SetMachine(previous_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void DoorHarness::WriteBbs(const fixture::BbsSpec& desc) {
  std::string err;
  ASSERT_TRUE(fixture::WriteBbs(dir_, desc, &err)) << err;
}

void DoorHarness::ConnectCaller() {
  FossilInit(0, 2400);
  serial_.ClearRecord();
}

std::vector<std::string> DoorHarness::SentLines() const {
  std::vector<std::string> lines;
  const std::string& s = serial_.sent();
  size_t start = 0;
  for (size_t i = s.find("\r\n"); i != std::string::npos; i = s.find("\r\n", start)) {
    lines.push_back(s.substr(start, i - start));
    start = i + 2;
  }
  lines.push_back(s.substr(start));
  return lines;
}

int DoorHarness::Releases() const {
  int n = 0;
  for (uint8_t f : serial_.functions()) n += f == 0x05;
  return n;
}

fixture::UserSpec User(const std::string& name, uint16_t level) {
  fixture::UserSpec u;
  u.name = name;
  u.location = "Town";
  u.last_time = "10:00";
  u.last_date = "01-02-26";
  u.level = level;
  return u;
}

}  // namespace door_test
