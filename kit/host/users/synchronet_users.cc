// Synchronet 3.20 and later: data/user/user.tab. User N is the line at (N-1)*1000:
// 999 bytes of fields in the order of Synchronet's userfields.h, separated and then
// padded by TAB, and a LF. The list shows the alias (field 1), as Synchronet's own
// user list does, and the location (field 9); the last login is field 30, a UTC
// stamp (YYYYMMDDThhmmssZ, empty before the first). Field 16 holds the misc bits in
// hex: DELETED (0x01) and INACTIVE (0x40) users are not listed, nor an alias that
// starts with a blank or control byte. Synchronet's readers take a read lock on
// each record; so does this source.
#include <array>
#include <cstring>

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

// The TABs that open or close a field read: field f lies between TAB f-1 and TAB f.
constexpr bool NeededTab(size_t k) {
  for (size_t f : {kAlias, kLocation, kMisc, kLastOn, kLevel, kFlags1}) {
    if (k + 1 == f || k == f) return true;
  }
  return false;
}
constexpr size_t kLastTab = kFlags1;  // the one that closes the last field read

// neededBefore[k]: how many needed TABs come before TAB k.
constexpr std::array<uint8_t, kLastTab + 10> NeededBefore() {
  std::array<uint8_t, kLastTab + 10> before{};
  for (size_t k = 1; k < before.size(); ++k) {
    before[k] = static_cast<uint8_t>(before[k - 1] + (NeededTab(k - 1) ? 1 : 0));
  }
  return before;
}
constexpr auto kNeededBefore = NeededBefore();

constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;

// The high bit of every byte of the word that is a TAB, exactly (no carry crosses a
// byte), in memory order from the lowest bit up.
uint64_t TabBits(const char* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  const uint64_t x = word ^ (kOnes * '\t');
  return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// The fields read, from a line's text. The TABs are counted eight bytes at a time;
// only a word that holds a TAB some field read needs is looked into, so a line costs
// a few dozen steps rather than one unguessable branch per TAB.
void SplitFields(const char* text, std::string_view* fields) {
  uint16_t tab_at[kLastTab + 9];
  size_t tabs = 0, w = 0;
  for (; w + 8 <= kTextSize && tabs <= kLastTab; w += 8) {
    uint64_t bits = TabBits(text + w);
    const size_t count = static_cast<size_t>(__builtin_popcountll(bits));
    if (kNeededBefore[tabs + count] == kNeededBefore[tabs]) {
      tabs += count;
      continue;
    }
    for (; bits != 0; bits &= bits - 1) {
      tab_at[tabs++] = static_cast<uint16_t>(w + static_cast<size_t>(__builtin_ctzll(bits)) / 8);
    }
  }
  for (; w < kTextSize && tabs <= kLastTab; ++w) {
    if (text[w] == '\t') tab_at[tabs++] = static_cast<uint16_t>(w);
  }
  for (size_t f : {kAlias, kLocation, kMisc, kLastOn, kLevel, kFlags1}) {
    if (f > tabs) continue;  // the line ends before it: empty
    const size_t start = f == 0 ? 0 : tab_at[f - 1] + 1u;
    const size_t end = f < tabs ? tab_at[f] : kTextSize;
    fields[f] = std::string_view(text + start, end - start);
  }
}

class SynchronetUsers : public RecordFileUsers {
 public:
  explicit SynchronetUsers(const UserBase& base)
      : RecordFileUsers(base, RecordLayout{kLineSize, 0, HostLock::kRecordRead}) {}

 protected:
  bool Parse(const uint8_t* line, HostUser* user) const override {
    if (line[kTextSize] != '\n') return false;  // not a whole line
    std::string_view fields[kFieldsRead];
    SplitFields(reinterpret_cast<const char*>(line), fields);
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
