// The shared pieces of the host user sources: the last-login parts, the stamp and
// number readers (strict: a field a host did not write as it does is no value), the
// UTF-8 test, and a file's head read through the machine's DOS.
#include "kit/host/users/host_fields.h"

#include <array>
#include <cstring>

#include "base/cp437.h"
#include "base/text.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// "00" to "99", so a field of the last login is one copy rather than two divisions.
constexpr std::array<char, 200> TwoDigitTable() {
  // Two characters per number: v = 47 puts '4' at index 94 and '7' at 95, so TwoDigits copies the
  // pair that starts at 2 * v.
  std::array<char, 200> digits{};
  for (size_t v = 0; v < 100; ++v) {
    digits[2 * v] = static_cast<char>('0' + v / 10);
    digits[2 * v + 1] = static_cast<char>('0' + v % 10);
  }
  return digits;
}
constexpr auto kTwoDigits = TwoDigitTable();

// Each byte's value as a hex digit; 255 for a byte that is none.
constexpr std::array<uint8_t, 256> HexDigitTable() {
  std::array<uint8_t, 256> digits{};
  for (size_t c = 0; c < 256; ++c) {
    // Hex values stop at 15, so LeadingHex and LeadingHex8 test for a non-digit with a plain ">
    // 15".
    digits[c] = c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                                       : 255;
  }
  return digits;
}
constexpr auto kHexDigits = HexDigitTable();

// The last two decimal digits of value.
void TwoDigits(unsigned value, char* out) { std::memcpy(out, &kTwoDigits[2 * (value % 100)], 2); }

// Reads exactly n digits at `at`; a text too short or any other character gives false and leaves
// *out alone. Callers here ask for 2 or 4 digits, far from overflowing v.
bool Digits(std::string_view text, size_t at, size_t n, uint32_t* out) {
  if (at + n > text.size()) return false;
  uint32_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  *out = v;
  return true;
}

// The zone after the time: nothing, Z, +hh, +hhmm or +hh:mm (or '-').
bool ParseZone(std::string_view zone, IsoStamp* out) {
  // has_zone stays false here, which later makes LocalOfIso take the fields as local time already.
  if (zone.empty()) return true;
  if (zone == "Z") {
    out->has_zone = true;
    return true;
  }
  if (zone[0] != '+' && zone[0] != '-') return false;
  uint32_t hours = 0, minutes = 0;
  std::string_view rest = zone.substr(1);
  if (!Digits(rest, 0, 2, &hours)) return false;
  // The length of rest picks the form: "05:30" is 5, "0530" is 4, "05" is 2. Any other length,
  // such as "053", is refused rather than read in part.
  if (rest.size() == 5 && rest[2] == ':') {
    if (!Digits(rest, 3, 2, &minutes)) return false;
  } else if (rest.size() == 4) {
    if (!Digits(rest, 2, 2, &minutes)) return false;
  } else if (rest.size() != 2) {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  out->has_zone = true;
  out->offset_seconds = static_cast<int32_t>(hours * 3600 + minutes * 60);
  // The offset is east of UTC, so "+05:30" gives 19800 and "-05:00" gives -18000; LocalOfIso
  // subtracts it to get back to UTC.
  if (zone[0] == '-') out->offset_seconds = -out->offset_seconds;
  return true;
}

// Seconds, then an optional fraction (.fff, any number of digits), then the zone.
bool ParseSecondsAndZone(std::string_view text, size_t at, IsoStamp* out) {
  uint32_t second = 0;
  if (!Digits(text, at, 2, &second)) return false;
  out->fields.second = static_cast<uint8_t>(second);
  at += 2;
  // The fraction is stepped over and not stored, so a login is cut down to its whole second. A
  // comma is accepted as well as a point, but a mark without a digit after it is refused.
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return false;
  }
  return ParseZone(text.substr(at), out);
}

bool ParseDateTime(std::string_view text, bool extended, IsoStamp* out) {
  // Offsets of month, day, 'T', hour, minute, second in each form.
  const size_t month = extended ? 5 : 4, day = extended ? 8 : 6, t = extended ? 10 : 8;
  // For 2026-09-17T02:03:04 the hour, minute and second start at 11, 14 and 17; for
  // 20260917T020304 they start at 9, 11 and 13.
  const size_t hour = t + 1, minute = extended ? hour + 3 : hour + 2;
  const size_t second = extended ? minute + 3 : minute + 2;
  uint32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (!Digits(text, 0, 4, &y) || !Digits(text, month, 2, &mo) || !Digits(text, day, 2, &d)) {
    return false;
  }
  if (t >= text.size() || (text[t] != 'T' && text[t] != ' ')) return false;
  if (!Digits(text, hour, 2, &h) || !Digits(text, minute, 2, &mi)) return false;
  if (extended &&
      (text[4] != '-' || text[7] != '-' || text[hour + 2] != ':' || text[minute + 2] != ':')) {
    return false;
  }
  // Two digits are at most 99, so the narrow casts lose nothing. Values such as month 13 still get
  // through here: ParseIsoStamp tests the ranges afterwards with IsValidCivil.
  out->fields.year = static_cast<int32_t>(y);
  out->fields.month = static_cast<uint8_t>(mo);
  out->fields.day = static_cast<uint8_t>(d);
  out->fields.hour = static_cast<uint8_t>(h);
  out->fields.minute = static_cast<uint8_t>(mi);
  return ParseSecondsAndZone(text, second, out);
}

