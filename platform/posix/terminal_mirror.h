// The local screen shown on the sysop's terminal: the 80x25 buffer drawn with
// CP437 as UTF-8 and the PC colours as SGR, redrawing only the cells that changed.
#pragma once
#include <cstdint>
#include <string>

#include "platform/posix/before_wait.h"
#include "platform/screen_buffer.h"

class TerminalMirror {
 public:
  /// Draws screen on fd (not owned) whenever the door is about to wait.
  TerminalMirror(const ScreenBuffer& screen, int fd);
  /// Shows the last changes, then leaves the terminal's colours at their default.
  ~TerminalMirror();
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  /// Draws the cells that changed since the last drawing, then places the cursor.
  void Refresh();
  /// Clears the terminal and draws every cell (after a shell, or a resize).
  void RedrawAll();

  /// The SGR sequence for a PC attribute: bright colours as 90-97, blink as 5.
  static std::string SgrFor(uint8_t attr);

 private:
  static void RefreshThunk(void* self, WaitKind kind);
  void DrawCell(std::string& out, int x, int y, ScreenBuffer::Cell c);
  void Emit(const std::string& out);

  const ScreenBuffer& screen_;
  int fd_;
  ScreenBuffer::Cell shown_[TextScreen::kRows][TextScreen::kColumns];
  bool drawn_ = false;  // shown_ holds what the terminal shows
  uint64_t seen_version_ = 0;
  int term_x_ = 0, term_y_ = 0;  // the terminal's cursor, 0 when not known
  int term_attr_ = -1;           // the terminal's colours, -1 when not known
};
