// Splitting a drop file into lines and reading the fields on them. Hosts differ in
// line ends (Synchronet, Mystic and WWIV LF, ENiGMA and Talisman CR LF, WWIV's
// CHAIN.TXT both) and in how they write numbers, so every reader is forgiving in
// form and strict in content: what is not a number is refused, never read as 0.
#include "kit/host/drops/drop_text.h"

#include <limits>

#include "base/text.h"

namespace drops {
namespace {

// Split cuts a drop file's bytes at each LF into views kept in lines_, and the readers fetch one
// by its 1-based number through Line, trim blanks and check what is left. It has to run first,
// since every line reads as empty until then. The views point into the caller's bytes, so that
// buffer has to outlive the DropText. A numeric reader that refuses sets *why and leaves *out as
// it was.
constexpr char kCtrlZ = 0x1A;  // DOS's end of a text file
constexpr uint64_t kMaxNumber = std::numeric_limits<uint32_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, then optionally a point and more digits; *value saturates.
bool ParseDigits(std::string_view text, uint64_t* value) {
  size_t i = 0;
  uint64_t v = 0;
  while (i < text.size() && IsDigit(text[i])) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Held at 4294967296, one above the limit, v grows to at most 42949672969 with the next digit
    // before it is pulled back, so no run of digits overflows 64 bits.
    if (v > kMaxNumber) v = kMaxNumber + 1;
    ++i;
  }
  if (i == 0) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  *value = v;
  // Anything left over refuses the text: "12a" stops at 2 of 3 characters, while "12." passes as
  // 12.
  return i == text.size();
}

std::string Printable(std::string_view line) {
  constexpr size_t kShown = 40;
  std::string shown(line.substr(0, kShown));
  if (line.size() > kShown) shown += "...";
  return shown;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool DropText::Split(std::string_view bytes, std::string* why) {
  lines_.clear();
  // Cut before the control-byte check below, which would otherwise refuse the Ctrl-Z itself.
  size_t end = bytes.find(kCtrlZ);
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    // An LF ends a line and starts none: "A\nB\n" gives two lines, and "A\n\n" gives two with the
    // second empty.
    bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(line);
    for (char c : line) {
      // Unsigned, because where char is signed a byte from 128 up would be negative and count as a
      // control byte.
      auto byte = static_cast<uint8_t>(c);
      if (byte < 32 && c != '\t') {
        *why = "line " + std::to_string(lines_.size()) + ": control byte " + std::to_string(byte) +
               " in the text: not a drop file";
        return false;
      }
    }
  }
  if (lines_.empty()) {
    *why = "the file is empty";
    return false;
  }
  return true;
}

std::string_view DropText::Line(int n) const {
  if (n < 1 || n > count()) return {};
  return lines_[static_cast<size_t>(n - 1)];
}

bool DropText::Need(int n, std::string* why) const {
  if (n <= count()) return true;
  *why = "line " + std::to_string(count() + 1) + ": missing, the file ends after line " +
         std::to_string(count()) + " of the " + std::to_string(n) + " it needs";
  return false;
}

std::string DropText::Complaint(int n, std::string_view what, std::string_view complaint) const {
  return "line " + std::to_string(n) + ": " + std::string(what) + " \"" + Printable(Line(n)) +
         "\" " + std::string(complaint);
}

bool DropText::Number(int n, std::string_view what, uint32_t* out, std::string* why) const {
  uint64_t v = 0;
  if (!ParseDigits(TrimBlanks(Line(n)), &v)) {
    *why = Complaint(n, what, "is not a number");
    return false;
  }
  *out = static_cast<uint32_t>(v > kMaxNumber ? kMaxNumber : v);
  return true;
}

bool DropText::Signed(int n, std::string_view what, long* out, std::string* why) const {
  std::string_view text = TrimBlanks(Line(n));
  bool negative = !text.empty() && text.front() == '-';
  // One sign comes off and no blank after it, so "--1" and "- 1" are refused.
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  uint64_t v = 0;
  if (!ParseDigits(text, &v)) {
    *why = Complaint(n, what, "is not a number");
    return false;
  }
  if (v > kMaxNumber) v = kMaxNumber;
  *out = negative ? -static_cast<long>(v) : static_cast<long>(v);
  return true;
}

bool DropText::Leading(int n, std::string_view what, uint32_t* out, std::string* why) const {
  std::string_view text = TrimBlanks(Line(n));
  size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  uint64_t v = 0;
  // The digits must be followed by the line's end, a blank or a comma: "19200 BAUD" gives 19200,
  // but "8N1" and "19200.00" are refused.
  if (digits == 0 || !ParseDigits(text.substr(0, digits), &v) ||
      (digits < text.size() && text[digits] != ' ' && text[digits] != ',')) {
    *why = Complaint(n, what, "does not begin with a number");
    return false;
  }
  *out = static_cast<uint32_t>(v > kMaxNumber ? kMaxNumber : v);
  return true;
}

bool DropText::ComPort(int n, uint32_t* out, std::string* why) const {
  std::string_view text = TrimBlanks(Line(n));
  if (text.size() >= 3 && SameNoCase(text.substr(0, 3), "COM")) text.remove_prefix(3);
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  uint64_t v = 0;
  // ParseDigits would take "1.00" as 1, so a point is refused first. "com1:" is down to "1" here,
  // and a bare "COM" is empty and refused.
  if (text.find('.') != std::string_view::npos || !ParseDigits(text, &v)) {
    *why = Complaint(n, "COM port", "is not COMn");
    return false;
  }
  *out = static_cast<uint32_t>(v > kMaxNumber ? kMaxNumber : v);
  return true;
}

std::string DropText::Word(int n) const { return UpperStr(TrimBlanks(Line(n))); }

}  // namespace drops