bool WellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    size_t need = 0;
    // Bounds for the first continuation byte alone; some lead bytes narrow them below, and later
    // bytes take the full 0x80 to 0xBF.
    uint8_t low = 0x80, high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only start overlong forms and 0x80 to 0xBF cannot start a character, so
    // these fall through to the final refusal.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // After 0xE0 a lower second byte would be an overlong form; after 0xED a higher one would
      // encode a surrogate.
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      // The same for four bytes: 0xF0 needs 0x90 or more to avoid an overlong form, and 0xF4 at
      // most 0x8F to stay within U+10FFFF.
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (size_t k = 1; k <= need; ++k) {
      if (i + k >= text.size()) return false;
      const auto c = static_cast<uint8_t>(text[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += need + 1;
  }
  return true;
}

// Eight bytes as a little-endian word: the first byte lowest.
uint64_t Word8(const char* at) {
  uint64_t word = 0;
  // memcpy because `at` need not be aligned for a 64-bit load.
  std::memcpy(&word, at, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The bytes of `word` under `mask` (whole bytes) as decimal digits, made pairs: byte
// 2i of the result is the number the digits 2i and 2i+1 write. False when a byte
// under the mask is no digit.
bool DigitPairs(uint64_t word, uint64_t mask, uint64_t* pairs) {
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL, kZeros = 0x3030303030303030ULL;
  // Adding 6 catches 0x3A to 0x3F, which also have a high nibble of 3: ':' is 0x3A and becomes
  // 0x40.
  constexpr uint64_t kSixes = 0x0606060606060606ULL;
  // '0'..'9' are 0x30..0x39: a high nibble of 3, and still 3 once 6 is added.
  if ((word & kHighNibbles & mask) != (kZeros & mask) ||
      ((word + kSixes) & kHighNibbles & mask) != (kZeros & mask)) {
    return false;
  }
  // Times 10 plus the neighbour one byte up joins each pair: "20260917" gives 20, 26, 9 and 17 in
  // bytes 0, 2, 4 and 6. No byte exceeds 99, so nothing carries into the next, and the final mask
  // drops the odd bytes, which hold pairs that straddle two fields.
  const uint64_t digits = (word - kZeros) & mask;
  *pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFULL;
  return true;
}

// The basic UTC form alone (20260917T020304Z), as most stamps are written, read
// eight digits at a time without the general parse's steps; false for anything else.
bool ParseBasicUtc(std::string_view text, IsoStamp* out) {
  // The length must be tested first: the two eight-byte loads below cover exactly these 16
  // characters. Shifting the second load right by 8 drops the 'T', and its six-byte mask leaves
  // out the 'Z'.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return false;
  uint64_t date = 0, time = 0;
  // "YYYYMMDD", and "hhmmss" within "ThhmmssZ".
  if (!DigitPairs(Word8(text.data()), ~uint64_t{0}, &date) ||
      !DigitPairs(Word8(text.data() + 8) >> 8, 0x0000FFFFFFFFFFFFULL, &time)) {
    return false;
  }
  // The century is in byte 0 and the year within it in byte 2: 20 * 100 + 26 = 2026. The remaining
  // fields are cut out by shifting their byte to the bottom and narrowing.
  out->fields.year = static_cast<int32_t>((date & 0xFF) * 100 + (date >> 16 & 0xFF));
  out->fields.month = static_cast<uint8_t>(date >> 32);
  out->fields.day = static_cast<uint8_t>(date >> 48);
  out->fields.hour = static_cast<uint8_t>(time);
  out->fields.minute = static_cast<uint8_t>(time >> 16);
  out->fields.second = static_cast<uint8_t>(time >> 32);
  out->has_zone = true;
  out->offset_seconds = 0;
  return true;
}

}  // namespace

void LastLoginTexts(const CivilTime& local, char* time, char* date) {
  time[2] = ':';
  TwoDigits(local.hour, time);
  TwoDigits(local.minute, time + 3);
  date[2] = date[5] = '-';
  TwoDigits(local.month, date);
  TwoDigits(local.day, date + 3);
  // The remainder of a negative year is negative in C++; adding 100 and reducing again keeps the
  // value in 0 to 99, so -1 gives 99 and 2026 gives 26.
  TwoDigits(static_cast<unsigned>(((local.year % 100) + 100) % 100), date + 6);
}

void SetLastLogin(const CivilTime& local, UserRecord* user) {
  char time[5], date[8];
  LastLoginTexts(local, time, date);
  // The buffers have no terminating NUL, so the views must carry their lengths.
  SetText(&user->LastLoginFirst, std::string_view(time, sizeof time));
  SetText(&user->LastLoginSecond, std::string_view(date, sizeof date));
}

bool LocalOfUnix(int64_t unix_seconds, CivilTime* local) {
  if (unix_seconds <= 0) return false;
  *local = TheMachine().time_zone->Local(unix_seconds);
  return true;
}

void SetLastLoginUnix(int64_t unix_seconds, UserRecord* user) {
  CivilTime local;
  if (!LocalOfUnix(unix_seconds, &local)) {
    // Both parts are cleared so that a record used again does not keep the previous user's login.
    user->LastLoginFirst.clear();
    user->LastLoginSecond.clear();
    return;
  }
  SetLastLogin(local, user);
}

bool ParseIsoStamp(std::string_view text, IsoStamp* out) {
  // Parsing goes into a local stamp, so *out changes only on success, though the parsers fill
  // fields before they may fail.
  IsoStamp stamp;
  if (ParseBasicUtc(text, &stamp)) {
    // An impossible date in the basic form is final; the general parse would read the same fields.
    if (!IsValidCivil(stamp.fields)) return false;
    *out = stamp;
    return true;
  }
  // The character after the year decides the form: '-' in "2026-09", a digit in "202609".
  const bool extended = text.size() > 4 && text[4] == '-';
  if (!ParseDateTime(text, extended, &stamp) || !IsValidCivil(stamp.fields)) return false;
  *out = stamp;
  return true;
}

bool LocalOfIso(std::string_view text, CivilTime* local) {
  IsoStamp stamp;
  if (!ParseIsoStamp(text, &stamp)) return false;
  if (!stamp.has_zone) {
    *local = stamp.fields;
    return true;
  }
  // 02:03:04+01:00 becomes 01:03:04 UTC before the machine's zone is applied. A zoned stamp at or
  // before the start of 1970 therefore counts as no login.
  return LocalOfUnix(SecondsFromCivil(stamp.fields) - stamp.offset_seconds, local);
}

void SetLastLoginIso(std::string_view text, UserRecord* user) {
  CivilTime local;
  if (!LocalOfIso(text, &local)) {
    // Zero is no login to SetLastLoginUnix, which then empties both parts.
    SetLastLoginUnix(0, user);
    return;
  }
  SetLastLogin(local, user);
}

bool ParseHex(std::string_view text, uint32_t* out) {
  // Eight digits fill 32 bits exactly, so the shift below cannot lose any. Leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<uint32_t>(digit);
  }
  *out = v;
  return true;
}

bool ParseDecimal(std::string_view text, uint32_t* out) {
  // Ten digits reach 9999999999, which the 64-bit v holds; the test after the loop then refuses
  // anything above 4294967295.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFULL) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

uint32_t LeadingHex(std::string_view text) {
  uint32_t v = 0;
  for (char c : text) {
    const uint8_t digit = kHexDigits[static_cast<uint8_t>(c)];
    if (digit > 15) break;
    // Tested before the shift: with the top four bits in use, one more digit would push them out.
    // "123456789" is held at the maximum, while leading zeros do not count.
    if (v > 0x0FFFFFFFU) return 0xFFFFFFFFU;
    v = v << 4 | digit;
  }
  return v;
}

// Each byte's digit from the table, the first that is none found from a mask of them,
// and the eight digits' value shifted to keep only those before it.
uint32_t LeadingHex8(const uint8_t* at) {
  uint32_t value = 0;
  // The extra bit 8 makes the count 8 when all the bytes are digits, and keeps __builtin_ctz from
  // being given 0, for which its result is undefined.
  uint32_t none = 1U << 8;
  for (int i = 0; i < 8; ++i) {
    const uint8_t digit = kHexDigits[at[i]];
    // A non-digit adds a meaningless 15 here; the final shift removes it with everything after it.
    value = value << 4 | (digit & 15U);
    none |= static_cast<uint32_t>(digit > 15) << i;
  }
  const auto n = static_cast<unsigned>(__builtin_ctz(none));
  // "1A3" followed by a space gives n = 3, and a shift of 20 leaves 0x1A3. n = 0 is handled apart
  // because shifting a 32-bit value by 32 is undefined.
  return n == 0 ? 0 : value >> (4 * (8 - n));
}

uint16_t LeadingLevel(std::string_view text) {
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Checked at each digit, so v never goes past 655359 before it is held, however long the run.
    if (v > 65535) return 65535;
  }
  return static_cast<uint16_t>(v);
}

uint32_t LetterFlags(std::string_view letters) {
  uint32_t bits = 0;
  for (char c : letters) {
    const char upper = AsciiUpper(c);
    // Case does not matter and repeats change nothing: "ABZ" and "abzz" both give 0x02000003.
    if (upper >= 'A' && upper <= 'Z') bits |= 1U << (upper - 'A');
  }
  return bits;
}

void SetFlags(uint32_t bits, UserRecord* user) { SetFlags(bits, &user->Flags); }

void SetFlags(uint32_t bits, std::array<uint8_t, 4>* flags) {
  // Lowest byte first, so bit 8, the letter I, lands in bit 0 of byte 1.
  for (size_t k = 0; k < 4; ++k) (*flags)[k] = static_cast<uint8_t>(bits >> (8 * k));
}

std::string PcTextFromUtf8(std::string_view text) {
  // The whole text is tested before any of it is decoded: one bad sequence keeps every byte as it
  // was, so the result never mixes the two readings.
  if (!WellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  Utf8ToPc decoder;
  for (char c : text) {
    uint8_t pc = 0;
    if (decoder.Feed(static_cast<uint8_t>(c), &pc)) out.push_back(static_cast<char>(pc));
  }
  return out;
}

std::string_view NulTerminated(const uint8_t* bytes, size_t n) {
  const void* nul = std::memchr(bytes, 0, n);
  const size_t len =
      nul == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
  // The view points into the caller's bytes and is good only as long as they are.
  return {reinterpret_cast<const char*>(bytes), len};
}

std::string_view PascalString(const uint8_t* bytes, size_t capacity) {
  // The length byte comes from the file and may exceed the field: 200 in a field of 35 is read as
  // 35.
  const size_t len = bytes[0] < capacity ? bytes[0] : capacity;
  return {reinterpret_cast<const char*>(bytes + 1), len};
}

std::string JoinPath(std::string_view path, std::string_view name) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::string joined(path);
  // An empty path gets no separator, which would turn a relative name into one at the root; "/"
  // keeps its own and is not doubled.
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // Either separator counts, whichever comes last. A path of "/" alone gives an empty name.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool ReadFileHead(std::string_view path, uint32_t n, std::string* head, uint32_t* size) {
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(path, kModeReadDenyNone, &h) != kDosOk) return false;
  head->assign(n, '\0');
  uint32_t got = 0;
  const bool ok = dos.Size(h, size) == kDosOk && dos.Read(h, head->data(), n, &got) == kDosOk;
  dos.Close(h);
  // A file shorter than n still succeeds, with head cut to the bytes read, so a check must look at
  // head's length before it indexes.
  head->resize(got);
  return ok;
}

