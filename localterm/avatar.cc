// AVATAR/0+ sequences on the local screen, after the AVT/0+ document:
//   ^Y c n          repeat c n times       ^V^A a    attribute       ^V^B  blink
//   ^V^C ^V^D ^V^E ^V^F  cursor up, down, left, right   ^V^G  clear to end of row
//   ^V^H r c        locate                 ^V^I      insert mode (no effect here)
//   ^V^J/^V^K n t l b r  scroll an area up/down n rows
//   ^V^L a r c      clear area             ^V^M a ch r c   fill area
//   ^V^Y n p.. k    repeat a pattern of n bytes k times
// Areas are clipped to the screen (^V^J, ^V^K, ^V^L) or to the window (^V^M), so
// no sequence ever touches a cell outside them.
#include <algorithm>
#include <cstdint>

#include "base/terminal_codes.h"
#include "localterm/emulator.h"

namespace {

using avatar::kCommand;
using avatar::kRepeat;
constexpr uint8_t kBel = 7;
constexpr size_t kLongestPattern = 251;  // ^V^Y n ... k must fit 255 bytes
constexpr size_t kNotKnownYet = SIZE_MAX;

uint8_t Byte(std::string_view seq, size_t i) { return static_cast<uint8_t>(seq[i]); }

// The full length of a ^V sequence by its command byte; 0 when no length ends it
// (an unknown command, or a pattern that cannot fit the buffer).
size_t CommandLength(std::string_view seq) {
  uint8_t command = Byte(seq, 1);
  if (command != avatar::kRepeatPattern) return avatar::FixedCommandLength(command);
  if (seq.size() < 3) return kNotKnownYet;
  return Byte(seq, 2) <= kLongestPattern ? 4 + Byte(seq, 2) : 0;
}

// Repeats write through text output, where BEL is the platform's beep. One
// sequence may ask for tens of thousands of them; it rings once, so that a
// repeated bell cannot hold the door up for minutes.
class RepeatWriter {
 public:
  explicit RepeatWriter(TextScreen& screen) : screen_(screen) {}
  void Write(std::string_view pattern, int count) {
    for (int i = 0; i < count; ++i)
      for (char c : pattern) Put(static_cast<uint8_t>(c));
  }

