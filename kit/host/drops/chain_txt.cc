// CHAIN.TXT (WWIV): read are the alias (2), real name (3), columns and lines (9, 10),
// the ANSI flag (14), the remote flag (15), seconds left (16, WWIV writes "%8ld.00"),
// the baud ("KB" at the local console, 20) and the COM port (21).
#include "kit/host/drops/drop_formats.h"

namespace drops {
namespace {

constexpr int kLines = 21;

bool ReadFlag(const DropText& text, int n, std::string_view what, bool* out, std::string* why) {
  uint32_t v = 0;
  if (!text.Number(n, what, &v, why)) return false;
  if (v > 1) {
    *why = text.Complaint(n, what, "is neither 0 nor 1");
    return false;
  }
  *out = v == 1;
  return true;
}

}  // namespace

bool ParseChainTxt(const DropText& text, DropFile* out, std::string* why) {
  uint32_t columns = 0, lines = 0, seconds = 0, port = 0;
  bool ansi = false, remote = false;
  if (!text.Need(kLines, why) || !text.Number(9, "columns", &columns, why) ||
      !text.Number(10, "lines", &lines, why) || !ReadFlag(text, 14, "ANSI flag", &ansi, why) ||
      !ReadFlag(text, 15, "remote flag", &remote, why) ||
      !text.Number(16, "seconds left", &seconds, why) || !text.Number(21, "COM port", &port, why)) {
    return false;
  }
  uint32_t baud = 0;
  bool keyboard = text.Word(20) == "KB";
  if (!keyboard && !text.Number(20, "baud", &baud, why)) return false;
  out->alias = std::string(text.Line(2));
  out->real_name = std::string(text.Line(3));
  out->screen_columns = columns;
  out->screen_lines = lines;
  out->graphics = ansi ? DropGraphics::kAnsi : DropGraphics::kAscii;
  out->local = keyboard || !remote;
  out->seconds_left = seconds;
  out->baud = baud;
  out->com_port = port;
  return NeedSomeName(*out, "lines 2-3", why);
}

}  // namespace drops
