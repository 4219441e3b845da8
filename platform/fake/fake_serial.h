// A scripted FOSSIL driver: it records every register block it is handed, answers
// like a FOSSIL with buffers, and can be told to have no driver or no carrier, or
// a transmit buffer that takes only so much of each block.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/serial.h"

class FakeSerial : public SerialDriver {
 public:
  void Interrupt14(Registers& regs) override;
  void BlockWrite(Registers& regs, const uint8_t* block) override;

  // Script.
  void set_present(bool on) { present_ = on; }  // 04h answers 1954h
  void set_carrier(bool on) { carrier_ = on; }
  void set_output_room(bool on) { room_ = on; }  // 03h AH bit 5
  void PushInput(std::string_view bytes);
  void PushInput(uint8_t byte) { input_.push_back(byte); }
  /// Carrier drops after this many more bytes are sent (01h or 19h); -1 never.
  void DropCarrierAfterSends(int sends) { drop_after_sends_ = sends; }
  /// Each 19h takes at most this many bytes while the carrier is there (0: the
  /// buffer stays full); -1, the default, takes every block whole.
  void set_block_room(int bytes) { block_room_ = bytes; }
  /// Runs after every block written (19h) with everything sent so far: a test's way
  /// to change the world at a given moment of the dialogue.
  void set_after_block(std::function<void(const std::string& sent)> hook) {
    after_block_ = std::move(hook);
  }

  // Record.
  const std::vector<Registers>& calls() const { return calls_; }  // blocks as handed in
  /// The AH values of the recorded calls, in order.
  std::vector<uint8_t> functions() const;
  const std::string& sent() const { return sent_; }  // every byte of 01h and 19h
  void ClearRecord() {
    calls_.clear();
    sent_.clear();
  }

 private:
  void Sent(uint8_t byte);

  bool present_ = true;
  bool carrier_ = true;
  bool room_ = true;
  int drop_after_sends_ = -1;
  int block_room_ = -1;
  std::function<void(const std::string&)> after_block_;
  std::deque<uint8_t> input_;
  std::vector<Registers> calls_;
  std::string sent_;
};
