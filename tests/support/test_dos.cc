// TestDos: the environment table, SHARE on or off, and the record of programs run.
#include "tests/support/test_dos.h"

#include "kit/host/utilities.h"

namespace test_support {

// Stands in for DOS in tests by overriding some PosixDos calls. Lookups and the command line
// answer from fields the setters fill; region locks go on to PosixDos while share_ holds. Exec
// starts no program: it logs the call, then fails or runs the hook.
bool TestDos::GetEnv(std::string_view name, std::string* value) const {
  auto it = env_.find(name);
  if (it == env_.end()) return false;
  *value = it->second;
  return true;
}

uint16_t TestDos::RegionLock(FileHandle h, uint8_t sub, uint32_t start, uint32_t length,
                             bool* carry) {
  if (!share_) {
    *carry = true;
    return kDosInvalidFunction;
  }
  return PosixDos::RegionLock(h, sub, start, length, carry);
}

int TestDos::Exec(std::string_view program, std::string_view args, std::string* why) {
  // Recorded before the failure check, so execs() lists refused calls too.
  execs_.push_back({std::string(program), std::string(args)});
  if (!exec_failure_.empty()) {
    if (why != nullptr) *why = exec_failure_;
    return -1;
  }
  if (while_running_) while_running_();
  return 0;
}

void TestDos::set_tail(std::string tail) {
  tail_ = std::move(tail);
  arguments_.clear();
  for (std::string_view word : CommandWords(tail_)) arguments_.emplace_back(word);
}

void TestDos::set_arguments(std::vector<std::string> arguments) {
  arguments_ = std::move(arguments);
  tail_.clear();
  // {"a b", "c"} becomes "a b c": the tail does not show where arguments end.
  for (const std::string& a : arguments_) tail_ += (tail_.empty() ? "" : " ") + a;
}

}  // namespace test_support
