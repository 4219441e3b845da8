// The kit's small routines that need the door state or the machine: repeated
// characters, centring, paths, file tests, the open mode for later opens, the
// command-line options and the host's directory. Files go through the Dos service.
#include "kit/host/utilities.h"

#include <algorithm>
#include <vector>

#include "base/terminal_codes.h"
#include "kit/host/door_state.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr size_t kMaxString = 255;
constexpr size_t kMaxPath = 127;
constexpr size_t kMaxKey = 10;

// KitInit sets 64 before any file is opened; 64 is also the safe value before that.
uint8_t g_file_mode = kModeReadDenyNone;

std::string Cut(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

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

std::string RepeatChar(uint8_t count, char ch) {
  if (g_door.settings.GraphicsMode == 2) {
    return std::string{static_cast<char>(avatar::kRepeat), ch, static_cast<char>(count)};
  }
  return std::string(count, ch);
}

std::string CenterStr(std::string_view s) {
  std::string text = Cut(std::string(s), kMaxString);
  // A text as wide as the screen or wider gets no blanks at all.
  int blanks = (static_cast<int>(g_door.settings.ScreenWidth) - static_cast<int>(text.size())) / 2;
  if (blanks <= 0) return text;
  return Cut(RepeatChar(static_cast<uint8_t>(blanks), ' ') + text, kMaxString);
}

void AddBackslash(std::string& path) {
  const Dos& dos = *TheMachine().dos;
  char sep = dos.PathSeparator();
  std::string full = Cut(dos.FullPath(Cut(path, kMaxPath)), kMaxPath);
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
  return TheMachine().dos->FindFirst(cut, kAttrAll);
}

void SetFileMode(uint8_t mode) { g_file_mode = mode; }

uint8_t FileMode() { return g_file_mode; }

std::string ParamValue(std::string_view key) {
  std::string want = UpperStr(key.substr(0, std::min(key.size(), kMaxKey)));
  if (want.empty()) return std::string();
  std::string tail = TheMachine().dos->CommandTail();
  for (std::string_view word : CommandWords(tail)) {
    std::string upper = UpperStr(word);
    if (upper.find(want) == 1) return Cut(upper.substr(1 + want.size()), kMaxString);
  }
  return std::string();
}

std::string HostEnvDir() {
  std::string ra;
  if (!TheMachine().dos->GetEnv("RA", &ra)) return std::string();
  return Cut(ra, kMaxPath);
}
