// MESSAGES.RA records: the pure parse of 128 bytes and the reading of one record.
#include "kit/host/message_areas.h"

#include <algorithm>
#include <string>

#include "base/record_fields.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxDir = 127;
constexpr char kAreaFile[] = "MESSAGES.RA";

// Open, position, read one whole record, close; false on any failure, with *why.
bool ReadRecord(const std::string& path, uint8_t index, uint8_t* out, std::string* why) {
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(path, FileMode(), &h) != kDosOk) {  // not opened: not closed
    *why = dos.LastOpenFailure();
    return false;
  }
  uint32_t got = 0;
  bool ok = dos.Seek(h, static_cast<uint32_t>(index) * kAreaRecordSize) == kDosOk &&
            dos.Read(h, out, kAreaRecordSize, &got) == kDosOk && got == kAreaRecordSize;
  dos.Close(h);
  if (!ok) *why = dos.FullPath(path) + " has no record " + std::to_string(index + 1);
  return ok;
}

// The current directory first, else the host's directory.
std::string AreaFilePath() {
  if (FileExists(kAreaFile)) return kAreaFile;
  std::string dir = g_door.settings.HostDir.str();
  return dir.substr(0, std::min(dir.size(), kMaxDir)) + kAreaFile;
}

}  // namespace

AreaRecord ParseAreaRecord(const uint8_t* bytes) {
  AreaRecord rec;
  rec.Name =
      ImageString(bytes, messages_ra::kRecordSize, messages_ra::kName, messages_ra::kNameField);
  rec.Attribute = bytes[messages_ra::kAttribute];
  rec.Level = LeWord(bytes, messages_ra::kRecordSize, messages_ra::kLevel);
  std::copy(bytes + messages_ra::kFlags, bytes + messages_ra::kFlags + 4, rec.Flags.begin());
  std::copy(bytes, bytes + kAreaRecordSize, rec.Raw.begin());
  return rec;
}

bool MessageAreasThere() { return FileExists(AreaFilePath()); }

void ReadArea(uint8_t index, AreaRecord& rec, std::string* where) {
  // The mode in force is the one the host-file readers left: ReadArea sets none.
  const std::string path = AreaFilePath();
  uint8_t bytes[kAreaRecordSize] = {};
  std::string why;
  if (!ReadRecord(path, index, bytes, &why)) std::fill(bytes, bytes + kAreaRecordSize, 0);
  rec = ParseAreaRecord(bytes);
  if (where != nullptr) {
    *where = !why.empty()       ? why
             : rec.Name.empty() ? TheMachine().dos->FullPath(path) + " gives area " +
                                      std::to_string(index + 1) + " no name"
                                : TheMachine().dos->FullPath(path);
  }
}
