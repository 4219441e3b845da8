// Fuzzes the local terminal emulator with arbitrary byte streams (ANSI, AVATAR and
// music mixed), on a screen buffer with a recording speaker. After every byte the
// window must be a whole-width one the kit or the AVATAR scroll sets (rows 1-24 or
// 1-25) and the cursor must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "localterm/emulator.h"
#include "localterm/music.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/recording_speaker.h"
#include "platform/machine.h"
#include "platform/screen_buffer.h"

namespace {

void CheckScreen(const ScreenBuffer& screen) {
  ScreenWindow w = screen.window();
  CHECK(w.x1 == 1 && w.y1 == 1 && w.x2 == 80 && (w.y2 == 24 || w.y2 == 25));
  CHECK(screen.WhereX() >= 1 && screen.WhereX() <= w.x2 - w.x1 + 1);
  CHECK(screen.WhereY() >= 1 && screen.WhereY() <= w.y2 - w.y1 + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeClock* clock = new FakeClock;
  static RecordingSpeaker* speaker = new RecordingSpeaker(clock);
  ScreenBuffer screen(speaker);
  Machine machine = TheMachine();
  machine.screen = &screen;
  machine.speaker = speaker;
  machine.clock = clock;
  Machine previous = SetMachine(machine);
  screen.SetWindow(1, 1, 80, 24);  // row 25 belongs to the status line

  InitMusic();
  InitEmulator();
  // The first byte picks the switches, so both the loud and the silent paths run.
  if (size > 0) {
    SetNoiseOff((data[0] & 1) != 0);
    SetAvatarColorsLocked((data[0] & 2) != 0);
    ++data;
    --size;
  }
  for (size_t i = 0; i < size; ++i) {
    DisplayChar(data[i]);
    CheckScreen(screen);
    if (speaker->events().size() > 100000) speaker->Clear();
  }
  // The emulator's state lives on between calls by design; ^N ends an escape
  // sequence and music, and enough of them end any AVATAR sequence, so the next
  // input starts from plain text.
  for (int i = 0; i < 600; ++i) DisplayChar(14);
  speaker->Clear();
  SetMachine(previous);
  return 0;
}
