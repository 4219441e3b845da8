// A keyboard fed from a queue of keys; extended keys are pushed as 0, scan code.
#pragma once
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/keyboard.h"

class FakeKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return !keys_.empty(); }
  /// An empty queue answers 0 (a test that reads past its script sees a NUL).
  uint8_t ReadKey() override;

  void Push(uint8_t key) { keys_.push_back(key); }
  void Push(std::string_view text);
  void PushExtended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  /// The sysop's terminal goes away (or comes back, for the next row of a table).
  void set_gone(bool gone) { gone_ = gone; }
  bool Gone() override { return gone_; }
  size_t pending() const { return keys_.size(); }
  int reads() const { return reads_; }
  bool attached() const override { return attached_; }
  /// false: a machine started without a local keyboard and screen.
  void set_attached(bool on) { attached_ = on; }

 private:
  std::deque<uint8_t> keys_;
  int reads_ = 0;
  bool attached_ = true;
  bool gone_ = false;
};
