// Synchronet 3.20 and later: data/user/user.tab. User N is the line at (N-1)*1000:
// 999 bytes of fields in the order of Synchronet's userfields.h, separated and then
// padded by TAB, and a LF. The list shows the alias (field 1), as Synchronet's own
// user list does, and the location (field 9); the last login is field 30, a UTC
// stamp (YYYYMMDDThhmmssZ, empty before the first). Field 16 holds the misc bits in
// hex: DELETED (0x01) and INACTIVE (0x40) users are not listed, nor an alias that
// starts with a blank or control byte. Synchronet's readers take a read lock on
// each record; so does this source. Only a line's first 512 bytes and its LF are
// read; a line whose fields reach past them is read again whole.
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PARDAVEL_WIDE_TABS 1
#endif

#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/record_file_users.h"
#include "platform/processor.h"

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
};
constexpr uint32_t kDeleted = 0x01;
constexpr uint32_t kInactive = 0x40;

constexpr size_t kStep = 64;  // bytes of the line looked at in one step
// The fields read lie in a line's first few hundred bytes: only these (and the LF) are
// read, and a line whose fields reach past them is read again whole.
constexpr size_t kPrefix = 512;
static_assert(kPrefix % kStep == 0 && kPrefix < kTextSize);
constexpr RecordRange kRanges[] = {{0, kPrefix}, {kTextSize, 1}};
// Fetched ahead: the first 256 bytes, where the fields up to the flags mostly lie (a
// line of a few long fields reads its further lines as it comes to them), and the LF.
constexpr uint32_t kFetched[] = {0, 64, 128, 192, kTextSize};
constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;

// Bit i set where byte i of the 64 at `at` is a TAB.
uint64_t TabMask(const char* at) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  auto tabs16 = [&](int k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    return static_cast<uint64_t>(
               static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))))
           << (16 * k);
  };
  return tabs16(0) | tabs16(1) | tabs16(2) | tabs16(3);
#else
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

// The TABs of the n < 64 bytes at `at` (the line's last, short step).
uint64_t TailTabMask(const char* at, size_t n) {
  char bytes[kStep] = {};
  std::memcpy(bytes, at, n);
  return TabMask(bytes);
}

// select[b][r]: where the r-th set bit of byte b is.
constexpr std::array<std::array<uint8_t, 8>, 256> SelectInByte() {
  std::array<std::array<uint8_t, 8>, 256> select{};
  for (size_t b = 0; b < 256; ++b) {
    size_t r = 0;
    for (uint8_t i = 0; i < 8; ++i) {
      if ((b >> i & 1) != 0) select[b][r++] = i;
    }
  }
  return select;
}
constexpr auto kSelectInByte = SelectInByte();

// A step's TABs with, in byte i, how many lie in its bytes 0..i: a TAB's place by its
// number is then found with no branch and no POPCNT instruction to count on.
struct StepTabs {
  uint64_t bits;
  uint64_t upto;

  explicit StepTabs(uint64_t mask) : bits(mask) {
    uint64_t c = mask - ((mask >> 1) & 0x5555555555555555ULL);
    c = (c & 0x3333333333333333ULL) + ((c >> 2) & 0x3333333333333333ULL);
    c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    upto = c * kOnes;
  }
  size_t Count() const { return static_cast<size_t>(upto >> 56); }
  // The place of the step's TAB r (from 0; r < Count()).
  size_t Place(size_t r) const {
    const uint64_t at_most_r = ((r * kOnes | kHigh) - upto) & kHigh;  // bytes before its byte
    const size_t byte = static_cast<size_t>(((at_most_r >> 7) * kOnes) >> 56);
    const size_t before = static_cast<size_t>((upto << 8) >> (8 * byte) & 0xFF);
    const auto in_byte = static_cast<uint8_t>(bits >> (8 * byte));
    return 8 * byte + kSelectInByte[in_byte][r - before];
  }
};

// A line's TABs by their number, found walking forward 64 bytes a step and never
// past the step that holds the one asked for.
class LineTabs {
 public:
  /// The TABs of text's first `end` bytes (kTextSize, or a multiple of kStep).
  LineTabs(const char* text, size_t end) : text_(text), end_(end), step_(StepMask(0)) {}

  /// Where TAB k is (k never falls from call to call); kTextSize when the line has
  /// fewer TABs.
  [[gnu::always_inline]] size_t Find(size_t k) {
    if (ended_) return kTextSize;
    if (found_ && k == last_) return place_;
    if (found_ && k == last_ + 1) {  // most often the TAB after the one just found
      const uint64_t after = step_.bits & ~((uint64_t{2} << (place_ - w_)) - 1);
      if (after != 0) return Found(k, w_ + static_cast<size_t>(__builtin_ctzll(after)));
    }
    while (k >= before_ + step_.Count()) {
      if (w_ + kStep >= end_) {  // the last step: no TAB k, nor any after it
        ended_ = true;
        return kTextSize;
      }
      before_ += step_.Count();
      w_ += kStep;
      step_ = StepTabs(StepMask(w_));
    }
    return Found(k, w_ + step_.Place(k - before_));
  }

 private:
  uint64_t StepMask(size_t w) const {
    return w + kStep <= kTextSize ? TabMask(text_ + w) : TailTabMask(text_ + w, kTextSize - w);
  }
  size_t Found(size_t k, size_t place) {
    found_ = true;
    last_ = k;
    place_ = place;
    return place;
  }

