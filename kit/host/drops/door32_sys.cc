// DOOR32.SYS, eleven lines: comm type, handle, baud, the host's id, the user record,
// real name, alias, security, minutes left, emulation, node. The comm fields and the
// minutes are read as written; what a host meant by them is drop_picture.cc's rule.
#include "kit/host/drops/drop_formats.h"

namespace drops {
namespace {

constexpr int kLines = 11;

bool ReadCommType(const DropText& text, DropFile* out, std::string* why) {
  uint32_t type = 0;
  if (!text.Number(1, "comm type", &type, why)) return false;
  if (type > 2) {
    *why = text.Complaint(1, "comm type", "is none of 0 (local), 1 (serial), 2 (telnet)");
    return false;
  }
  out->comm_type = static_cast<int>(type);
  return true;
}

// 0 ASCII, 1 ANSI, 2 AVATAR; RIP (3) and MaxGfx (4) fall back to ANSI, as the
// format's own note says door libraries do.
bool ReadEmulation(const DropText& text, DropFile* out, std::string* why) {
  uint32_t code = 0;
  if (!text.Number(10, "emulation", &code, why)) return false;
  switch (code) {
    case 0: out->graphics = DropGraphics::kAscii; return true;
    case 1:
    case 3:
    case 4: out->graphics = DropGraphics::kAnsi; return true;
    case 2: out->graphics = DropGraphics::kAvatar; return true;
    default: break;
  }
  *why = text.Complaint(10, "emulation", "is none of 0-4");
  return false;
}

}  // namespace

bool ParseDoor32Sys(const DropText& text, DropFile* out, std::string* why) {
  if (!text.Need(kLines, why) || !ReadCommType(text, out, why)) return false;
  long handle = 0;
  uint32_t baud = 0, minutes = 0, node = 0;
  if (!text.Signed(2, "comm handle", &handle, why) || !text.Number(3, "baud", &baud, why) ||
      !text.Number(9, "minutes left", &minutes, why) || !ReadEmulation(text, out, why) ||
      !text.Number(11, "node", &node, why)) {
    return false;
  }
  out->comm_handle = handle;
  out->baud = baud;
  out->local = *out->comm_type == 0 && baud == 0;
  out->bbs_id = std::string(TrimBlanks(text.Line(4)));
  out->real_name = std::string(text.Line(6));
  out->alias = std::string(text.Line(7));
  out->minutes_left = minutes;
  out->node = node;
  return NeedSomeName(*out, "lines 6-7", why);
}

}  // namespace drops
