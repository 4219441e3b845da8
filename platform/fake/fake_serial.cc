// FakeSerial: the FOSSIL functions the door uses, over an in-memory line.
#include "platform/fake/fake_serial.h"

void FakeSerial::PushInput(std::string_view bytes) {
  for (char c : bytes) input_.push_back(static_cast<uint8_t>(c));
}

std::vector<uint8_t> FakeSerial::functions() const {
  std::vector<uint8_t> out;
  for (const Registers& r : calls_) out.push_back(r.ah());
  return out;
}

void FakeSerial::Sent(uint8_t byte) {
  sent_.push_back(static_cast<char>(byte));
  if (drop_after_sends_ > 0 && --drop_after_sends_ == 0) carrier_ = false;
}

void FakeSerial::BlockWrite(Registers& regs, const uint8_t* block) {
  calls_.push_back(regs);
  uint16_t taken = regs.cx;
  if (carrier_ && block_room_ >= 0 && block_room_ < taken)
    taken = static_cast<uint16_t>(block_room_);
  for (uint16_t i = 0; i < taken; ++i) Sent(block[i]);
  regs.ax = taken;
  if (after_block_) after_block_(sent_);
}

void FakeSerial::Interrupt14(Registers& regs) {
  calls_.push_back(regs);
  switch (regs.ah()) {
    case 0x00:  // set rate: answer the status
    case 0x03: {
      uint8_t ah = 0x40;  // transmit buffer empty
      if (!input_.empty()) ah |= 0x01;
      if (room_) ah |= 0x20;
      uint8_t al = 0x08;
      if (carrier_) al |= 0x80;
      regs.ax = static_cast<uint16_t>((ah << 8) | al);
      break;
    }
    case 0x01:
      Sent(regs.al());
      regs.set_ah(0x60);
      break;
    case 0x02:
      if (input_.empty()) {
        regs.ax = 0;  // a real driver would wait; a test reading past its script sees NUL
      } else {
        regs.ax = input_.front();
        input_.pop_front();
      }
      break;
    case 0x04:
      if (present_) {
        regs.ax = 0x1954;
        regs.bx = 0x1B1B;
      }
      break;
    default: break;
  }
}