 private:
  void Put(uint8_t ch) {
    if (ch == kBel && rang_) return;
    rang_ = rang_ || ch == kBel;
    screen_.WriteChar(ch);
  }
  TextScreen& screen_;
  bool rang_ = false;
};

struct Area {
  int left, top, right, bottom;  // screen coordinates
};

// The part of the area on the screen; false when none of it is.
bool ClipToScreen(Area* a) {
  a->left = std::max(a->left, 1);
  a->top = std::max(a->top, 1);
  a->right = std::min(a->right, static_cast<int>(TextScreen::kColumns));
  a->bottom = std::min(a->bottom, static_cast<int>(TextScreen::kRows));
  return a->left <= a->right && a->top <= a->bottom;
}

void SetWindowTo(TextScreen& screen, const ScreenWindow& w) {
  screen.SetWindow(w.x1, w.y1, w.x2, w.y2);
}

// ^V^J n t l b r and ^V^K n t l b r. An area wholly off the screen does nothing.
// Scrolling up leaves the emulator's own window in force, scrolling down the
// window that was in force before.
void ScrollArea(TextScreen& screen, std::string_view seq, bool up, const ScreenWindow& own) {
  int x = screen.WhereX(), y = screen.WhereY();
  ScreenWindow kept = screen.window();
  Area area{Byte(seq, 4), Byte(seq, 3), Byte(seq, 6), Byte(seq, 5)};
  if (!ClipToScreen(&area)) return;
  screen.SetWindow(area.left, area.top, area.right, area.bottom);
  int rows = std::min(static_cast<int>(Byte(seq, 2)), area.bottom - area.top + 1);
  for (int i = 0; i < rows; ++i) {
    if (up)
      screen.DeleteLine();
    else
      screen.InsertLine();
  }
  SetWindowTo(screen, up ? own : kept);
  screen.GotoXY(x, y);
}

// ^V^L a rows cols: the rows x cols cells from the cursor's cell are blanked.
void ClearArea(TextScreen& screen, AvatarState& avt, std::string_view seq) {
  int x = screen.WhereX(), y = screen.WhereY();
  ScreenWindow kept = screen.window();
  uint8_t attr = Byte(seq, 2) & 0x7F;
  screen.set_attribute(attr);
  int sx = kept.x1 + x - 1, sy = kept.y1 + y - 1;
  Area area{sx, sy, sx + Byte(seq, 4) - 1, sy + Byte(seq, 3) - 1};
  if (Byte(seq, 3) > 0 && Byte(seq, 4) > 0 && ClipToScreen(&area)) {
    screen.SetWindow(area.left, area.top, area.right, area.bottom);
    screen.ClearWindow();
    SetWindowTo(screen, kept);
    screen.GotoXY(x, y);
  }
  avt.attr = attr;
}

// ^V^M a ch rows cols: the area is written in a; with the blink bit a (less the
// blink) also becomes AvatarAttr. Rows below the window and columns past its
// right edge are left out rather than wrapped. Each line is written in a window
// of its own cells and the row below, so that its last cell neither wraps onto
// the next line nor scrolls the screen; on row 25 the window takes the column to
// the right instead, and only a last cell in column 80 there stays unwritten.
void InitArea(TextScreen& screen, AvatarState& avt, std::string_view seq) {
  int x = screen.WhereX(), y = screen.WhereY();
  ScreenWindow w = screen.window();
  uint8_t attr = Byte(seq, 2);
  if (attr & 0x80) avt.attr = attr & 0x7F;
  screen.set_attribute(attr);
  int rows = std::min(static_cast<int>(Byte(seq, 4)), w.y2 - w.y1 + 1 - y + 1);
  int cols = std::min(static_cast<int>(Byte(seq, 5)), w.x2 - w.x1 + 1 - x + 1);
  if (rows <= 0 || cols <= 0) return;
  RepeatWriter writer(screen);
  int sx = w.x1 + x - 1;
  for (int sy = w.y1 + y - 1; sy < w.y1 + y - 1 + rows; ++sy) {
    if (sy < TextScreen::kRows) {
      screen.SetWindow(sx, sy, sx + cols - 1, sy + 1);
      writer.Write(seq.substr(3, 1), cols);
    } else {
      bool to_edge = sx + cols - 1 == TextScreen::kColumns;
      screen.SetWindow(sx, sy, to_edge ? TextScreen::kColumns : sx + cols, sy);
      writer.Write(seq.substr(3, 1), to_edge ? cols - 1 : cols);
    }
  }
  SetWindowTo(screen, w);
  screen.GotoXY(x, y);
}

void StepCursor(TextScreen& screen, int dx, int dy) {
  int x = screen.WhereX() + dx, y = screen.WhereY() + dy;
  if (x < 1 || x > TextScreen::kColumns || y < 1 || y > TextScreen::kRows) return;
  screen.GotoXY(x, y);
}

void DoCommand(TextScreen& screen, AvatarState& avt, std::string_view seq,
               const ScreenWindow& own) {
  switch (Byte(seq, 1)) {
    case 1:  // set attribute
      if (!avt.colors_locked) avt.attr = Byte(seq, 2);
      break;
    case 2:  // blink on
      if (!avt.colors_locked) avt.attr |= 0x80;
      break;
    case 3: StepCursor(screen, 0, -1); break;
    case 4: StepCursor(screen, 0, 1); break;
    case 5: StepCursor(screen, -1, 0); break;
    case 6: StepCursor(screen, 1, 0); break;
    case 7: screen.ClearToEol(); break;
    case 8: screen.GotoXY(Byte(seq, 3), Byte(seq, 2)); break;
    case 9: break;  // insert mode: the local screen has none
    case 10: ScrollArea(screen, seq, true, own); break;
    case 11: ScrollArea(screen, seq, false, own); break;
    case 12: ClearArea(screen, avt, seq); break;
    case 13: InitArea(screen, avt, seq); break;
    case 25:  // repeat pattern
      RepeatWriter(screen).Write(seq.substr(3, seq.size() - 4), Byte(seq, seq.size() - 1));
      break;
  }
}

}  // namespace

void Emulator::AvatarFormFeed() {
  avatar_.attr = AvatarState::kFormFeedAttr;
  screen_.set_attribute(AvatarState::kFormFeedAttr);
  screen_.ClearWindow();
}

bool Emulator::AvatarSequenceComplete(std::string_view seq) {
  if (seq.empty()) return false;
  if (Byte(seq, 0) == kRepeat) return seq.size() == 3;
  if (Byte(seq, 0) != kCommand || seq.size() < 2) return false;
  return seq.size() == CommandLength(seq);
}

bool Emulator::AvatarSequenceHopeless(std::string_view seq) {
  if (seq.size() < 2 || Byte(seq, 0) != kCommand) return false;
  return CommandLength(seq) == 0;
}

void Emulator::DoAvatarSequence(std::string_view seq) {
  if (seq.size() < 2) return;
  if (Byte(seq, 0) == kRepeat)
    RepeatWriter(screen_).Write(seq.substr(1, 1), Byte(seq, 2));
  else
    DoCommand(screen_, avatar_, seq, window_);
  screen_.set_attribute(avatar_.attr);
}
