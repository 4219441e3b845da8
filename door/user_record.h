// USERS.BBS and USERSXI.BBS records as the door reads them, the user-file directory
// kept in ConfigRec, and the handle reader.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/host/short_string.h"

constexpr size_t kUserRecordSize = 158;
constexpr size_t kUserXiRecordSize = 253;

struct UserRecord {
  ShortString<35> Name;
  ShortString<25> Location;
  ShortString<5> LastLoginFirst;   // offset 104
  ShortString<9> LastLoginSecond;  // offset 110
  std::array<uint8_t, 4> Flags{};
  uint16_t Level = 0;
  uint16_t XiRecord = 0;           // offset 153
  uint8_t Attribute = 0;           // offset 119: bit 0 deleted
  uint8_t Attribute2 = 0;          // offset 151: bit 3 hidden from user lists

  bool deleted() const { return (Attribute & 0x01) != 0; }
  bool hidden() const { return (Attribute2 & 0x08) != 0; }
};

struct UserXiRecord {
  ShortString<35> Handle;
};

/// bytes holds one whole record (158, resp. 253 bytes); no field is read beyond its own.
UserRecord ParseUserRecord(const uint8_t* bytes);
UserXiRecord ParseUserXiRecord(const uint8_t* bytes);

/// The user-file directory: CONFIG.RA offset 995 as stored in ConfigRec (the main
/// flow makes it full with AddBackslash and puts it back with SetUserFileDir).
std::string UserFileDir();
/// Stores dir (cut to 127 characters) at offset 995 of ConfigRec.
void SetUserFileDir(std::string_view dir);
/// The handle of USERSXI.BBS record rec_no, or empty when there is none to read.
ShortString<35> ReadUserHandle(uint16_t rec_no);
