// ANSI sequences on the local screen. Supported, after ESC and one character
// (normally "["), as ANSI.SYS has them:
//   CUU A, CUD B, CUF C, CUB D   relative moves, count 1 when missing
//   CUP H, HVP f                 row;column, each 1 when missing
//   ED J                         only "2": clear the window
//   EL K                         only without parameters: clear to end of row
//   SCP s, RCP u                 save and restore the cursor
//   SGR m                        0, 1, 5, 30-37, 40-47
//   R h l n ^N                   end a sequence and do nothing
#include "base/text.h"
#include "localterm/emulator.h"

namespace {

constexpr int kNormalRow = 0;
constexpr int kBoldRow = 1;
constexpr int kBackgroundRow = 2;
constexpr size_t kNumberChars = 10;  // of a row or SGR value, only these are read

// A missing number is the handler's default; any written text goes through
// StrToInt, so garbage reads as 0. Values are taken modulo 256.
uint8_t NumberOr(std::string_view text, uint8_t missing) {
  if (text.empty()) return missing;
  // Art is full of short plain numbers; they read the same without the full reader.
  if (text.size() <= 3) {
    unsigned value = 0;
    bool digits = true;
    for (char c : text) {
      digits = digits && c >= '0' && c <= '9';
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits) return static_cast<uint8_t>(value & 0xFF);
  }
  return static_cast<uint8_t>(StrToInt(text) & 0xFF);
}

// Where the first ';' stands, or npos: parameter lists are a few bytes long.
size_t FindSemicolon(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == ';') return i;
  }
  return std::string_view::npos;
}

void CursorPosition(TextScreen& screen, std::string_view p) {
  uint8_t row = 1, column = 1;
  size_t semi = FindSemicolon(p);
  if (semi == std::string_view::npos) {
    row = NumberOr(p, 1);
  } else {
    row = NumberOr(p.substr(0, semi).substr(0, kNumberChars), 1);
    column = NumberOr(p.substr(semi + 1), 1);
  }
  if (row != 0 && column != 0) screen.GotoXY(column, row);
}

// One SGR value applied to attr (and to the bold and colour memory); false for a
// value that means nothing here, which leaves attr as it was.
bool ApplyRendition(AnsiState& ansi, uint8_t& attr, uint8_t n) {
  if (n == 0) {
    ansi.bold_on = false;
    attr = 15;
  } else if (n == 1) {
    ansi.bold_on = true;
    attr = static_cast<uint8_t>((attr & 0x70) | ColorMap[kBoldRow][ansi.last_foreground]);
  } else if (n == 5) {
    attr = static_cast<uint8_t>(attr | 0x80);
  } else if (n >= 30 && n <= 37) {
    ansi.last_foreground = static_cast<uint8_t>(n - 30);
    int row = ansi.bold_on ? kBoldRow : kNormalRow;
    attr = static_cast<uint8_t>((attr & 0xF0) | ColorMap[row][n - 30]);
  } else if (n >= 40 && n <= 47) {
    attr = static_cast<uint8_t>((attr & 0x8F) | (ColorMap[kBackgroundRow][n - 40] << 4));
  } else {
    return false;
  }
  return true;
}

// ESC[m is not a reset: an empty list does nothing; an empty value applies 0, and
// a ';' at the end adds no value. The values are applied in turn, so the attribute
// is read once and written once. Short plain numbers are read in the same pass;
// anything else goes through NumberOr.
void RenditionList(TextScreen& screen, AnsiState& ansi, std::string_view p) {
  uint8_t attr = screen.attribute();
  bool changed = false;
  size_t start = 0;
  while (start < p.size()) {
    size_t end = start;
    unsigned value = 0;
    bool digits = true;
    for (; end < p.size() && p[end] != ';'; ++end) {
      digits = digits && p[end] >= '0' && p[end] <= '9';
      value = value * 10 + static_cast<unsigned>(p[end] - '0');
    }
    uint8_t n = digits && end - start <= 3
                    ? static_cast<uint8_t>(value & 0xFF)
                    : NumberOr(p.substr(start, end - start).substr(0, kNumberChars), 0);
    changed = ApplyRendition(ansi, attr, n) || changed;
    start = end + 1;
  }
  if (changed) screen.set_attribute(attr);
}

}  // namespace

void Emulator::DoAnsiSequence(std::string_view seq) {
  if (seq.size() <= 2) return;
  char command = seq.back();
  std::string_view p = seq.substr(2, seq.size() - 3);
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': MoveCursor(command, NumberOr(p, 1)); break;
    case 'H':
    case 'f': CursorPosition(screen_, p); break;
    case 'J':
      if (p == "2") screen_.ClearWindow();
      break;
    case 'K':
      if (p.empty()) screen_.ClearToEol();
      break;
    case 's':
      ansi_.saved_x = screen_.WhereX();
      ansi_.saved_y = screen_.WhereY();
      break;
    case 'u': screen_.GotoXY(ansi_.saved_x, ansi_.saved_y); break;
    case 'm': RenditionList(screen_, ansi_, p); break;
    default:  // R, h, l, n, ^N, and a command cut off by a full buffer
      break;
  }
}

// Bounds as ANSI.SYS has them: a move down past the screen's last row stops on the
// last row of the emulator's window; a target between the two lies outside the
// window and is refused by the screen, as is any other target outside it.
void Emulator::MoveCursor(char cmd, uint8_t count) {
  const int last_row = window_.y2 - window_.y1 + 1;
  int x = screen_.WhereX(), y = screen_.WhereY(), n = count;
  switch (cmd) {
    case 'A': y = n >= y ? 1 : y - n; break;
    case 'B': y = y + n > TextScreen::kRows ? last_row : y + n; break;
    case 'C': x = x + n > TextScreen::kColumns ? TextScreen::kColumns : x + n; break;
    case 'D': x = n >= x ? 1 : x - n; break;
    default: return;
  }
  screen_.GotoXY(x, y);
}

void Emulator::BellSweep() {
  speaker_.ToneOff();
  for (int hz = 1000; hz <= 3000; ++hz) speaker_.ToneOn(static_cast<uint16_t>(hz));
  speaker_.ToneOff();
}
