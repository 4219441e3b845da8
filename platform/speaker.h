// The PC speaker and the millisecond wait that paces its notes.
#pragma once
#include <cstdint>

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void ToneOn(uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  /// A real wait of ms milliseconds, whatever the speaker is (the line's output
  /// leaves first, so the caller is not kept waiting for buffered text).
  virtual void Delay(uint16_t ms) = 0;
};
