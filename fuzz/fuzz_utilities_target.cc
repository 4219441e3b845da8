// Fuzzes StrToInt, ParamValue and AddBackslash against the rules they promise:
// StrToInt and ParamValue against small reference readers, AddBackslash against
// its shape (bounded, one trailing separator, unchanged by a second pass).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference reading of a number; false where the rules leave the answer open
// (hexadecimal beyond 31 bits, where wrapping or refusing are both defensible).
bool ReferenceStrToInt(std::string_view s, uint16_t* out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  size_t digits = 0;
  int64_t value = 0;
  bool too_big = false;
  for (; i < s.size(); ++i, ++digits) {
    int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + d;
    if (value > (int64_t{1} << 32)) too_big = true, value = int64_t{1} << 32;
  }
  if (digits == 0 || i != s.size()) {
    *out = 0;
    return true;
  }
  if (hex && (too_big || value > 0x7FFFFFFF)) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  if (too_big || value > limit) {
    *out = 0;
    return true;
  }
  *out = static_cast<uint16_t>(negative ? -value : value);
  return true;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string ReferenceParamValue(std::string_view key, std::string_view tail) {
  std::string k = Upper(key.substr(0, 10));
  if (k.empty()) return "";
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) <= 32) ++i;
    size_t start = i;
    while (i < tail.size() && static_cast<uint8_t>(tail[i]) > 32) ++i;
    if (i == start) break;
    std::string word = Upper(tail.substr(start, i - start));
    if (word.find(k) == 1) return word.substr(1 + k.size(), 255);  // a string holds 255
  }
  return "";
}

void FuzzStrToInt(std::string_view text) {
  uint16_t expected;
  if (ReferenceStrToInt(text, &expected)) CHECK(StrToInt(text) == expected);
}

// Words of the command line are separated by NUL in the input; the first word is
// the key. DEL is left out: whether it separates words is not settled.
void FuzzParamValue(std::string_view input) {
  std::string text(input);
  for (char& c : text)
    if (c == 127) c = 'x';
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string key = words[0];
  std::vector<char*> argv;
  std::string program = "pardavel";
  argv.push_back(program.data());
  for (size_t i = 1; i < words.size() && i < 40; ++i) argv.push_back(words[i].data());
  PosixDos dos(static_cast<int>(argv.size()), argv.data());
  Machine machine;
  machine.dos = &dos;
  Machine previous = SetMachine(machine);
  CHECK(ParamValue(key) == ReferenceParamValue(key, dos.CommandTail()));
  SetMachine(previous);
}

void FuzzAddBackslash(std::string_view text, PosixDos& dos) {
  Machine machine;
  machine.dos = &dos;
  Machine previous = SetMachine(machine);
  std::string path(text.substr(0, 300));
  AddBackslash(path);
  CHECK(path.size() <= 127);
  if (path.size() < 127) {
    CHECK(!path.empty() && path.back() == '/');
    CHECK(path.size() < 2 || path[path.size() - 2] != '/');
    std::string again = path;
    AddBackslash(again);
    CHECK(again == path);
  }
  SetMachine(previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char program[] = "pardavel";
  static char* argv[] = {program, nullptr};
  static PosixDos* dos = new PosixDos(1, argv);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzStrToInt(text.substr(0, 64));
  FuzzParamValue(text.substr(0, 512));
  std::string no_nul(text.substr(0, 300));
  for (char& c : no_nul)
    if (c == '\0') c = 'x';
  FuzzAddBackslash(no_nul, *dos);
  return 0;
}
