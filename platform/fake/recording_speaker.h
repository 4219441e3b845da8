// A speaker that records every tone and wait; its waits can move a fake clock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/speaker.h"

class FakeClock;

class RecordingSpeaker : public Speaker {
 public:
  enum class Kind { kToneOn, kToneOff, kDelay };
  struct Event {
    Kind kind;
    uint32_t value;  // Hz for kToneOn, ms for kDelay, 0 for kToneOff
    bool operator==(const Event&) const = default;
  };

  explicit RecordingSpeaker(FakeClock* clock = nullptr) : clock_(clock) {}

  void ToneOn(uint16_t hz) override { events_.push_back({Kind::kToneOn, hz}); }
  void ToneOff() override { events_.push_back({Kind::kToneOff, 0}); }
  void Delay(uint16_t ms) override;

  const std::vector<Event>& events() const { return events_; }
  void Clear() { events_.clear(); }
  /// The events as text, e.g. "on 523, wait 438, off, wait 62", for readable asserts.
  std::string Describe() const;

 private:
  FakeClock* clock_;
  std::vector<Event> events_;
};
