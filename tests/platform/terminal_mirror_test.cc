// TerminalMirror on a pipe: the bytes of a full drawing, of each small change, and
// the drawing that happens whenever the door is about to wait; on a pseudo-terminal
// of another size: clipped, drawn again whole after a resize; on a pipe that takes
// nothing: no wait, and the changes follow once it takes output again.
#include "platform/posix/terminal_mirror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/posix/before_wait.h"
#include "tests/support/test_pty.h"

namespace {

// Each test hands a TerminalMirror a ScreenBuffer and a descriptor, changes the buffer, and
// compares the exact bytes that arrive at the other end. Draining after the first Refresh throws
// the full drawing away, so the next comparison sees only the change. A Pipe has no size and gets
// the whole 80x25 picture, while a SizedPty gives a size that can clip it. The mirror is declared
// after the buffer and the descriptor's owner, so it is destroyed while both still exist, which
// matters because its destructor can still write.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe(fds_), 0);
    // The write end stays open in this same process, so a blocking read would wait for an end of
    // file that cannot come. Non-blocking, read fails once the pipe is empty and Drain returns.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int write_fd() const { return fds_[1]; }
  std::string Drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fds_[2];
};

// What a blank screen looks like drawn on a terminal of rows x cols.
std::string FullDrawingOfBlankScreen(int rows = 25, int cols = 80) {
  std::string want = "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
  for (int y = 1; y <= std::min(rows, 25); ++y) {
    // Row 1 needs no move because ESC[H has just put the cursor there. Later rows are addressed
    // one by one, so the picture does not depend on how a terminal wraps: 20 rows of 60 columns
    // give 20 runs of 60 spaces and 19 moves.
    if (y > 1) want += "\x1b[" + std::to_string(y) + ";1H";
    want += std::string(static_cast<size_t>(std::min(cols, 80)), ' ');
  }
  return want + "\x1b[1;1H";
}

// A raw pseudo-terminal of a given size: the mirror writes to its slave, the test
// reads the master.
class SizedPty : public test_support::TestPty {
 public:
  SizedPty(int rows, int cols) : TestPty(rows, cols, Mode::kRaw) {}
};

TEST(TerminalMirrorTest, FirstRefreshDrawsEveryCell) {
  Pipe p;
  ScreenBuffer screen;
  TerminalMirror mirror(screen, p.write_fd());
  mirror.Refresh();
  EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
  // With no change in between, a second Refresh has to stay silent: the mirror compares with what
  // it last sent.
  mirror.Refresh();
  EXPECT_EQ(p.Drain(), "");
}

TEST(TerminalMirrorTest, RefreshSendsOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(ScreenBuffer&)> change;
    std::string want;
  };
  // Every case starts from a blank screen already drawn, with the cursor at 1,1 and colour 0x07 in
  // force, so the wanted bytes leave out whatever still holds. An 'A' at the cursor is one byte:
  // the colour is unchanged, and printing it moves the terminal's cursor to column 2 just as it
  // does the buffer's.
  const Case cases[] = {
      {"nothing", [](ScreenBuffer&) {}, ""},
      {"one letter at the cursor", [](ScreenBuffer& s) { s.WriteChar('A'); }, "A"},
      {"glyph in a blinking colour",
       [](ScreenBuffer& s) {
         // 0x9E splits into blink (bit 7), background 1 (blue, 44) and foreground 14 (yellow, 93).
         // GotoXY takes the column first but the escape sequence takes the row first, so 10,5
         // becomes 5;10. Byte 0xDB is the full block of code page 437, sent as its three UTF-8
         // bytes.
         s.set_attribute(0x9E);
         s.GotoXY(10, 5);
         s.WriteChar(0xDB);
       },
       "\x1b[5;10H\x1b[0;93;44;5m\xe2\x96\x88"},
      {"cursor only", [](ScreenBuffer& s) { s.GotoXY(40, 12); }, "\x1b[12;40H"},
      {"two cells apart",
       [](ScreenBuffer& s) {
         // Column 2 lies unchanged between the two letters, so it is stepped over with a move and
         // not sent again. The last move puts the cursor where the buffer has it.
         s.WriteChar('A');
         s.GotoXY(3, 1);
         s.WriteChar('B');
         s.GotoXY(1, 2);
       },
       "A\x1b[1;3HB\x1b[2;1H"},
      {"same letter written again",
       [](ScreenBuffer& s) {
         // A space over a space of the same colour leaves the cell equal, and the cursor ends
         // where it began. What counts is the content at Refresh, not how often a cell was
         // written.
         s.WriteChar(' ');
         s.GotoXY(1, 1);
       },
       ""},
      {"last column forgets the cursor",
       [](ScreenBuffer& s) {
         // After a character in the last column terminals may hold the wrap back, so the cursor's
         // place is no longer certain. The mirror therefore sends an explicit move to 4;1, where
         // the buffer's cursor went.
         s.GotoXY(80, 3);
         s.WriteChar('Z');
       },
       "\x1b[3;80HZ\x1b[4;1H"},
      {"status row",
       [](ScreenBuffer& s) {
         // The colour is not put back after the 'S': it stays in force until a later cell needs
         // another one, so only the cursor move follows.
         s.GotoXY(1, 25);
         s.set_attribute(0x70);
         s.WriteChar('S');
         s.GotoXY(1, 1);
       },
       "\x1b[25;1H\x1b[0;30;47mS\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe p;
    ScreenBuffer screen;
    TerminalMirror mirror(screen, p.write_fd());
    mirror.Refresh();
    p.Drain();
    c.change(screen);
    mirror.Refresh();
    EXPECT_EQ(p.Drain(), c.want);
  }
}

