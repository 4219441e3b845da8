// Synchronet before 3.20: data/user/user.dat. User N is the 834-byte record at
// (N-1)*834, fields at fixed offsets (Synchronet's sbbsdefs.h U_* of that time),
// padded with ETX (3), a field ending at ETX, CR or LF; the record ends in CR LF.
// The alias (offset 0) is shown, as Synchronet's own list shows it, with the
// location (276); the last login (354) is Unix time in 8 hex digits. The misc bits
// (538, hex): DELETED (0x01) and INACTIVE (0x40) users are not listed, nor an alias
// that starts with a blank or control byte. Synchronet's readers lock each record
// (a read lock on a read-only file); so does this source.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/record_file_users.h"

namespace {

constexpr uint32_t kRecordSize = 834;
constexpr size_t kAlias = 0, kAliasLen = 25;
constexpr size_t kLocation = 276, kLocationLen = 30;
constexpr size_t kLastOn = 354;
constexpr size_t kLevel = 497, kFlags1 = 499, kMisc = 538;
constexpr uint32_t kDeleted = 0x01;
constexpr uint32_t kInactive = 0x40;
constexpr char kEtx = 3;
// What Parse reads: alias, location, last login, level and flags, misc, the LF.
constexpr RecordRange kRanges[] = {
    {kAlias, kAliasLen}, {kLocation, kLocationLen}, {kLastOn, 8}, {kLevel, kFlags1 + 8 - kLevel},
    {kMisc, 8},          {kRecordSize - 1, 1},
};

constexpr size_t kLongestField = 32;  // every field read fits one look at 32 bytes
static_assert(kAliasLen <= kLongestField && kLocationLen <= kLongestField);
static_assert(kRecordSize - kMisc >= kLongestField, "a look stays within the record");

// Where a field read ends: its first ETX, CR or LF, else after len bytes. The
// record's 32 bytes from `at` are looked at together.
size_t FieldLength(const uint8_t* at, size_t len) {
#if defined(__SSE2__)
  uint64_t ends = uint64_t{1} << len;
  for (int k = 0; k < 2; ++k) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(kEtx)),
                                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'))));
    ends |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return static_cast<size_t>(__builtin_ctzll(ends));
#else
  size_t n = 0;
  while (n < len && at[n] != kEtx && at[n] != '\r' && at[n] != '\n') ++n;
  return n;
#endif
}

// A field as Synchronet's getrec reads it.
std::string_view Field(const uint8_t* record, size_t at, size_t len) {
  return {reinterpret_cast<const char*>(record + at), FieldLength(record + at, len)};
}

class SynchronetDatUsers : public RecordFileUsers {
 public:
  explicit SynchronetDatUsers(const UserBase& base)
      : RecordFileUsers(base, RecordLayout{kRecordSize, 0, HostLock::kRecordRead, kRanges}) {}

 protected:
  Parsed Parse(const uint8_t* record, bool, RecordUser* user) const override {
    if (record[kRecordSize - 1] != '\n') return Parsed::kNoUser;  // not a whole record
    const std::string_view alias = Field(record, kAlias, kAliasLen);
    user->SetName(alias);
    user->SetLocation(Field(record, kLocation, kLocationLen));
    // A field's end (ETX, CR, LF) is no hex digit: its 8 bytes read as the field.
    user->SetLastLoginUnix(LeadingHex8(record + kLastOn));
    user->shown.Level = LeadingLevel(Field(record, kLevel, 2));
    SetFlags(LeadingHex8(record + kFlags1), &user->shown.Flags);
    const uint32_t misc = LeadingHex8(record + kMisc);
    user->listed = !alias.empty() && static_cast<uint8_t>(alias[0]) > ' ' &&
                   (misc & (kDeleted | kInactive)) == 0;
    return Parsed::kUser;
  }
};

// The first record of user.dat ends in CR LF; an empty file is a base with no users.
BaseMatch CheckDat(std::string_view, const std::string& head, uint32_t size, std::string*) {
  if (size % kRecordSize != 0) return BaseMatch::kNo;
  if (size == 0) return BaseMatch::kYes;
  if (head.size() < kRecordSize) return BaseMatch::kNo;
  return head[kRecordSize - 2] == '\r' && head[kRecordSize - 1] == '\n' ? BaseMatch::kYes
                                                                        : BaseMatch::kNo;
}

}  // namespace

std::unique_ptr<UserSource> MakeSynchronetDatUsers(const UserBase& base) {
  return std::make_unique<SynchronetDatUsers>(base);
}

BaseMatch RecogniseSynchronetDat(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "user.dat", {"user", "data/user", ""}, kRecordSize, CheckDat, file, why);
}
