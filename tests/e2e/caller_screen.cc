// The caller's screen. A BBS caller's ANSI terminal homes the cursor on ESC [2J
// (as ANSI.SYS does), where libvterm, like xterm, leaves it; for a BBS terminal
// the home is added here, for a VT-family one libvterm is left as it is.
#include "tests/e2e/caller_screen.h"

#include <vterm.h>

#include "base/cp437.h"

namespace e2e {

namespace {

// Turns the byte stream a door sends into a readable screen. Feed rewrites the bytes where the
// terminal kind asks for it and hands them to libvterm, which keeps the cells; Row reads those
// cells back as UTF-8, and Rows, Text and Contains all build on it.
const std::string_view kClear = "\x1b[2J";

// Appends one code point in one to four bytes; U+2500, for example, becomes E2 94 80.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Swallows what libvterm would send back as a terminal's replies, so nothing answers the door from
// here.
void DiscardOutput(const char*, size_t, void*) {}

}  // namespace

CallerScreen::CallerScreen(int rows, int cols, bool cp437, bool bbs_clear)
    : rows_(rows), cols_(cols), cp437_(cp437), bbs_clear_(bbs_clear), vt_(vterm_new(rows, cols)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, DiscardOutput, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to vt_ and goes with it, so screen_ needs no release of its own.
CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::Feed(std::string_view bytes) {
  if (!cp437_ && !bbs_clear_) {
    FeedVterm(bytes);
    return;
  }
  std::string text = pending_ + std::string(bytes);
  pending_.clear();
  // Keep back a tail that may be the start of a clear code.
  for (size_t keep = std::min(text.size(), kClear.size() - 1); keep > 0; --keep) {
    // The longest tail is tried first, at most three bytes. A read ending in ESC [ holds those two
    // back, and a following 2J completes the code; until more bytes come, they do not reach the
    // screen.
    if (kClear.substr(0, keep) == std::string_view(text).substr(text.size() - keep)) {
      pending_ = text.substr(text.size() - keep);
      text.resize(text.size() - keep);
      break;
    }
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::string_view(text).substr(i, kClear.size()) == kClear) {
      out += "\x1b[2J\x1b[H";
      // Skips three bytes; the loop's own step takes the fourth.
      i += kClear.size() - 1;
      continue;
    }
    // Unsigned, because a signed char would never compare as 128 or more.
    auto c = static_cast<uint8_t>(text[i]);
    if (cp437_ && c >= 128) {
      out += Cp437ToUtf8(c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  FeedVterm(out);
}

void CallerScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  vterm_screen_flush_damage(screen_);
}

void CallerScreen::FeedVterm(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string CallerScreen::Row(int r) const {
  std::string row;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell;
    VTermPos pos{r, c};
    if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
      // An empty cell still takes a column, so later text keeps its position.
      row.push_back(' ');
      continue;
    }
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k) {
      AppendUtf8(cell.chars[k], &row);
    }
    // A double-width character covers two columns; the second is skipped.
    if (cell.width > 1) c += cell.width - 1;
  }
  // On a blank row the search gives npos, which plus one wraps to 0, so the whole row is erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::vector<std::string> CallerScreen::Rows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  return rows;
}

std::string CallerScreen::Text() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) text += Row(r) + "\n";
  return text;
}

bool CallerScreen::Contains(std::string_view text) const {
  // Rows are joined by '\n', so text that wraps onto the next row is not found.
  return Text().find(text) != std::string::npos;
}

}  // namespace e2e
