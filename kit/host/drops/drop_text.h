// The text of a drop file as its parsers read it: lines (LF, CR LF or a mix; a
// Ctrl-Z ends the text), and the fields hosts write on them: numbers padded with
// blanks or with a decimal part (WWIV's "%8ld.00"), COM ports ("COM1:", "COM0",
// "0"), words in any case. Each reader names the line and the field when it refuses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drops {

class DropText {
 public:
  /// False with *why for text with a NUL or another control byte (TAB aside) on a
  /// line, or with no line at all.
  [[nodiscard]] bool Split(std::string_view bytes, std::string* why);

  int count() const { return static_cast<int>(lines_.size()); }
  /// Line n (1-based), line end removed; empty past the end.
  std::string_view Line(int n) const;
  /// False with *why when the file ends before line n.
  [[nodiscard]] bool Need(int n, std::string* why) const;

  /// A whole number on line n: blanks around it, a decimal part after it ("3540.00")
  /// dropped; above 2^32 - 1 it reads as that.
  [[nodiscard]] bool Number(int n, std::string_view what, uint32_t* out, std::string* why) const;
  /// The same with a sign ("-1").
  [[nodiscard]] bool Signed(int n, std::string_view what, long* out, std::string* why) const;
  /// The number that begins line n ("19200 BAUD,N,8,1", "57600").
  [[nodiscard]] bool Leading(int n, std::string_view what, uint32_t* out, std::string* why) const;
  /// "COMn", "COMn:" (any case) or a bare n.
  [[nodiscard]] bool ComPort(int n, uint32_t* out, std::string* why) const;
  /// The line without its surrounding blanks, upper-cased.
  std::string Word(int n) const;

  /// "line n: <what> "<the line>" <complaint>", the one form of every refusal.
  std::string Complaint(int n, std::string_view what, std::string_view complaint) const;

 private:
  std::vector<std::string_view> lines_;
};

/// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace drops
