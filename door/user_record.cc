// USERS.BBS and USERSXI.BBS: the pure parses of one record each, the user-file
// directory inside ConfigRec, and the handle lookup that opens USERSXI.BBS for one
// record and swallows every failure into an empty handle.
#include "door/user_record.h"

#include <algorithm>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr size_t kNameOffset = 0, kNameField = 36;
constexpr size_t kLocationOffset = 36, kLocationField = 26;
constexpr size_t kLastFirstOffset = 104, kLastFirstField = 6;
constexpr size_t kLastSecondOffset = 110, kLastSecondField = 10;
constexpr size_t kAttributeOffset = 119;
constexpr size_t kFlagsOffset = 120;
constexpr size_t kLevelOffset = 132;
constexpr size_t kAttribute2Offset = 151;
constexpr size_t kXiRecordOffset = 153;
constexpr size_t kHandleOffset = 0, kHandleField = 36;

// CONFIG.RA's user-file directory: at most 127 characters after its length byte.
constexpr size_t kUserDirOffset = 995;
constexpr size_t kUserDirField = 128;
constexpr char kUsersXiFile[] = "USERSXI.BBS";

uint16_t Word(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::string_view Field(const uint8_t* bytes, size_t offset, size_t field) {
  return ImageString(bytes, kUserRecordSize, offset, field);
}

}  // namespace

UserRecord ParseUserRecord(const uint8_t* bytes) {
  UserRecord rec;
  rec.Name = Field(bytes, kNameOffset, kNameField);
  rec.Location = Field(bytes, kLocationOffset, kLocationField);
  rec.LastLoginFirst = Field(bytes, kLastFirstOffset, kLastFirstField);
  rec.LastLoginSecond = Field(bytes, kLastSecondOffset, kLastSecondField);
  std::copy(bytes + kFlagsOffset, bytes + kFlagsOffset + 4, rec.Flags.begin());
  rec.Level = Word(bytes, kLevelOffset);
  rec.XiRecord = Word(bytes, kXiRecordOffset);
  rec.Attribute = bytes[kAttributeOffset];
  rec.Attribute2 = bytes[kAttribute2Offset];
  return rec;
}

UserXiRecord ParseUserXiRecord(const uint8_t* bytes) {
  UserXiRecord rec;
  rec.Handle = ImageString(bytes, kUserXiRecordSize, kHandleOffset, kHandleField);
  return rec;
}

std::string UserFileDir() {
  return std::string(
      ImageString(g_door.ConfigRec.data(), kConfigRecSize, kUserDirOffset, kUserDirField));
}

void SetUserFileDir(std::string_view dir) {
  size_t n = std::min(dir.size(), kUserDirField - 1);
  g_door.ConfigRec[kUserDirOffset] = static_cast<uint8_t>(n);
  std::copy(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(n),
            g_door.ConfigRec.begin() + kUserDirOffset + 1);
}

ShortString<35> ReadUserHandle(uint16_t rec_no) {
  SetFileMode(kModeReadDenyNone);
  Dos* dos = TheMachine().dos;
  if (!dos) return {};
  FileHandle h = -1;
  if (dos->Open(UserFileDir() + kUsersXiFile, FileMode(), &h) != kDosOk) return {};
  uint8_t bytes[kUserXiRecordSize] = {};
  uint32_t got = 0;
  bool ok = dos->Seek(h, static_cast<uint32_t>(rec_no) * kUserXiRecordSize) == kDosOk &&
            dos->Read(h, bytes, kUserXiRecordSize, &got) == kDosOk &&
            got == kUserXiRecordSize;
  dos->Close(h);
  if (!ok) return {};
  return ParseUserXiRecord(bytes).Handle;
}
