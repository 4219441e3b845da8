// USERS.BBS and USERSXI.BBS: the pure parses of one record each, the user-file
// directory (owned here, written by the listing before it opens USERS.BBS), and
// the handle lookup that opens USERSXI.BBS for one record and swallows every
// failure into an empty handle.
#include "door/user_record.h"

#include <algorithm>

#include "base/record_fields.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxDir = 127;
constexpr char kUsersXiFile[] = "USERSXI.BBS";

std::string g_user_dir;  // full, ending in a separator, once prepared

// Bounded by the USERS.BBS record size, so USERSXI.BBS records go to ImageString directly with
// their own size. The view owns no characters; copy it before the record buffer is reused.
std::string_view Field(const uint8_t* bytes, size_t offset, size_t field) {
  return ImageString(bytes, kUserRecordSize, offset, field);
}

}  // namespace

UserRecord ParseUserRecord(const uint8_t* bytes) {
  UserRecord rec;
  rec.Name = Field(bytes, users_bbs::kName, users_bbs::kNameField);
  rec.Location = Field(bytes, users_bbs::kLocation, users_bbs::kLocationField);
  rec.LastLoginFirst = Field(bytes, users_bbs::kLastLoginFirst, users_bbs::kLastLoginFirstField);
  rec.LastLoginSecond = Field(bytes, users_bbs::kLastLoginSecond, users_bbs::kLastLoginSecondField);
  std::copy(bytes + users_bbs::kFlags, bytes + users_bbs::kFlags + 4, rec.Flags.begin());
  rec.Level = LeWord(bytes, users_bbs::kRecordSize, users_bbs::kLevel);
  rec.XiRecord = LeWord(bytes, users_bbs::kRecordSize, users_bbs::kXiRecord);
  rec.Attribute = bytes[users_bbs::kAttribute];
  rec.Attribute2 = bytes[users_bbs::kAttribute2];
  return rec;
}

std::string_view UserRecordName(const uint8_t* bytes) {
  return Field(bytes, users_bbs::kName, users_bbs::kNameField);
}

// Tests the raw bytes without building a UserRecord; one bit is enough: Attribute 0 with
// Attribute2 0x08 gives true. Keep it in step with deleted() and hidden().
bool UserRecordHidden(const uint8_t* bytes) {
  return (bytes[users_bbs::kAttribute] & users_bbs::kDeletedBit) != 0 ||
         (bytes[users_bbs::kAttribute2] & users_bbs::kHiddenBit) != 0;
}

UserXiRecord ParseUserXiRecord(const uint8_t* bytes) {
  UserXiRecord rec;
  rec.Handle =
      ImageString(bytes, kUserXiRecordSize, usersxi_bbs::kHandle, usersxi_bbs::kHandleField);
  return rec;
}

std::string ConfiguredUserDir() {
  return std::string(ImageString(g_door.images.ConfigRec.data(), config_ra::kImageSize,
                                 config_ra::kUserDir, config_ra::kUserDirField));
}

// The separator has to be added here, because ReadUserHandle joins directory and file name with
// nothing between.
void PrepareUserFileDir() {
  std::string dir = ConfiguredUserDir();
  AddBackslash(dir);
  SetUserFileDir(dir);
}

void SetUserFileDir(std::string_view dir) {
  // A 130-character dir keeps its first 127. The new string is built before the assignment, so dir
  // may even view g_user_dir itself.
  g_user_dir = std::string(dir.substr(0, std::min(dir.size(), kMaxDir)));
}

const std::string& UserFileDir() { return g_user_dir; }

ShortString<35> ReadUserHandle(uint16_t rec_no) {
  // Set before the open, which passes FileMode() along.
  SetFileMode(kModeReadDenyNone);
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(UserFileDir() + kUsersXiFile, FileMode(), &h) != kDosOk) return {};
  uint8_t bytes[kUserXiRecordSize] = {};
  uint32_t got = 0;
  // Records count from 0: rec_no 2 starts at byte 506. The widening keeps the largest offset,
  // 65535 * 253 = 16580355, in range. A failed seek skips the read, and a record cut short by the
  // end of the file counts as a failure.
  bool ok = dos.Seek(h, static_cast<uint32_t>(rec_no) * kUserXiRecordSize) == kDosOk &&
            dos.Read(h, bytes, kUserXiRecordSize, &got) == kDosOk && got == kUserXiRecordSize;
  // Closed before ok is tested, so a failed seek or read also releases the handle.
  dos.Close(h);
  if (!ok) return {};
  return ParseUserXiRecord(bytes).Handle;
}
