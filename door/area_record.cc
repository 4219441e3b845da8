// MESSAGES.RA records: the pure parse of 128 bytes, the reading of one record (the
// current directory first, else the host's directory), and the access test of a
// user record against an area's level and flags.
#include "door/area_record.h"

#include <algorithm>
#include <string>

#include "door/user_record.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr size_t kNameOffset = 0;
constexpr size_t kNameField = 41;
constexpr size_t kAttributeOffset = 43;
constexpr size_t kLevelOffset = 48;
constexpr size_t kFlagsOffset = 50;
constexpr size_t kMaxDir = 127;
constexpr char kAreaFile[] = "MESSAGES.RA";

// Open, position, read one whole record, close; false on any failure.
bool ReadRecord(const std::string& path, uint8_t index, uint8_t* out) {
  Dos* dos = TheMachine().dos;
  if (!dos) return false;
  FileHandle h = -1;
  if (dos->Open(path, FileMode(), &h) != kDosOk) return false;  // not opened: not closed
  uint32_t got = 0;
  bool ok = dos->Seek(h, static_cast<uint32_t>(index) * kAreaRecordSize) == kDosOk &&
            dos->Read(h, out, kAreaRecordSize, &got) == kDosOk && got == kAreaRecordSize;
  dos->Close(h);
  return ok;
}

}  // namespace

AreaRecord g_area_rec;

AreaRecord ParseAreaRecord(const uint8_t* bytes) {
  AreaRecord rec;
  rec.Name = ImageString(bytes, kAreaRecordSize, kNameOffset, kNameField);
  rec.Attribute = bytes[kAttributeOffset];
  rec.Level = static_cast<uint16_t>(bytes[kLevelOffset] | (bytes[kLevelOffset + 1] << 8));
  std::copy(bytes + kFlagsOffset, bytes + kFlagsOffset + 4, rec.Flags.begin());
  std::copy(bytes, bytes + kAreaRecordSize, rec.Raw.begin());
  return rec;
}

void ReadArea(uint8_t index, AreaRecord& rec) {
  // The mode in force is the one the host-file readers left: ReadArea sets none.
  std::string path = kAreaFile;
  if (!FileExists(kAreaFile)) {
    std::string dir = g_door.HostDir.str();
    path = dir.substr(0, std::min(dir.size(), kMaxDir)) + kAreaFile;
  }
  uint8_t bytes[kAreaRecordSize] = {};
  if (!ReadRecord(path, index, bytes)) std::fill(bytes, bytes + kAreaRecordSize, 0);
  rec = ParseAreaRecord(bytes);
}

bool FlagsMet(uint8_t user_flags, uint8_t area_flags) {
  return (area_flags & static_cast<uint8_t>(~user_flags)) == 0;
}

bool HasAreaAccess(const AreaRecord& area, const UserRecord& user) {
  if (area.Level > user.Level) return false;
  for (size_t k = 0; k < 4; ++k) {
    if (!FlagsMet(user.Flags[k], area.Flags[k])) return false;
  }
  return true;
}
