// The local screen shown on the sysop's terminal: the 80x25 buffer drawn with
// CP437 as UTF-8 and the PC colours as SGR, redrawing only the cells that changed.
// It follows the terminal's size (drawn again whole after a resize, clipped to what
// fits) and never waits for a terminal that takes nothing: what it could not write
// waits for the next drawing, and what changed meanwhile follows once it is out.
// The size is asked for at start and after SIGWINCH; a terminal that is not the
// door's controlling terminal tells its resizes to the program that owns it, not to
// the door, so its size is also asked for every kSizePollMs (the idle wait ends
// for it), or at a drawing once half of that has passed.
#pragma once
#include <cstdint>
#include <string>

#include "platform/posix/before_wait.h"
#include "platform/screen_buffer.h"

class TerminalMirror {
 public:
  /// Draws screen on fd (not owned) whenever the door is about to wait.
  TerminalMirror(const ScreenBuffer& screen, int fd);
  /// Shows the last changes, then leaves the terminal's colours at their default
  /// (nothing more after Leave).
  ~TerminalMirror();
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  /// Draws the cells that changed since the last drawing, then places the cursor.
  /// A changed terminal size draws everything again.
  void Refresh();
  /// Clears the terminal and draws every cell (after a shell, or a resize).
  void RedrawAll();
  /// The last drawing, then plain colours, the cursor shown and on a clean line
  /// below the picture. A terminal that is slow to take it is waited for as long as
  /// it takes some within every wait_ms (kMostWaits of them at most); a stalled one
  /// loses the rest.
  void Leave(int wait_ms);
  /// Before a program takes the terminal: what is waiting goes out (waited for as
  /// in Leave), then plain colours, a cleared terminal and the cursor shown. The
  /// next Refresh draws everything.
  void HandOver(int wait_ms);
  /// What a terminal of rows x cols does not show of the screen, as a sentence for
  /// the sysop; empty when the whole screen fits.
  static std::string NotShownNote(int rows, int cols);

  /// How many waits a terminal that keeps taking a little is given in all.
  static constexpr int kMostWaits = 10;
  /// How often the size of a terminal that sends the door no SIGWINCH is asked
  /// for: a resize shows within this, and a silent caller's door wakes for it.
  static constexpr int kSizePollMs = 1500;
  /// Milliseconds until the size is to be asked for again; -1 when SIGWINCH tells
  /// (the door's controlling terminal) or the terminal has no size (a pipe).
  int ms_until_size_look() const;
  /// SIGWINCH marks the size as changed for the next drawing (and ends the door's
  /// waits early, so that the drawing comes at once). Safe to call again.
  static void InstallResizeSignal();

  /// Rows and columns of the terminal as last seen (80x25 when it tells none).
  int rows() const { return rows_; }
  int columns() const { return cols_; }
  /// True while output is waiting for the terminal to take it.
  bool behind() const { return sent_ < out_.size(); }
  /// Behind, and the terminal is still the mirror's: room on fd() lets it catch up.
  bool wants_room() const { return !left_ && !gone_ && behind(); }
  /// The terminal went away (a write failed for good: EIO, a hang-up): the mirror
  /// draws no more, and the door goes on without it.
  bool gone() const { return gone_; }
  int fd() const { return fd_; }

  /// The SGR sequence for a PC attribute: bright colours as 90-97, blink as 5.
  static std::string SgrFor(uint8_t attr);
  /// The last of the first rows rows that shows anything, 0 when all are blank:
  /// the door leaves the cursor on the line below it.
  static int LastPictureRow(const ScreenBuffer& screen, int rows);

 private:
  static void RefreshThunk(void* self, WaitKind kind);
  /// Learns the terminal's size; true when it changed since the last look.
  bool TakeSize();
  /// TakeSize when a SIGWINCH came or the last look is kSizePollMs old.
  bool SizeChanged();
  void Draw(std::string& out);
  void PlaceCursor(std::string& out);
  void DrawCell(std::string& out, int x, int y, ScreenBuffer::Cell c);
  /// Writes what is waiting without blocking; true when nothing is left.
  bool Send();
  struct Patience {
    long long start_ms;  // monotonic
    int wait_ms;
  };
  /// Send, polling the terminal for room while it takes some within patience.
  bool SendBy(const Patience& patience);

  const ScreenBuffer& screen_;
  int fd_;
  ScreenBuffer::Cell shown_[TextScreen::kRows][TextScreen::kColumns];
  bool drawn_ = false;  // shown_ holds what the terminal shows (or will, once out_ is sent)
  uint64_t seen_version_ = 0;
  int rows_ = TextScreen::kRows, cols_ = TextScreen::kColumns;
  long long size_seen_ms_ = 0;   // when the size was last asked for
  bool polls_size_ = false;      // a terminal whose resizes the door is not told of
  int term_x_ = 0, term_y_ = 0;  // the terminal's cursor, 0 when not known
  int term_attr_ = -1;           // the terminal's colours, -1 when not known
  bool cursor_hidden_ = false;   // hidden while the screen's cursor lies outside the terminal
  bool left_ = false;            // Leave has handed the terminal back
  bool gone_ = false;            // the terminal is no more
  std::string out_;              // bytes for the terminal; out_[0, sent_) are written
  size_t sent_ = 0;
};
