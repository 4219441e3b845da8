// RecordingSpeaker: the log of calls, and the clock it moves on each wait.
#include "platform/fake/recording_speaker.h"

#include "platform/fake/fake_clock.h"

void RecordingSpeaker::Delay(uint16_t ms) {
  events_.push_back({Kind::kDelay, ms});
  if (clock_) clock_->AdvanceMs(ms);
}

std::string RecordingSpeaker::Describe() const {
  std::string out;
  for (const Event& e : events_) {
    if (!out.empty()) out += ", ";
    switch (e.kind) {
      case Kind::kToneOn: out += "on " + std::to_string(e.value); break;
      case Kind::kToneOff: out += "off"; break;
      case Kind::kDelay: out += "wait " + std::to_string(e.value); break;
    }
  }
  return out;
}
