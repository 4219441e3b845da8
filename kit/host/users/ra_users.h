// The users of a RemoteAccess-style host: USERS.BBS (158-byte records) with the
// handles of USERSXI.BBS (253-byte records), both in the user-file directory that
// CONFIG.RA names, opened deny-none so other nodes may write them meanwhile.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "kit/host/host_layout.h"
#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"

constexpr size_t kUserRecordSize = users_bbs::kRecordSize;
constexpr size_t kUserXiRecordSize = usersxi_bbs::kRecordSize;

/// A USERS.BBS record: the user as the list shows it, and what only RA keeps.
struct RaUserRecord {
  UserRecord user;
  uint16_t XiRecord = 0;   // record number of the user's handle in USERSXI.BBS
  uint8_t Attribute = 0;   // bit 0 deleted
  uint8_t Attribute2 = 0;  // bit 3 hidden from user lists

  bool deleted() const { return (Attribute & users_bbs::kDeletedBit) != 0; }
  bool hidden() const { return (Attribute2 & users_bbs::kHiddenBit) != 0; }
};

/// bytes holds one whole record (158 bytes); no field is read beyond its own.
RaUserRecord ParseUserRecord(const uint8_t* bytes);
/// The name of the whole USERS.BBS record at bytes, as ParseUserRecord reads it.
std::string_view UserRecordName(const uint8_t* bytes);
/// The record at bytes is deleted or hidden from user lists.
bool UserRecordHidden(const uint8_t* bytes);
/// The handle of one whole USERSXI.BBS record (253 bytes).
ShortString<35> ParseUserXiHandle(const uint8_t* bytes);

/// The handle of USERSXI.BBS record rec_no in dir (full, ending in a separator),
/// or empty when there is none to read: every failure is swallowed here.
ShortString<35> ReadUserHandle(std::string_view dir, uint16_t rec_no);

/// The source of base.Path's USERS.BBS (the user-file directory, made full when
/// the source opens; empty is the current directory).
std::unique_ptr<UserSource> MakeRaUserSource(const UserBase& base);
/// A path that is USERS.BBS, or a directory that holds one: *file is that directory
/// (UserBase.Path of the RA source).
BaseMatch RecogniseRaUsers(std::string_view path, std::string* file, std::string* why);
