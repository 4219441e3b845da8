// Mystic 1.10: data/users.dat, Mystic's RecUser (records.pas, packed): 1536-byte
// records, the first user first. The list shows the handle (offset 8, String[30]),
// as Mystic's own list does, and the city (117, String[25]); the last login (1048)
// is a DOS packed date and time, already the host's local time. Flags (4): locked
// out (1), deleted (4) and QWK network accounts ($100) are not listed, nor an empty
// handle. Mystic takes no locks, so a block counts when two reads of it agree.
// Mystic 1.12 moved the fields; mystic.dat (the system folder, above data/) names
// the data version in its first field, and any other than 1.10's is refused with
// the version it names.
#include "base/record_fields.h"
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/record_file_users.h"

namespace {

constexpr uint32_t kRecordSize = 1536;
constexpr size_t kFlags = 4;
constexpr size_t kHandle = 8, kHandleLen = 30;
constexpr size_t kRealName = 39, kRealNameLen = 30;
constexpr size_t kCity = 117, kCityLen = 25;
constexpr size_t kAf1 = 913, kSecurity = 921, kLastOn = 1048;
constexpr uint32_t kLockedOut = 0x01;
constexpr uint32_t kDeleted = 0x04;
constexpr uint32_t kQwkNetwork = 0x100;
// What Parse reads: flags and handle, city, flags and security, last login.
constexpr RecordRange kRanges[] = {
    {kFlags, kHandle + 1 + kHandleLen - kFlags},
    {kCity, 1 + kCityLen},
    {kAf1, kSecurity + 2 - kAf1},
    {kLastOn, 4},
};
constexpr std::string_view kDataVersion = "1.10 A11";  // mysDataChanged of every 1.10

uint32_t LeLong(const uint8_t* bytes, size_t at) {
  return static_cast<uint32_t>(LeWord(bytes, kRecordSize, at)) |
         static_cast<uint32_t>(LeWord(bytes, kRecordSize, at + 2)) << 16;
}

// A DOS date (high word) and time (low word); false for no date or an impossible one.
bool DosDateTime(uint32_t packed, CivilTime* out) {
  const uint32_t date = packed >> 16, time = packed & 0xFFFF;
  CivilTime t;
  t.year = static_cast<int32_t>(1980 + (date >> 9));
  t.month = static_cast<uint8_t>(date >> 5 & 15);
  t.day = static_cast<uint8_t>(date & 31);
  t.hour = static_cast<uint8_t>(time >> 11);
  t.minute = static_cast<uint8_t>(time >> 5 & 63);
  t.second = static_cast<uint8_t>((time & 31) * 2);
  if (packed == 0 || !IsValidCivil(t)) return false;
  *out = t;
  return true;
}

// The data version mystic.dat names: in the base's folder or the one above it. False
// when neither has a mystic.dat.
bool DataVersion(std::string_view users_dat, std::string* version, std::string* where) {
  std::string_view dir = users_dat.substr(0, users_dat.size() - BaseName(users_dat).size());
  for (int up = 0; up < 2; ++up) {
    const std::string candidate = JoinPath(dir.empty() ? "." : dir, "mystic.dat");
    std::string head;
    uint32_t size = 0;
    if (ReadFileHead(candidate, 9, &head, &size) && !head.empty()) {
      *version =
          std::string(PascalString(reinterpret_cast<const uint8_t*>(head.data()), head.size() - 1));
      *where = candidate;
      return true;
    }
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
    dir = dir.substr(0, dir.size() - BaseName(dir).size());
  }
  return false;
}

// A version text fit for a log line: bytes outside printable ASCII become '?'.
std::string ShownVersion(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) > 126) c = '?';
  }
  return shown;
}

// Refuses a base whose mystic.dat names another data version than 1.10's.
uint16_t CheckVersion(std::string_view users_dat, std::string* why) {
  std::string version, where;
  if (!DataVersion(users_dat, &version, &where) || version == kDataVersion) return kDosOk;
  *why = std::string(users_dat) + ": Mystic data version \"" + ShownVersion(version) + "\" (" +
         where + "); only Mystic 1.10 (data " + std::string(kDataVersion) + ") can be read";
  return kDosInvalidData;
}

class MysticUsers : public RecordFileUsers {
 public:
  explicit MysticUsers(const UserBase& base)
      : RecordFileUsers(base, RecordLayout{kRecordSize, 0, HostLock::kNone, kRanges}) {}

 protected:
  uint16_t CheckBase(std::string* why) override { return CheckVersion(path(), why); }

  Parsed Parse(const uint8_t* record, bool, RecordUser* user) const override {
    const std::string_view handle = PascalString(record + kHandle, kHandleLen);
    user->SetName(handle);
    user->SetLocation(PascalString(record + kCity, kCityLen));
    const uint32_t packed = LeLong(record, kLastOn);
    if (!user->SameLogin(&packed, sizeof packed)) {
      CivilTime last;
      if (DosDateTime(packed, &last)) {
        user->SetLastLogin(last);
      } else {
        user->ClearLastLogin();
      }
    }
    const auto security = static_cast<int16_t>(LeWord(record, kRecordSize, kSecurity));
    user->shown.Level = security > 0 ? static_cast<uint16_t>(security) : 0;
    SetFlags(LeLong(record, kAf1) >> 1, &user->shown.Flags);  // set element 1 (A) is bit 1
    const uint32_t flags = LeLong(record, kFlags);
    user->listed = !handle.empty() && (flags & (kLockedOut | kDeleted | kQwkNetwork)) == 0;
    return Parsed::kUser;
  }
};

// Whole records whose first one's strings fit their fields, and a data version this
// source reads.
BaseMatch CheckUsersDat(std::string_view file, const std::string& head, uint32_t size,
                        std::string* why) {
  if (size % kRecordSize != 0) return BaseMatch::kNo;
  if (size > 0) {
    if (head.size() < kRecordSize) return BaseMatch::kNo;
    const auto* first = reinterpret_cast<const uint8_t*>(head.data());
    if (first[kHandle] > kHandleLen || first[kRealName] > kRealNameLen || first[kCity] > kCityLen) {
      return BaseMatch::kNo;
    }
  }
  return CheckVersion(file, why) == kDosOk ? BaseMatch::kYes : BaseMatch::kRefused;
}

}  // namespace

std::unique_ptr<UserSource> MakeMysticUsers(const UserBase& base) {
  return std::make_unique<MysticUsers>(base);
}

BaseMatch RecogniseMystic(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "users.dat", {"data", ""}, kRecordSize, CheckUsersDat, file, why);
}
