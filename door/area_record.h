// MESSAGES.RA area records as the door reads them, and the access test.
#pragma once
#include <array>
#include <cstdint>

#include "kit/host/short_string.h"

struct UserRecord;

constexpr size_t kAreaRecordSize = 128;
constexpr uint8_t kAreaShowsHandles = 16;

struct AreaRecord {
  ShortString<40> Name;
  uint8_t Attribute = 0;
  uint16_t Level = 0;
  std::array<uint8_t, 4> Flags{};
  std::array<uint8_t, kAreaRecordSize> Raw{};  // the record as read
};

extern AreaRecord g_area_rec;  // the area of the "-Area:" option

/// The 128 bytes as a record; fields never read beyond their own bytes.
AreaRecord ParseAreaRecord(const uint8_t* bytes);
/// Record index of MESSAGES.RA (current directory first, else HostDir); all zero
/// when it cannot be read whole.
void ReadArea(uint8_t index, AreaRecord& rec);
bool HasAreaAccess(const AreaRecord& area, const UserRecord& user);
/// Every flag of area_flags is set in user_flags.
bool FlagsMet(uint8_t user_flags, uint8_t area_flags);
