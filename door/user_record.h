// USERS.BBS and USERSXI.BBS records as the door reads them, the user-file
// directory, and the handle reader.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "kit/host/host_layout.h"

constexpr size_t kUserRecordSize = users_bbs::kRecordSize;
constexpr size_t kUserXiRecordSize = usersxi_bbs::kRecordSize;

struct UserRecord {
  ShortString<35> Name;
  ShortString<25> Location;
  ShortString<5> LastLoginFirst;
  ShortString<9> LastLoginSecond;
  std::array<uint8_t, 4> Flags{};
  uint16_t Level = 0;
  uint16_t XiRecord = 0;
  uint8_t Attribute = 0;   // bit 0 deleted
  uint8_t Attribute2 = 0;  // bit 3 hidden from user lists

  bool deleted() const { return (Attribute & users_bbs::kDeletedBit) != 0; }
  bool hidden() const { return (Attribute2 & users_bbs::kHiddenBit) != 0; }
};

struct UserXiRecord {
  ShortString<35> Handle;
};

/// bytes holds one whole record (158, resp. 253 bytes); no field is read beyond its own.
UserRecord ParseUserRecord(const uint8_t* bytes);
/// The name of the whole USERS.BBS record at bytes, as ParseUserRecord reads it.
std::string_view UserRecordName(const uint8_t* bytes);
/// The record at bytes is deleted or hidden from user lists, as UserRecord tells.
bool UserRecordHidden(const uint8_t* bytes);
UserXiRecord ParseUserXiRecord(const uint8_t* bytes);

/// The user-file directory as CONFIG.RA names it (offset 995), unchanged.
std::string ConfiguredUserDir();
/// Makes the directory CONFIG.RA names full (AddBackslash) and keeps it as the
/// user-file directory; the listing does this before it opens USERS.BBS.
void PrepareUserFileDir();
/// Keeps dir (cut to 127 characters) as the user-file directory.
void SetUserFileDir(std::string_view dir);
/// Where USERS.BBS and USERSXI.BBS are looked for; empty until set.
const std::string& UserFileDir();
/// The handle of USERSXI.BBS record rec_no, or empty when there is none to read.
ShortString<35> ReadUserHandle(uint16_t rec_no);