  const char* text_;
  size_t end_;
  StepTabs step_;
  size_t w_ = 0;       // where the step starts
  size_t before_ = 0;  // TABs before it
  bool found_ = false;
  bool ended_ = false;
  size_t last_ = 0, place_ = 0;  // the TAB found last, and where
};

// The TABs around each field read, by number: the one before it and the one after.
constexpr uint8_t kTabsWanted[] = {
    kAlias - 1,  kAlias,  kLocation - 1, kLocation, kMisc - 1, kMisc,
    kLastOn - 1, kLastOn, kLevel - 1,    kLevel,    kFlags1,
};
static_assert(kFlags1 - 1 == kLevel, "field 50's first TAB is field 49's last");
constexpr size_t kTabCount = std::size(kTabsWanted);

// Where each TAB wanted lies in text's first `end` bytes (kTextSize, or a multiple of
// kStep): kTextSize for one the bytes do not hold (and for every one after it).
using TabFinder = void (*)(const char* text, size_t end, uint16_t* at);

void FindTabsPortable(const char* text, size_t end, uint16_t* at) {
  LineTabs tabs(text, end);
  for (size_t i = 0; i < kTabCount; ++i) at[i] = static_cast<uint16_t>(tabs.Find(kTabsWanted[i]));
}

#if defined(PARDAVEL_WIDE_TABS)
#define PARDAVEL_TABS_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))

// The TABs of the step at w: 64 bytes compared at once, none read past the text.
PARDAVEL_TABS_TARGET inline uint64_t WideTabMask(const char* text, size_t w) {
  const size_t left = kTextSize - w;
  const __mmask64 take = left >= kStep ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
  return _mm512_mask_cmpeq_epi8_mask(take, _mm512_maskz_loadu_epi8(take, text + w),
                                     _mm512_set1_epi8('\t'));
}

// A step's TAB k is its k-th set bit: deposited on the mask, then counted to.
PARDAVEL_TABS_TARGET void FindTabsWide(const char* text, size_t end, uint16_t* at) {
  size_t w = 0, before = 0, i = 0;
  uint64_t mask = WideTabMask(text, 0);
  while (i < kTabCount) {
    const size_t k = kTabsWanted[i] - before;
    const auto count = static_cast<size_t>(_mm_popcnt_u64(mask));
    if (k < count) {
      at[i++] = static_cast<uint16_t>(w + _tzcnt_u64(_pdep_u64(uint64_t{1} << k, mask)));
      continue;
    }
    if (w + kStep >= end) break;  // the last step: no TAB k, nor any after it
    before += count;
    w += kStep;
    mask = WideTabMask(text, w);
  }
  for (; i < kTabCount; ++i) at[i] = kTextSize;
}
#endif

bool& WideTabsOn() {
#if defined(PARDAVEL_WIDE_TABS)
  static bool on = ProcessorHasAvx512Bw();
#else
  static bool on = false;
#endif
  return on;
}

TabFinder ChosenTabFinder() {
#if defined(PARDAVEL_WIDE_TABS)
  if (WideTabsOn()) return FindTabsWide;
#endif
  return FindTabsPortable;
}

class SynchronetUsers : public RecordFileUsers {
 public:
  explicit SynchronetUsers(const UserBase& base)
      : RecordFileUsers(base, RecordLayout{kLineSize, 0, HostLock::kRecordRead, kRanges, kFetched}),
        find_tabs_(ChosenTabFinder()) {}

 protected:
  Parsed Parse(const uint8_t* line, bool whole, RecordUser* user) const override {
    if (line[kTextSize] != '\n') return Parsed::kNoUser;  // not a whole line
    const char* text = reinterpret_cast<const char*>(line);
    uint16_t at[kTabCount];
    find_tabs_(text, whole ? kTextSize : kPrefix, at);
    // The field between TAB i and TAB i+1 of those wanted; empty when the line ends
    // before it, and up to the text's end when its last TAB is missing.
    auto field = [&](size_t i) {
      if (at[i] == kTextSize) return std::string_view();
      return std::string_view(text + at[i] + 1, at[i + 1] - at[i] - 1);
    };
    const std::string_view alias = field(0);
    const std::string_view location = field(2);
    const std::string_view misc_text = field(4);
    const std::string_view last_on = field(6);
    const std::string_view level = field(8);
    const std::string_view flags = field(9);
    // A TAB the prefix does not hold: the fields reach past it.
    if (!whole && at[kTabCount - 1] == kTextSize) return Parsed::kWantsWhole;
    user->SetName(alias);
    user->SetLocation(location);
    user->SetLastLoginIso(last_on);
    user->shown.Level = LeadingLevel(level);
    SetFlags(LetterFlags(flags), &user->shown.Flags);
    const uint32_t misc = LeadingHex(misc_text);
    user->listed = !alias.empty() && static_cast<uint8_t>(alias[0]) > ' ' &&
                   (misc & (kDeleted | kInactive)) == 0;
    return Parsed::kUser;
  }

 private:
  TabFinder find_tabs_;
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

bool SetWideTabSearch(bool on) {
  const bool was = WideTabsOn();
#if defined(PARDAVEL_WIDE_TABS)
  WideTabsOn() = on && ProcessorHasAvx512Bw();
#else
  (void)on;
#endif
  return was;
}

std::unique_ptr<UserSource> MakeSynchronetUsers(const UserBase& base) {
  return std::make_unique<SynchronetUsers>(base);
}

BaseMatch RecogniseSynchronet(std::string_view path, std::string* file, std::string* why) {
  return LookForFile(path, "user.tab", {"user", "data/user", ""}, kLineSize, CheckTab, file, why);
}
