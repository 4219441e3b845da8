// ANSI sequences on the local screen. Supported, after ESC and one character
// (normally "["), as ANSI.SYS has them:
//   CUU A, CUD B, CUF C, CUB D   relative moves, count 1 when missing
//   CUP H, HVP f                 row;column, each 1 when missing
//   ED J                         only "2": clear the window
//   EL K                         only without parameters: clear to end of row
//   SCP s, RCP u                 save and restore the cursor
//   SGR m                        0, 1, 5, 30-37, 40-47
//   R h l n ^N                   end a sequence and do nothing
#include "localterm/ansi.h"

#include "base/text.h"
#include "platform/machine.h"

namespace {

constexpr int kNormalRow = 0;
constexpr int kBoldRow = 1;
constexpr int kBackgroundRow = 2;
constexpr size_t kNumberChars = 10;  // of a row or SGR value, only these are read

struct AnsiState {
  bool bold_on = false;
  uint8_t last_foreground = 7;
  int saved_x = 1, saved_y = 1;  // ESC[u before any ESC[s: the top-left cell
};
AnsiState g_ansi;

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
bool ApplyRendition(uint8_t& attr, uint8_t n) {
  if (n == 0) {
    g_ansi.bold_on = false;
    attr = 15;
  } else if (n == 1) {
    g_ansi.bold_on = true;
    attr = static_cast<uint8_t>((attr & 0x70) | ColorMap[kBoldRow][g_ansi.last_foreground]);
  } else if (n == 5) {
    attr = static_cast<uint8_t>(attr | 0x80);
  } else if (n >= 30 && n <= 37) {
    g_ansi.last_foreground = static_cast<uint8_t>(n - 30);
    int row = g_ansi.bold_on ? kBoldRow : kNormalRow;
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
void RenditionList(std::string_view p) {
  TextScreen* screen = TheMachine().screen;
  uint8_t attr = screen->attribute();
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
    changed = ApplyRendition(attr, n) || changed;
    start = end + 1;
  }
  if (changed) screen->set_attribute(attr);
}

}  // namespace

void ResetAnsiState() { g_ansi = AnsiState{}; }
bool BoldOn() { return g_ansi.bold_on; }
uint8_t LastForeground() { return g_ansi.last_foreground; }

void DoAnsiSequence(std::string_view seq) {
  TextScreen* screen = TheMachine().screen;
  if (seq.size() <= 2) return;
  char command = seq.back();
  std::string_view p = seq.substr(2, seq.size() - 3);
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': MoveCursor(command, NumberOr(p, 1)); break;
    case 'H':
    case 'f': CursorPosition(*screen, p); break;
    case 'J':
      if (p == "2") screen->ClearWindow();
      break;
    case 'K':
      if (p.empty()) screen->ClearToEol();
      break;
    case 's':
      g_ansi.saved_x = screen->WhereX();
      g_ansi.saved_y = screen->WhereY();
      break;
    case 'u': screen->GotoXY(g_ansi.saved_x, g_ansi.saved_y); break;
    case 'm': RenditionList(p); break;
    default:  // R, h, l, n, ^N, and a command cut off by a full buffer
      break;
  }
}

// Bounds as ANSI.SYS on a 80x25 screen; B stops at row 24 so row 25 stays the
// status line's, and a target outside the window is refused by the screen.
void MoveCursor(char cmd, uint8_t count) {
  TextScreen* screen = TheMachine().screen;
  int x = screen->WhereX(), y = screen->WhereY(), n = count;
  switch (cmd) {
    case 'A': y = n >= y ? 1 : y - n; break;
    case 'B': y = y + n > TextScreen::kRows ? TextScreen::kRows - 1 : y + n; break;
    case 'C': x = x + n > TextScreen::kColumns ? TextScreen::kColumns : x + n; break;
    case 'D': x = n >= x ? 1 : x - n; break;
    default: return;
  }
  screen->GotoXY(x, y);
}

void SetRendition(uint8_t n) {
  TextScreen* screen = TheMachine().screen;
  uint8_t attr = screen->attribute();
  if (ApplyRendition(attr, n)) screen->set_attribute(attr);
}

void BellSweep() {
  Speaker* speaker = TheMachine().speaker;
  speaker->ToneOff();
  for (int hz = 1000; hz <= 3000; ++hz) speaker->ToneOn(static_cast<uint16_t>(hz));
  speaker->ToneOff();
}
