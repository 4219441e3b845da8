// WWIV 5: data/user.lst, WWIV's userrec (sdk/vardec.h): 1024-byte records, user N at
// N*1024, record 0 unused. The list shows the name (offset 0, WWIV's handle; the real
// name at 31 never), as WWIV's own list does, and "city, state" (116, 147). The last
// login is daten (796, Unix time); a record without one shows its laston text
// (174, mm/dd/yy) as the date. inact (576): deleted (1) and inactive (2) users are
// not listed, nor an empty name. WWIV takes a flock on every open of the file, even
// to read; this source takes a shared one for each block it reads.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/record_fields.h"
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/record_file_users.h"

namespace {

constexpr uint32_t kRecordSize = 1024;
constexpr size_t kName = 0, kNameSize = 31;
constexpr size_t kCity = 116, kCitySize = 31;
constexpr size_t kState = 147, kStateSize = 3;
constexpr size_t kLastOn = 174, kLastOnSize = 9;
constexpr size_t kInact = 576, kSl = 584, kAr = 706, kDaten = 796;
constexpr uint8_t kDeleted = 0x01;
constexpr uint8_t kInactive = 0x02;
static_assert(kNameSize <= 32 && kCitySize <= 32 && kStateSize <= 32 && kLastOnSize <= 32);
static_assert(kRecordSize - kLastOn >= 32, "a look stays within the record");
// What Parse reads: name, city, state, laston, inact, sl, ar, daten.
constexpr RecordRange kRanges[] = {
    {kName, kNameSize - 1},
    {kCity, kCitySize - 1},
    {kState, kStateSize - 1},
    {kLastOn, kLastOnSize - 1},
    {kInact, 1},
    {kSl, 1},
    {kAr, 2},
    {kDaten, 4},
};

// A NUL-terminated field of n < 32 bytes at `at`, as NulTerminated reads it, the
// record's 32 bytes from there looked at together (every field lies that far from
// the record's end).
std::string_view NulField(const uint8_t* record, size_t at, size_t n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto* p = reinterpret_cast<const __m128i*>(record + at);
  const uint32_t nuls =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(p), zero))) |
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(p + 1), zero))) << 16;
  const size_t len = static_cast<size_t>(__builtin_ctz(nuls | uint32_t{1} << n));
  return {reinterpret_cast<const char*>(record + at), len};
#else
  return NulTerminated(record + at, n);
#endif
}

uint32_t LeLong(const uint8_t* bytes, size_t at) {
  return static_cast<uint32_t>(LeWord(bytes, kRecordSize, at)) |
         static_cast<uint32_t>(LeWord(bytes, kRecordSize, at + 2)) << 16;
}

// "city, state" made in the user's room, cut at the column.
void SetLocation(std::string_view city, std::string_view state, RecordUser* user) {
  if (city.empty() || state.empty()) {
    user->SetLocation(city);
    return;
  }
  ShortString<sizeof user->location> made(city);
  made.append(", ");
  made.append(state);
  std::memcpy(user->location, made.data(), made.size());
  user->SetMadeLocation(made.size());
}

// mm/dd/yy as the list writes a date, and no time.
void SetLastOnText(std::string_view text, RecordUser* user) {
  user->ClearLastLogin();
  const size_t n = std::min(text.size(), sizeof user->last_second);
  for (size_t i = 0; i < n; ++i) user->last_second[i] = text[i] == '/' ? '-' : text[i];
  user->shown.LastLoginSecondSize = static_cast<uint8_t>(n);
}

class WwivUsers : public RecordFileUsers {
 public:
  explicit WwivUsers(const UserBase& base)
      : RecordFileUsers(base,
                        RecordLayout{kRecordSize, kRecordSize, HostLock::kWholeFile, kRanges}) {}

 protected:
  Parsed Parse(const uint8_t* record, bool, RecordUser* user) const override {
    const std::string_view name = NulField(record, kName, kNameSize - 1);
    user->SetName(name);
    SetLocation(NulField(record, kCity, kCitySize - 1), NulField(record, kState, kStateSize - 1),
                user);
    const uint32_t daten = LeLong(record, kDaten);
    if (daten != 0) {
      user->SetLastLoginUnix(daten);
    } else {
      SetLastOnText(NulField(record, kLastOn, kLastOnSize - 1), user);
    }
    user->shown.Level = record[kSl];
    SetFlags(LeWord(record, kRecordSize, kAr), &user->shown.Flags);
    user->listed = !name.empty() && (record[kInact] & (kDeleted | kInactive)) == 0;
    return Parsed::kUser;
  }
};

// Whole records, and the first user's name ends within its field.
BaseMatch CheckUserLst(std::string_view, const std::string& head, uint32_t size, std::string*) {
  if (size % kRecordSize != 0) return BaseMatch::kNo;
  if (size <= kRecordSize) return BaseMatch::kYes;  // no user yet
  if (head.size() < 2 * kRecordSize) return BaseMatch::kNo;
  const auto* first = reinterpret_cast<const uint8_t*>(head.data()) + kRecordSize;
  return NulTerminated(first, kNameSize).size() < kNameSize ? BaseMatch::kYes : BaseMatch::kNo;
}

}  // namespace

std::unique_ptr<UserSource> MakeWwivUsers(const UserBase& base) {
  return std::make_unique<WwivUsers>(base);
}

BaseMatch RecogniseWwiv(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "user.lst", {"data", ""}, 2 * kRecordSize, CheckUserLst, file, why);
}
