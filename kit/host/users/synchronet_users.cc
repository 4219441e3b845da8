// Synchronet 3.20 and later: data/user/user.tab. User N is the line at (N-1)*1000:
// 999 bytes of fields in the order of Synchronet's userfields.h, separated and then
// padded by TAB, and a LF. The list shows the alias (field 1), as Synchronet's own
// user list does, and the location (field 9); the last login is field 30, a UTC
// stamp (YYYYMMDDThhmmssZ, empty before the first). Field 16 holds the misc bits in
// hex: DELETED (0x01) and INACTIVE (0x40) users are not listed, nor an alias that
// starts with a blank or control byte. Synchronet's readers take a read lock on
// each record; so does this source.
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/record_file_users.h"

namespace {

constexpr uint32_t kLineSize = 1000;
constexpr size_t kTextSize = kLineSize - 1;
enum Field : size_t {
  kAlias = 1,
  kLocation = 9,
  kMisc = 16,
  kLastOn = 30,
  kLevel = 49,
  kFlags1 = 50,
  kFieldsRead = 51,
};
constexpr uint32_t kDeleted = 0x01;
constexpr uint32_t kInactive = 0x40;

class SynchronetUsers : public RecordFileUsers {
 public:
  explicit SynchronetUsers(const UserBase& base)
      : RecordFileUsers(base, RecordLayout{kLineSize, 0, HostLock::kRecordRead}) {}

 protected:
  bool Parse(const uint8_t* line, HostUser* user) const override {
    if (line[kTextSize] != '\n') return false;  // not a whole line
    // One pass over the bytes up to the last field read: most fields are a few
    // bytes long, so a search per field would cost more than the bytes themselves.
    std::string_view fields[kFieldsRead];
    const auto* text = reinterpret_cast<const char*>(line);
    size_t k = 0, start = 0;
    for (size_t i = 0; i < kTextSize && k < kFieldsRead; ++i) {
      if (text[i] != '\t') continue;
      fields[k++] = std::string_view(text + start, i - start);
      start = i + 1;
    }
    if (k < kFieldsRead) fields[k] = std::string_view(text + start, kTextSize - start);
    const std::string_view alias = fields[kAlias];
    user->record.Name = alias;
    user->alias = alias;
    user->record.Location = fields[kLocation];
    SetLastLoginIso(fields[kLastOn], &user->record);
    user->record.Level = LeadingLevel(fields[kLevel]);
    SetFlags(LetterFlags(fields[kFlags1]), &user->record);
    const uint32_t misc = LeadingHex(fields[kMisc]);
    user->listed = !alias.empty() && static_cast<uint8_t>(alias[0]) > ' ' &&
                   (misc & (kDeleted | kInactive)) == 0;
    return true;
  }
};

// The first line of user.tab: a line of 999 bytes and LF whose first field is a user
// number. An empty file is a base with no users yet.
BaseMatch CheckTab(std::string_view, const std::string& head, uint32_t size, std::string*) {
  if (size % kLineSize != 0) return BaseMatch::kNo;
  if (size == 0) return BaseMatch::kYes;
  if (head.size() < kLineSize || head[kTextSize] != '\n') return BaseMatch::kNo;
  const size_t tab = head.find('\t');
  uint32_t number = 0;
  if (tab > kTextSize ||  // no TAB at all is past the text too
      !ParseDecimal(std::string_view(head).substr(0, tab), &number)) {
    return BaseMatch::kNo;
  }
  return BaseMatch::kYes;
}

}  // namespace

std::unique_ptr<UserSource> MakeSynchronetUsers(const UserBase& base) {
  return std::make_unique<SynchronetUsers>(base);
}

BaseMatch RecogniseSynchronet(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "user.tab", {"user", "data/user", ""}, kLineSize, CheckTab, file, why);
}
