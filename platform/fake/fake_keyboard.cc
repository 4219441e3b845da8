// FakeKeyboard: a FIFO of key codes.
#include "platform/fake/fake_keyboard.h"

uint8_t FakeKeyboard::ReadKey() {
  ++reads_;
  if (keys_.empty()) return 0;
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void FakeKeyboard::Push(std::string_view text) {
  for (char c : text) keys_.push_back(static_cast<uint8_t>(c));
}
