// Test harness for the local emulator: a fresh screen buffer, a recording speaker
// and an emulator made on them, bytes pushed one at a time or in blocks, and a
// probe for whether the emulator is back in its text state.
#pragma once
#include <string>
#include <string_view>

#include "localterm/emulator.h"
#include "platform/fake/recording_speaker.h"
#include "platform/screen_buffer.h"

class EmulatorHarness {
 public:
  EmulatorHarness() = default;
  EmulatorHarness(const EmulatorHarness&) = delete;
  EmulatorHarness& operator=(const EmulatorHarness&) = delete;

  /// Every byte through DisplayChar.
  void Push(std::string_view bytes);
  /// The bytes through DisplayText, in blocks of at most block bytes.
  void PushText(std::string_view bytes, size_t block);
  /// The door's usual window, as the status line claims it: rows 1-24.
  void UseDoorWindow() { emulator.SetWindow(1, 1, 80, 24); }
  /// Characters of row y from column x1 to x2 (screen coordinates).
  std::string Row(int y, int x1 = 1, int x2 = 80) const;
  /// The next byte is text: a probe glyph lands on the cursor's cell. The probe
  /// stays on the screen, so this comes after the other checks.
  bool InTextState();

  ScreenBuffer screen;
  RecordingSpeaker speaker;
  Emulator emulator{screen, speaker};
};
