// MESSAGES.RA, the message areas of a RemoteAccess-style host: one 128-byte
// record per area, area 1 first, read one record at a time (the current directory
// first, else the host's directory).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "base/short_string.h"
#include "kit/host/host_layout.h"

constexpr size_t kAreaRecordSize = messages_ra::kRecordSize;
constexpr uint8_t kAreaShowsHandles = messages_ra::kShowsHandlesBit;

struct AreaRecord {
  ShortString<40> Name;
  uint8_t Attribute = 0;
  uint16_t Level = 0;
  std::array<uint8_t, 4> Flags{};
  std::array<uint8_t, kAreaRecordSize> Raw{};  // the record as read
};

/// The 128 bytes as a record; fields never read beyond their own bytes.
AreaRecord ParseAreaRecord(const uint8_t* bytes);
/// A MESSAGES.RA is there to read (the current directory, else HostDir).
bool MessageAreasThere();
/// Record index of MESSAGES.RA (current directory first, else HostDir); all zero
/// when it cannot be read whole. *where (if given) names the file read, and why it
/// gave no record.
void ReadArea(uint8_t index, AreaRecord& rec, std::string* where = nullptr);