BaseMatch LookForFile(std::string_view path, std::string_view name,
                      std::initializer_list<std::string_view> dirs, uint32_t head_bytes,
                      HeadCheck check, std::string* file, std::string* why) {
  auto look = [&](const std::string& candidate) {
    std::string head;
    uint32_t size = 0;
    if (!ReadFileHead(candidate, head_bytes, &head, &size)) {
      Dos& dos = *TheMachine().dos;
      // Tells a missing file, which lets the search go on to the next folder, from one that is
      // there but gave no head.
      if (!dos.FindFirst(candidate, kAttrAll)) return BaseMatch::kNo;
      if (why) *why = dos.LastOpenFailure();
      return BaseMatch::kUnreadable;
    }
    const BaseMatch match = check(candidate, head, size, why);
    if (match == BaseMatch::kYes) *file = candidate;
    return match;
  };
  // A path that names the file itself is judged alone; dirs are not tried after it.
  if (SameNoCase(BaseName(path), name)) return look(std::string(path));
  for (std::string_view dir : dirs) {
    const std::string folder = dir.empty() ? std::string(path) : JoinPath(path, dir);
    const BaseMatch match = look(JoinPath(folder, name));
    // Anything but kNo ends the search, a refused or unreadable file included, so folders listed
    // earlier take precedence. With "db" and "", the db folder is tried before path itself.
    if (match != BaseMatch::kNo) return match;
  }
  return BaseMatch::kNo;
}
