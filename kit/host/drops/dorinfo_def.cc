// DORINFOx.DEF (RBBS): 12 or 13 lines. Read: the COM port (4: "COMn" or "0"), baud
// (5: "19200 BAUD,N,8,1" or a bare number), the caller's first and last name (7, 8),
// graphics (10: 0 plain; 1 ANSI, and 2, which ENiGMA writes as RBBS's ANSI colour)
// and minutes left (12). The node is the x of the name (DorInfoNode).
#include "kit/host/drops/drop_formats.h"

namespace drops {
namespace {

constexpr int kLines = 12;

}  // namespace

bool ParseDorInfoDef(const DropText& text, DropFile* out, std::string* why) {
  uint32_t port = 0, baud = 0, graphics = 0, minutes = 0;
  if (!text.Need(kLines, why) || !text.ComPort(4, &port, why) ||
      !text.Leading(5, "baud", &baud, why) || !text.Number(10, "graphics", &graphics, why) ||
      !text.Number(12, "minutes left", &minutes, why)) {
    return false;
  }
  if (graphics > 2) {
    *why = text.Complaint(10, "graphics", "is none of 0, 1, 2");
    return false;
  }
  out->graphics = graphics == 0 ? DropGraphics::kAscii : DropGraphics::kAnsi;
  out->com_port = port;
  out->local = port == 0;
  out->baud = baud;
  out->minutes_left = minutes;
  std::string_view first = text.Line(7), last = TrimBlanks(text.Line(8));
  out->real_name = std::string(first);
  if (!last.empty()) out->real_name += " " + std::string(last);
  return NeedSomeName(*out, "lines 7-8", why);
}

}  // namespace drops
