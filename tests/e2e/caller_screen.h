// The caller's terminal in the end-to-end tests: libvterm fed with what the door
// sent, so the tests read the screen a caller would see rather than bytes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

class CallerScreen {
 public:
  /// cp437: the line carries PC characters (a BBS caller's terminal), turned into
  /// Unicode before libvterm sees them; otherwise the bytes are UTF-8 already.
  /// bbs_clear: ESC [2J also homes the cursor, as on a BBS terminal; without it the
  /// screen is a VT-family terminal of today, where the cursor stays.
  CallerScreen(int rows, int cols, bool cp437, bool bbs_clear = true);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(std::string_view bytes);
  /// A new size, as a resized terminal window gets; what no longer fits is lost.
  void Resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  /// Row r (0-based) as UTF-8, trailing blanks trimmed.
  std::string Row(int r) const;
  std::vector<std::string> Rows() const;
  /// Every row, each ended by '\n'.
  std::string Text() const;
  bool Contains(std::string_view text) const;

 private:
  void FeedVterm(std::string_view bytes);

  int rows_, cols_;
  bool cp437_;
  bool bbs_clear_;
  std::string pending_;  // an unfinished ESC [ 2 J
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace e2e
