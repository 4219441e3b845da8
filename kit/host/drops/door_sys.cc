// DOOR.SYS (GAP): 52 lines, or the older 31. Read: the COM port (line 1, "COMn:" or
// WWIV's "COMn"), baud (2), node (4), name (10), seconds and minutes left (18, 19),
// graphics (20: GR, NG or 7E), page length (21) and, in the long kind, the alias (36).
// Synchronet's 31-line kind is followed by 21 empty lines; an empty 36 is no alias.
#include "kit/host/drops/drop_formats.h"

namespace drops {
namespace {

constexpr int kShortLines = 31;
constexpr int kAliasLine = 36;

bool ReadGraphics(const DropText& text, DropFile* out, std::string* why) {
  std::string word = text.Word(20);
  if (word == "GR") {
    out->graphics = DropGraphics::kAnsi;
  } else if (word == "NG") {
    out->graphics = DropGraphics::kAscii;
  } else if (word == "7E") {
    out->graphics = DropGraphics::kAscii;
    out->seven_bit = true;
  } else {
    *why = text.Complaint(20, "graphics", "is none of GR, NG, 7E");
    return false;
  }
  return true;
}

}  // namespace

bool ParseDoorSys(const DropText& text, DropFile* out, std::string* why) {
  uint32_t port = 0, baud = 0, node = 0, seconds = 0, minutes = 0, lines = 0;
  if (!text.Need(kShortLines, why) || !text.ComPort(1, &port, why) ||
      !text.Leading(2, "baud", &baud, why) || !text.Number(4, "node", &node, why) ||
      !text.Number(18, "seconds left", &seconds, why) ||
      !text.Number(19, "minutes left", &minutes, why) || !ReadGraphics(text, out, why) ||
      !text.Number(21, "page length", &lines, why)) {
    return false;
  }
  out->com_port = port;
  out->local = port == 0;
  out->baud = baud;
  out->node = node;
  out->real_name = std::string(text.Line(10));
  out->seconds_left = seconds;
  out->minutes_left = minutes;
  out->screen_lines = lines;
  if (text.count() >= kAliasLine) out->alias = std::string(text.Line(kAliasLine));
  return NeedSomeName(*out, "line 10", why);
}

}  // namespace drops
