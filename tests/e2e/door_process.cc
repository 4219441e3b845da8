// The end-to-end door: the harness's launch filled in as a host would start the
// door, and the screens fed from what the harness reads.
#include "tests/e2e/door_process.h"

namespace e2e {

namespace {

// What every end-to-end run has, under what the test sets.
std::map<std::string, std::string> DoorEnvironment(const std::string& dir,
                                                   const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> out = {
      {"RA", dir}, {"PARDAVEL_SPEAKER", "none"}, {"PARDAVEL_SNAPSHOT", dir + "snapshot.txt"}};
  for (const auto& [k, v] : env) out[k] = v;  // an empty value still removes it
  return out;
}

}  // namespace

bool DoorProcess::Start(const std::string& dir, const std::vector<std::string>& args, LineKind kind,
                        const std::map<std::string, std::string>& env, std::string* err) {
  test_support::DoorLaunch launch;
  launch.binary = program_;
  launch.dir = dir;
  launch.args = args;
  launch.env = DoorEnvironment(dir, env);
  launch.line = kind;
  launch.inherit_environment = true;
  launch.stderr_path = dir + "stderr.txt";
  KeepAll();
  set_read_size(4096);  // a screen's worth at a time: a test sees the screens in between
  // The screens are made before the door starts: a test that looks at a terminal
  // right after the start sees it as the door found it.
  const bool local = kind == LineKind::kLocalPty || kind == LineKind::kLocalTty;
  const int rows = local ? terminal_rows() : 24, cols = local ? terminal_cols() : 80;
  if (utf8_caller() || kind == LineKind::kTelnetClient) {
    screen_ = std::make_unique<CallerScreen>(rows, cols, false, false);
  } else {
    screen_ = std::make_unique<CallerScreen>(rows, cols, !local);
  }
  set_caller_sink([this](std::string_view bytes) { screen_->Feed(bytes); });
  if (sysop_mirror() && !local) {
    sysop_screen_ = std::make_unique<CallerScreen>(terminal_rows(), terminal_cols(), false);
    set_sysop_sink([this](std::string_view bytes) { sysop_screen_->Feed(bytes); });
  }
  return test_support::DoorProcess::Start(launch, err);
}

void DoorProcess::ResizeTerminal(int rows, int cols) {
  test_support::DoorProcess::ResizeTerminal(rows, cols);
  (has_sysop_mirror() ? sysop_screen_ : screen_)->Resize(rows, cols);
}

bool DoorProcess::WaitFor(std::string_view text, milliseconds timeout) {
  return WaitUntil([&] { return screen_->Contains(text); }, timeout);
}

bool DoorProcess::WaitForSysop(std::string_view text, milliseconds timeout) {
  return sysop_screen_ && WaitUntil([&] { return sysop_screen_->Contains(text); }, timeout);
}

int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out) {
  return test_support::RunToEnd(program, dir, args, out, DoorEnvironment(dir, {{"RA", ""}}));
}

}  // namespace e2e
