// The kit's small routines: repeated characters, case, centring, flag bits, paths,
// file tests, the open mode for later opens, and number and option parsing.
// Everything that touches the file system goes through the machine's Dos service.
#include "kit/host/utilities.h"

#include <algorithm>
#include <vector>

#include "kit/host/door_state.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxString = 255;
constexpr size_t kMaxPath = 127;
constexpr size_t kMaxKey = 10;
constexpr uint8_t kAvatarRepeat = 25;  // ^Y ch count

// KitInit sets 64 before any file is opened; 64 is also the safe value before that.
uint8_t g_file_mode = kModeReadDenyNone;

std::string Cut(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// The command line's words: separated by blanks and control characters, even when
// the host passed several words in one argument.
std::vector<std::string_view> CommandWords(std::string_view tail) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) <= 32) ++i;
    size_t start = i;
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) > 32) ++i;
    if (i > start) words.push_back(tail.substr(start, i - start));
  }
  return words;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads unsigned digits of the base from s; false when there are none, a
// non-digit follows, or the value passes limit.
bool ReadDigits(std::string_view s, int base, uint64_t limit, uint64_t* value) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

}  // namespace

std::string RepeatChar(uint8_t count, char ch) {
  if (g_door.GraphicsMode == 2) {
    return std::string{static_cast<char>(kAvatarRepeat), ch, static_cast<char>(count)};
  }
  return std::string(count, ch);
}

std::string UpperStr(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string CenterStr(std::string_view s) {
  std::string text = Cut(std::string(s), kMaxString);
  // A text as wide as the screen or wider gets no blanks at all.
  int blanks = (static_cast<int>(g_door.ScreenWidth) - static_cast<int>(text.size())) / 2;
  if (blanks <= 0) return text;
  return Cut(RepeatChar(static_cast<uint8_t>(blanks), ' ') + text, kMaxString);
}

bool BitsSet(uint16_t value, uint16_t mask) { return (value & mask) == mask; }

void AddBackslash(std::string& path) {
  const Dos* dos = TheMachine().dos;
  char sep = dos ? dos->PathSeparator() : '\\';
  std::string full = Cut(dos ? dos->FullPath(Cut(path, kMaxPath)) : path, kMaxPath);
  // Exactly one separator at the end, however the full form came back.
  while (full.size() > 1 && full.back() == sep && full[full.size() - 2] == sep) full.pop_back();
  // A colon ends a bare DOS drive; where the separator is '/' it is a name character.
  bool ended = !full.empty() && (full.back() == sep || (sep == '\\' && full.back() == ':'));
  if (!ended) full.push_back(sep);
  path = Cut(full, kMaxPath);
}

bool FileExists(std::string_view name) {
  std::string cut = Cut(std::string(name), kMaxPath);
  if (cut.empty()) return false;
  const Dos* dos = TheMachine().dos;
  return dos && dos->FindFirst(cut, kAttrAll);
}

void SetFileMode(uint8_t mode) { g_file_mode = mode; }

uint8_t FileMode() { return g_file_mode; }

std::string IntToStr(int32_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  size_t w = std::min<size_t>(width, 20);
  if (digits.size() < w) digits.insert(0, w - digits.size(), ' ');
  return digits;
}

uint16_t StrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  // -2147483648 fits a 32-bit signed number; +2147483648 does not.
  uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  uint64_t magnitude = 0;
  if (!ReadDigits(s.substr(i), base, limit, &magnitude)) return 0;
  uint64_t bits = negative ? (0 - magnitude) : magnitude;
  return static_cast<uint16_t>(bits & 0xFFFF);
}

std::string ParamValue(std::string_view key) {
  std::string want = UpperStr(key.substr(0, std::min(key.size(), kMaxKey)));
  const Dos* dos = TheMachine().dos;
  if (want.empty() || !dos) return std::string();
  std::string tail = dos->CommandTail();
  for (std::string_view word : CommandWords(tail)) {
    std::string upper = UpperStr(word);
    if (upper.find(want) == 1) return Cut(upper.substr(1 + want.size()), kMaxString);
  }
  return std::string();
}
