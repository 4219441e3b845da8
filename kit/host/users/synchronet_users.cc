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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr size_t kStep = 64;  // bytes of the line looked at in one step

// neededBefore[k]: how many needed TABs come before TAB k.
constexpr std::array<uint8_t, kLastTab + kStep + 2> NeededBefore() {
  std::array<uint8_t, kLastTab + kStep + 2> before{};
  for (size_t k = 1; k < before.size(); ++k) {
    before[k] = static_cast<uint8_t>(before[k - 1] + (NeededTab(k - 1) ? 1 : 0));
  }
  return before;
}
constexpr auto kNeededBefore = NeededBefore();

// Bit i set where byte i of the 64 at `at` is a TAB.
uint64_t TabMask(const char* at) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    mask |=
        static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))))
        << (16 * k);
  }
  return mask;
#else
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  uint64_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t word = 0;
    std::memcpy(&word, at + 8 * k, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    // The high bit of each TAB byte exactly (no carry crosses a byte), then those
    // eight bits gathered into one byte.
    const uint64_t x = word ^ (kOnes * '\t');
    const uint64_t high = ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
    mask |= ((high >> 7) * 0x0102040810204080ULL >> 56) << (8 * k);
  }
  return mask;
#endif
}

// The set bits of a byte, and of a word, without a POPCNT instruction to count on.
constexpr std::array<uint8_t, 256> BitsInByte() {
  std::array<uint8_t, 256> bits{};
  for (size_t b = 1; b < bits.size(); ++b) bits[b] = static_cast<uint8_t>(bits[b / 2] + (b & 1));
  return bits;
}
constexpr auto kBitsInByte = BitsInByte();

size_t BitCount(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<size_t>((v * 0x0101010101010101ULL) >> 56);
}

// The fields read, from a line's text. The TABs are found 64 bytes at a time; only
// a step that holds a TAB some field read needs is looked into, so a line costs a
// few dozen steps rather than one unguessable branch per TAB.
void SplitFields(const char* text, std::string_view* fields) {
  uint16_t tab_at[kLastTab + kStep + 1];
  size_t tabs = 0, w = 0;
  for (; w + kStep <= kTextSize && tabs <= kLastTab; w += kStep) {
    uint64_t bits = TabMask(text + w);
    const size_t count = BitCount(bits);
    if (kNeededBefore[tabs + count] == kNeededBefore[tabs]) {
      tabs += count;
      continue;
    }
    for (size_t k = 0; k < kStep; k += 8, bits >>= 8) {  // eight bytes at a time
      auto byte = static_cast<uint32_t>(bits & 0xFF);
      const size_t in_byte = kBitsInByte[byte];
      if (kNeededBefore[tabs + in_byte] == kNeededBefore[tabs]) {
        tabs += in_byte;
        continue;
      }
      for (; byte != 0; byte &= byte - 1) {
        tab_at[tabs++] = static_cast<uint16_t>(w + k + static_cast<size_t>(__builtin_ctz(byte)));
      }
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
    user->alias = user->record.Name;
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
