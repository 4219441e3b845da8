// The area the caller's list is for, and the access test of a user against it.
#pragma once
#include <cstdint>

#include "kit/host/message_areas.h"
#include "kit/host/users/user_source.h"

bool HasAreaAccess(const AreaRecord& area, const UserRecord& user);
/// The same for a user's flags and level alone.
bool HasAreaAccess(const AreaRecord& area, const std::array<uint8_t, 4>& flags, uint16_t level);
/// Every flag of area_flags is set in user_flags.
bool FlagsMet(uint8_t user_flags, uint8_t area_flags);

/// The area of the "-Area:" option, for the listing; all zero until set.
const AreaRecord& ChosenArea();
/// Written once, by the main flow, when it has checked the area.
void SetChosenArea(const AreaRecord& rec);
