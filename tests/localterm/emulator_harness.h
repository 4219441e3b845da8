// Test harness for the local emulator: a fresh screen buffer and recording speaker
// wired into the machine, emulator and music reset, bytes pushed one at a time or
// in blocks.
#pragma once
#include <string>
#include <string_view>

#include "platform/fake/recording_speaker.h"
#include "platform/machine.h"
#include "platform/screen_buffer.h"

class EmulatorHarness {
 public:
  EmulatorHarness();
  ~EmulatorHarness();
  EmulatorHarness(const EmulatorHarness&) = delete;
  EmulatorHarness& operator=(const EmulatorHarness&) = delete;

  /// Every byte through DisplayChar.
  void Push(std::string_view bytes);
  /// The bytes through DisplayText, in blocks of at most block bytes.
  void PushText(std::string_view bytes, size_t block);
  /// The door's usual window: rows 1-24.
  void UseDoorWindow() { screen.SetWindow(1, 1, 80, 24); }
  /// Characters of row y from column x1 to x2 (screen coordinates).
  std::string Row(int y, int x1 = 1, int x2 = 80) const;

  ScreenBuffer screen;
  RecordingSpeaker speaker;

 private:
  Machine previous_;
};
