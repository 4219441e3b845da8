// TerminalMirror on a pipe: the bytes of a full drawing, of each small change, and
// the drawing that happens whenever the door is about to wait.
#include "platform/posix/terminal_mirror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/posix/before_wait.h"

namespace {

class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe(fds_), 0);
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

std::string FullDrawingOfBlankScreen() {
  std::string want = "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
  for (int y = 1; y <= 25; ++y) {
    if (y > 1) want += "\x1b[" + std::to_string(y) + ";1H";
    want += std::string(80, ' ');
  }
  return want + "\x1b[1;1H";
}

TEST(TerminalMirrorTest, FirstRefreshDrawsEveryCell) {
  Pipe p;
  ScreenBuffer screen;
  TerminalMirror mirror(screen, p.write_fd());
  mirror.Refresh();
  EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
  mirror.Refresh();
  EXPECT_EQ(p.Drain(), "");
}

TEST(TerminalMirrorTest, RefreshSendsOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(ScreenBuffer&)> change;
    std::string want;
  };
  const Case cases[] = {
      {"nothing", [](ScreenBuffer&) {}, ""},
      {"one letter at the cursor", [](ScreenBuffer& s) { s.WriteChar('A'); }, "A"},
      {"glyph in a blinking colour",
       [](ScreenBuffer& s) {
         s.set_attribute(0x9E);
         s.GotoXY(10, 5);
         s.WriteChar(0xDB);
       },
       "\x1b[5;10H\x1b[0;93;44;5m\xe2\x96\x88"},
      {"cursor only", [](ScreenBuffer& s) { s.GotoXY(40, 12); }, "\x1b[12;40H"},
      {"two cells apart",
       [](ScreenBuffer& s) {
         s.WriteChar('A');
         s.GotoXY(3, 1);
         s.WriteChar('B');
         s.GotoXY(1, 2);
       },
       "A\x1b[1;3HB\x1b[2;1H"},
      {"same letter written again",
       [](ScreenBuffer& s) {
         s.WriteChar(' ');
         s.GotoXY(1, 1);
       },
       ""},
      {"last column forgets the cursor",
       [](ScreenBuffer& s) {
         s.GotoXY(80, 3);
         s.WriteChar('Z');
       },
       "\x1b[3;80HZ\x1b[4;1H"},
      {"status row",
       [](ScreenBuffer& s) {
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
    RunBeforeWait();
    EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
    screen.WriteChar('q');
  }
  EXPECT_EQ(p.Drain(), "q\x1b[0m");  // the last change, then default colours
  screen.WriteChar('r');
  RunBeforeWait();
  EXPECT_EQ(p.Drain(), "");
}

TEST(TerminalMirrorTest, RedrawAllStartsOver) {
  Pipe p;
  ScreenBuffer screen;
  TerminalMirror mirror(screen, p.write_fd());
  mirror.Refresh();
  p.Drain();
  mirror.RedrawAll();
  EXPECT_EQ(p.Drain(), FullDrawingOfBlankScreen());
}

TEST(TerminalMirrorTest, ColoursBecomeSgr) {
  struct Case {
    uint8_t attr;
    const char* want;
  };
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
