// The colour strings and separator character, one set per graphics mode: empty for a
// plain-text caller, SGR sequences for ANSI, ^V^A attribute codes for AVATAR. The
// ANSI set is in place from the start, and stays for any mode above 2.
#include "door/colors.h"

#include <cstdint>
#include <string_view>

#include "kit/host/door_state.h"

namespace {

struct ColorSet {
  std::string_view normal, key, input, name, bar;
  char sep;
};

constexpr ColorSet kPlain{"", "", "", "", "", '-'};
constexpr ColorSet kAnsi{"\x1b[1;36;40m", "\x1b[31;40m",           "\x1b[37;40m",
                         "\x1b[33;40m",   "\x1b[0;1;37;44m\x1b[K", static_cast<char>(196)};
// ^V^A attr sets the colour; ^V^G clears to the end of the line.
constexpr ColorSet kAvatar{"\x16\x01\x0b", "\x16\x01\x0c",         "\x16\x01\x0f",
                           "\x16\x01\x0e", "\x16\x01\x1f\x16\x07", static_cast<char>(196)};

DoorColors g_colors;  // written only by SetupColors

void Apply(const ColorSet& set) {
  g_colors.ColorNormal = set.normal;
  g_colors.ColorKey = set.key;
  g_colors.ColorInput = set.input;
  g_colors.ColorName = set.name;
  g_colors.ColorBar = set.bar;
  g_colors.SepChar = set.sep;
}

}  // namespace

DoorColors::DoorColors()
    : ColorNormal(kAnsi.normal),
      ColorKey(kAnsi.key),
      ColorInput(kAnsi.input),
      ColorName(kAnsi.name),
      ColorBar(kAnsi.bar),
      SepChar(kAnsi.sep) {}

const DoorColors& Colors() { return g_colors; }
void ResetColors() { g_colors = DoorColors(); }

void SetupColors() {
  switch (g_door.settings.GraphicsMode) {
    case 0: Apply(kPlain); break;
    case 1: Apply(kAnsi); break;
    case 2: Apply(kAvatar); break;
    default: break;  // anything else keeps what is there
  }
}
