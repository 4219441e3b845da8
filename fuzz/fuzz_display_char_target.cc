// Fuzzes the local terminal emulator with arbitrary byte streams (ANSI, AVATAR and
// music mixed), on a screen buffer with a recording speaker. After every byte the
// window must be the emulator's own (rows 1-24, as the status line claims them)
// and the cursor must lie inside it. The same stream through DisplayText, in
// blocks whose size the input picks, must then leave the very same screen, with
// rows stored either way the screen has (wide where the processor has it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "localterm/emulator.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/recording_speaker.h"
#include "platform/screen_buffer.h"

namespace {

void SameScreens(const ScreenBuffer& a, const ScreenBuffer& b) {
  for (int y = 1; y <= TextScreen::kRows; ++y)
    for (int x = 1; x <= TextScreen::kColumns; ++x) CHECK(a.cell(x, y) == b.cell(x, y));
  CHECK(a.cursor_x() == b.cursor_x() && a.cursor_y() == b.cursor_y());
  CHECK(a.attribute() == b.attribute());
  ScreenWindow wa = a.window(), wb = b.window();
  CHECK(wa.x1 == wb.x1 && wa.y1 == wb.y1 && wa.x2 == wb.x2 && wa.y2 == wb.y2);
}

void CheckScreen(const ScreenBuffer& screen) {
  ScreenWindow w = screen.window();
  CHECK(w.x1 == 1 && w.y1 == 1 && w.x2 == 80 && w.y2 == 24);
  CHECK(screen.WhereX() >= 1 && screen.WhereX() <= w.x2 - w.x1 + 1);
  CHECK(screen.WhereY() >= 1 && screen.WhereY() <= w.y2 - w.y1 + 1);
}

// Runs the stream on a fresh emulator: byte by byte (checking after each) when
// block is 0, else through DisplayText in blocks of that size. Then the same probe
// bytes, which show, are collected or are played as the state left behind has
// them, so two runs that ended in different states leave different screens.
void Run(const uint8_t* data, size_t size, uint8_t switches, size_t block, ScreenBuffer* screen,
         RecordingSpeaker* speaker) {
  Emulator emulator(*screen, *speaker);
  emulator.SetWindow(1, 1, 80, 24);  // row 25 belongs to the status line
  emulator.SetNoiseOff((switches & 1) != 0);
  emulator.SetAvatarColorsLocked((switches & 2) != 0);
  if (block == 0) {
    for (size_t i = 0; i < size; ++i) {
      emulator.DisplayChar(data[i]);
      CheckScreen(*screen);
      if (speaker->events().size() > 100000) speaker->Clear();
    }
  } else {
    for (size_t at = 0; at < size; at += block) {
      emulator.DisplayText(data + at, size - at < block ? size - at : block);
      if (speaker->events().size() > 100000) speaker->Clear();
    }
  }
  for (char ch : std::string_view("~;1m~\x0e~\x16\x01\x1e~"))
    emulator.DisplayChar(static_cast<uint8_t>(ch));
  speaker->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeClock* clock = new FakeClock;
  static RecordingSpeaker* speaker = new RecordingSpeaker(clock);
  // The first byte picks the switches, so both the loud and the silent paths run,
  // and the block size of the second run.
  uint8_t switches = 0;
  if (size > 0) {
    switches = data[0];
    ++data;
    --size;
  }
  ScreenBuffer by_byte(speaker), by_block(speaker), by_narrow_block(speaker);
  Run(data, size, switches, 0, &by_byte, speaker);
  Run(data, size, switches, 1 + (switches >> 2), &by_block, speaker);
  SameScreens(by_byte, by_block);
  const bool wide = ScreenBuffer::SetWideRows(false);
  Run(data, size, switches, 1 + (switches >> 2), &by_narrow_block, speaker);
  ScreenBuffer::SetWideRows(wide);
  SameScreens(by_byte, by_narrow_block);
  return 0;
}
