// The one DOS double of the tests: the real DOS files (in the test's scratch
// folder), with an environment, a command line and SHARE of the test's own, and a
// record of every program the door asked to run (none is run).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_dos.h"

namespace test_support {

class TestDos : public PosixDos {
 public:
  struct ExecCall {
    std::string program, args;
  };

  TestDos() : PosixDos(0, nullptr) {}

  /// From the test's own table only (exact names), never the process's.
  bool GetEnv(std::string_view name, std::string* value) const override;
  std::string CommandTail() const override { return tail_; }
  std::vector<std::string> CommandArguments() const override { return arguments_; }
  /// With SHARE absent every region request answers like DOS without it: carry, AX 1.
  uint16_t RegionLock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length,
                      bool* carry) override;
  /// Recorded; while_running runs in its place; answers 0, or -1 with the reason
  /// set_exec_failure gave.
  int Exec(std::string_view program, std::string_view args, std::string* why) override;

  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void UnsetEnv(const std::string& name) { env_.erase(name); }
  /// The arguments are the tail's words, as a shell would split it unquoted.
  void set_tail(std::string tail);
  /// Arguments as a host hands them over (blanks inside kept); the tail joins them.
  void set_arguments(std::vector<std::string> arguments);
  void set_share(bool present) { share_ = present; }
  void set_while_running(std::function<void()> fn) { while_running_ = std::move(fn); }
  /// From now on no program starts, for this reason (empty: they start again).
  void set_exec_failure(std::string why) { exec_failure_ = std::move(why); }
  /// Kept for the test (the process's last resort is left alone).
  void SetLastResortLog(std::string_view path, bool locked) override {
    last_resort_log_ = std::string(path) + (locked ? " (locked)" : "");
  }
  const std::string& last_resort_log() const { return last_resort_log_; }
  const std::vector<ExecCall>& execs() const { return execs_; }

 private:
  std::map<std::string, std::string, std::less<>> env_;
  std::string tail_;
  std::vector<std::string> arguments_;
  bool share_ = true;
  std::function<void()> while_running_;
  std::string exec_failure_;
  std::string last_resort_log_;
  std::vector<ExecCall> execs_;
};

}  // namespace test_support
