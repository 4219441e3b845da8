// The area the caller's list is for (owned here) and the access test of a user
// against an area's level and flags.
#include "door/area_record.h"

namespace {

AreaRecord g_chosen_area;  // written once by the main flow

}  // namespace

bool FlagsMet(uint8_t user_flags, uint8_t area_flags) {
  return (area_flags & static_cast<uint8_t>(~user_flags)) == 0;
}

bool HasAreaAccess(const AreaRecord& area, const UserRecord& user) {
  return HasAreaAccess(area, user.Flags, user.Level);
}

bool HasAreaAccess(const AreaRecord& area, const std::array<uint8_t, 4>& flags, uint16_t level) {
  if (area.Level > level) return false;
  for (size_t k = 0; k < 4; ++k) {
    if (!FlagsMet(flags[k], area.Flags[k])) return false;
  }
  return true;
}

const AreaRecord& ChosenArea() { return g_chosen_area; }
void SetChosenArea(const AreaRecord& rec) { g_chosen_area = rec; }