TEST(TerminalMirrorTest, DrawsBeforeEveryWaitWhileItLives) {
  Pipe p;
  ScreenBuffer screen;
  {
    TerminalMirror mirror(screen, p.write_fd());
    // Nothing here calls Refresh on the mirror, so the drawing shows that constructing it was
    // enough to have it run before a wait.
    RunBeforeWait();
    EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
    // This letter is left undrawn on purpose; the end of the block destroys the mirror, which has
    // to send it.
    screen.WriteChar('q');
  }
  EXPECT_EQ(p.Drain(), "q\x1b[0m");  // the last change, then default colours
  screen.WriteChar('r');
  // The destructor must have taken the mirror out of the calls made before a wait, or this one
  // would reach a destroyed object.
  RunBeforeWait();
  EXPECT_EQ(p.Drain(), "");
}

TEST(TerminalMirrorTest, RedrawAllStartsOver) {
  Pipe p;
  ScreenBuffer screen;
  TerminalMirror mirror(screen, p.write_fd());
  mirror.Refresh();
  p.Drain();
  // The buffer has not changed, so the bytes can only come from the mirror forgetting what it
  // drew. RedrawAll writes by itself, with no Refresh after it.
  mirror.RedrawAll();
  EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
}

TEST(TerminalMirrorTest, OnlyWhatFitsIsDrawn) {
  struct Case {
    const char* name;
    int rows, cols;
  };
  const Case cases[] = {
      {"smaller: the top-left part", 20, 60},
      {"one row short: no status line", 24, 80},
      {"one column short", 25, 79},
      {"larger: the screen at the top left", 30, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedPty pty(c.rows, c.cols);
    ScreenBuffer screen;
    TerminalMirror mirror(screen, pty.slave());
    // The mirror reports the terminal's own size, not the clipped one: at 30x100 it says 30 and
    // 100 although only 25 rows of 80 are drawn.
    EXPECT_EQ(mirror.rows(), c.rows);
    EXPECT_EQ(mirror.columns(), c.cols);
    mirror.Refresh();
    EXPECT_EQ(pty.Drain(), FullDrawingOfBlankScreen(c.rows, c.cols));
  }
}

TEST(TerminalMirrorTest, CellsOutsideTheTerminalAreNotDrawnAndTheCursorHides) {
  SizedPty pty(20, 60);
  ScreenBuffer screen;
  TerminalMirror mirror(screen, pty.slave());
  mirror.Refresh();
  pty.Drain();
  struct Step {
    const char* name;
    std::function<void(ScreenBuffer&)> change;
    std::string want;
  };
  // The steps share one mirror and build on each other. The first leaves the cursor at column 71
  // of a terminal 60 wide, so it is hidden; the second keeps it outside, and as it is hidden
  // already nothing is sent.
  const Step steps[] = {
      {"a letter beyond the last column, the cursor after it",
       [](ScreenBuffer& s) {
         s.GotoXY(70, 5);
         s.WriteChar('X');
       },
       "\x1b[?25l"},
      {"the status row",
       [](ScreenBuffer& s) {
         s.GotoXY(1, 25);
         s.WriteChar('S');
       },
       ""},
      {"back inside: shown and placed",
       [](ScreenBuffer& s) {
         // The 'Z' in column 59 leaves the cursor at column 60, the last one visible, so it is
         // shown again without another move. The step after this writes column 60, which takes the
         // cursor to 61 and hides it once more.
         s.GotoXY(59, 20);
         s.WriteChar('Z');
       },
       "\x1b[20;59HZ\x1b[?25h"},
      {"the last column forgets the cursor", [](ScreenBuffer& s) { s.WriteChar('L'); },
       "L\x1b[?25l"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(screen);
    mirror.Refresh();
    EXPECT_EQ(pty.Drain(), step.want);
  }
}

TEST(TerminalMirrorTest, AResizeDrawsEverythingAgainClipped) {
  // By default SIGWINCH is ignored, so without this handler the raise below would tell the mirror
  // nothing.
  TerminalMirror::InstallResizeSignal();
  SizedPty pty(25, 80);
  ScreenBuffer screen;
  TerminalMirror mirror(screen, pty.slave());
  mirror.Refresh();
  pty.Drain();
  pty.Resize(20, 60);
  // raise returns only after the handler has run, so the Refresh that follows is sure to know of
  // the resize.
  raise(SIGWINCH);  // what the kernel sends the terminal's foreground
  mirror.Refresh();
  EXPECT_EQ(pty.Drain(), FullDrawingOfBlankScreen(20, 60));
  mirror.Refresh();
  EXPECT_EQ(pty.Drain(), "") << "once is enough";
  // Growing back also needs a full drawing, since the terminal never received the cells that were
  // clipped at 20x60.
  pty.Resize(25, 80);
  raise(SIGWINCH);
  mirror.Refresh();
  EXPECT_EQ(pty.Drain(), FullDrawingOfBlankScreen(25, 80));
}

// A terminal that is not the door's own sends it no SIGWINCH: its size is asked
// for on a clock, which the idle wait keeps. A pipe has no size to ask for.
TEST(TerminalMirrorTest, OnlyATerminalOfAnotherSessionIsAskedForItsSizeOnAClock) {
  SizedPty pty(25, 80);
  ScreenBuffer screen;
  TerminalMirror on_pty(screen, pty.slave());
  // The time left is counted from the size taken at construction, so it lies above zero and within
  // one period.
  EXPECT_GT(on_pty.ms_until_size_look(), 0);
  EXPECT_LE(on_pty.ms_until_size_look(), TerminalMirror::kSizePollMs);
  Pipe p;
  TerminalMirror on_pipe(screen, p.write_fd());
  // -1 means there is no such moment to wake up for.
  EXPECT_EQ(on_pipe.ms_until_size_look(), -1);
}

TEST(TerminalMirrorTest, AfterAProgramHadTheTerminalItsSizeIsAskedAnew) {
  SizedPty pty(25, 80);
  ScreenBuffer screen;
  TerminalMirror mirror(screen, pty.slave());
  mirror.Refresh();
  pty.Drain();
  pty.Resize(24, 80);  // while the sysop's shell ran: its SIGWINCH was the shell's
  // No signal was raised here, so RedrawAll must ask for the size itself. With 24 rows the status
  // line drops out of the drawing.
  mirror.RedrawAll();
  EXPECT_EQ(mirror.rows(), 24);
  EXPECT_EQ(pty.Drain(), FullDrawingOfBlankScreen(24, 80));
}

TEST(TerminalMirrorTest, ATerminalThatTakesNothingNeverHoldsTheDoor) {
  Pipe p;
  // Without this the filler loop below would block on the full pipe and the test would hang.
  fcntl(p.write_fd(), F_SETFL, O_NONBLOCK);
  ScreenBuffer screen;
  TerminalMirror mirror(screen, p.write_fd());
  mirror.Refresh();
  std::string seen = p.Drain();
  ASSERT_EQ(seen, FullDrawingOfBlankScreen());
  std::string filler(4096, '.');  // the terminal stops reading: its buffer fills up
  // On Linux a write of 4096 bytes to a non-blocking pipe goes in whole or fails. Starting from an
  // empty pipe whose capacity is a multiple of that, the loop leaves no room for even one byte.
  while (write(p.write_fd(), filler.data(), filler.size()) > 0) {
  }
  auto start = std::chrono::steady_clock::now();
  screen.WriteChar('A');
  mirror.Refresh();
  EXPECT_TRUE(mirror.behind());
  screen.WriteChar('B');
  // Repeated calls while the terminal is stuck must neither wait nor pile up output; the exact
  // "AB" at the end would show any repeats.
  for (int i = 0; i < 100; ++i) mirror.Refresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The terminal reads again: the drawing that waited, then what changed meanwhile.
  std::string got;
  // The first round takes the filler out and makes room, and later ones collect what Refresh could
  // then send. Ten rounds bound the loop, so a mirror that never catches up fails the test and
  // does not hang it.
  for (int i = 0; i < 10 && got.find('B') == std::string::npos; ++i) {
    got += p.Drain();
    mirror.Refresh();
  }
  got += p.Drain();
  size_t a = got.find('A');
  ASSERT_NE(a, std::string::npos);
  // Nothing may stand between or after the letters: 'B' follows at the cursor, so it needs no
  // move, and neither is sent twice.
  EXPECT_EQ(got.substr(a), "AB");
  EXPECT_FALSE(mirror.behind());
}

TEST(TerminalMirrorTest, LeavingPutsTheCursorOnACleanLineBelowThePicture) {
  struct Case {
    const char* name;
    std::function<void(ScreenBuffer&)> draw;
    std::string want;
  };
  const Case cases[] = {
      {"a blank screen: the top", [](ScreenBuffer&) {}, "\x1b[0m\x1b[?25h\x1b[H"},
      {"three rows of text, cursor at the top",
       [](ScreenBuffer& s) {
         // The last row in use decides, not the cursor, which goes back to the top. Text on rows 1
         // to 3 gives a move to 3;1 and a line break, so whatever prints next starts on row 4.
         // From row 25 the same line break scrolls a terminal of 25 rows.
         for (char c : std::string("one\r\ntwo\r\nthree")) s.WriteChar(static_cast<uint8_t>(c));
         s.GotoXY(1, 1);
       },
       "\x1b[0m\x1b[?25h\x1b[3;1H\r\n"},
      {"a coloured blank counts",
       [](ScreenBuffer& s) {
         s.GotoXY(40, 10);
         // A space on a blue background is visible, so row 10 counts as used although it holds no
         // letter.
         s.set_attribute(0x10);
         s.WriteChar(' ');
         s.GotoXY(1, 1);
       },
       "\x1b[0m\x1b[?25h\x1b[10;1H\r\n"},
      {"the status line: below the last row",
       [](ScreenBuffer& s) {
         s.GotoXY(1, 25);
         s.WriteChar('S');
         s.GotoXY(1, 1);
       },
       "\x1b[0m\x1b[?25h\x1b[25;1H\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe p;
    ScreenBuffer screen;
    c.draw(screen);
    {
      TerminalMirror mirror(screen, p.write_fd());
      mirror.Refresh();
      p.Drain();
      mirror.Leave(100);
      EXPECT_EQ(p.Drain(), c.want);
    }
    // The mirror is destroyed by now. Its destructor normally sends a colour reset, but after
    // Leave that would land on the clean line.
    EXPECT_EQ(p.Drain(), "") << "nothing after leaving";
  }
}

TEST(TerminalMirrorTest, TheNoteNamesWhatASmallTerminalDoesNotShow) {
  struct Case {
    int rows, cols;
    const char* want;
  };
  // The fields are rows then columns, while the note says columns by rows: {24, 80} reads "80x24".
  // A single missing row or column takes the singular, several become a range, so 20 rows leave
  // out 21-25.
  const Case cases[] = {
      {25, 80, ""},
      {50, 132, ""},
      {24, 80,
       "this terminal is 80x24, smaller than the 80x25 local screen: row 25 (the status line) is "
       "not shown"},
      {20, 80,
       "this terminal is 80x20, smaller than the 80x25 local screen: rows 21-25 (with the status "
       "line) are not shown"},
      {25, 79,
       "this terminal is 79x25, smaller than the 80x25 local screen: column 80 is not shown"},
      {20, 60,
       "this terminal is 60x20, smaller than the 80x25 local screen: rows 21-25 (with the status "
       "line) and columns 61-80 are not shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    EXPECT_EQ(TerminalMirror::NotShownNote(c.rows, c.cols), c.want);
  }
}

TEST(TerminalMirrorTest, ColoursBecomeSgr) {
  struct Case {
    uint8_t attr;
    const char* want;
  };
  // The low four bits are the foreground, bits 4 to 6 the background, bit 7 blink. The PC palette
  // has blue as 1 and red as 4, SGR the other way round, so 0x41 becomes 34 on 41. Bright
  // foregrounds start at 90: 0x8C is colour 12, light red, giving 91, with 5 for blink.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x0F, "\x1b[0;97;40m"}, {0x1E, "\x1b[0;93;44m"},
      {0x06, "\x1b[0;33;40m"},   {0x41, "\x1b[0;34;41m"}, {0x70, "\x1b[0;30;47m"},
      {0x8C, "\x1b[0;91;40;5m"}, {0x08, "\x1b[0;90;40m"}, {0x3B, "\x1b[0;96;46m"},
      {0x25, "\x1b[0;35;42m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(TerminalMirror::SgrFor(c.attr), c.want);
  }
}

}  // namespace
