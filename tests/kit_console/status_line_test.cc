// The sysop's status line, cell by cell, with the screen state it must give back,
// and the sysop keys: F9, Alt-S, other keys, and the Alt-J shell.
#include "kit/console/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "localterm/emulator.h"
#include "tests/kit_console/console_machine.h"

namespace console_test {
namespace {

// Draws the status line on a screen of 80 by 25, reads row 25 back as text and attributes, and
// sends sysop keys through SysopKey to see what they change. What is drawn comes from the global
// g_door (caller name, colours, deadline, help flag) and from the emulator's noise switch, so a
// test sets those first and then calls ShowStatusLine. Drawing leaves the window at 24 rows, which
// is why tests that write to row 25 themselves first widen it. For the shell, a callback records
// the state while the program is running.
const std::string kNote = "[\x0e] ";

class StatusLine : public ConsoleTest {
 protected:
  void Prepare() override {
    ConsoleTest::Prepare();
    SetCaller("GUEST");
    g_door.host.StatusForeground = 14;
    g_door.host.StatusBackground = 1;
    // Time marks count tenths of a second: 1 x 3600 + 2 x 60 + 3 = 3723 seconds, so 37230. The
    // rows expect exactly 01:02:03, so the clock must not advance by a second between here and the
    // draw.
    SetTimeMark(g_door.session.CallDeadline, 37230);  // 1 h 2 min 3 s
  }

  void SetCaller(const std::string& name) { g_door.host.CallerName = name; }

  static std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
  }

  void ExpectRowAttr(int y, uint8_t attr) {
    for (int x = 1; x <= 80; ++x) {
      if (screen_.cell(x, y).attr != attr) {
        ADD_FAILURE() << "row " << y << " column " << x << " attr " << int(screen_.cell(x, y).attr);
        return;
      }
    }
  }
};

TEST_F(StatusLine, LayoutCellByCell) {
  // The name field is 35 wide: GUEST takes 5, so 30 blanks follow. With the 9 of the label and the
  // 13 of the time part, the flags start after 57 characters.
  const std::string guest = " Online: GUEST" + std::string(30, ' ') + "  (01:02:03) ";
  const std::string long_name(35, 'N');
  struct Case {
    const char* name;
    std::string caller;
    bool multi_line, desqview, noise_off, help_text_empty;
    std::string row;
  } cases[] = {
      {"GUEST, single line, noise on", "GUEST", false, false, false, false,
       guest + "[--] [--] " + kNote + "F9=Help"},
      {"multi-line and DESQview", "GUEST", true, true, false, false,
       guest + "[ML] [DV] " + kNote + "F9=Help"},
      {"noise off", "GUEST", false, false, true, false, guest + "[--] [--] [ ] F9=Help"},
      {"no help text: no F9=Help", "GUEST", false, false, false, true,
       guest + "[--] [--] " + kNote},
      {"35-character name: no padding", long_name, false, false, false, false,
       " Online: " + long_name + "  (01:02:03) [--] [--] " + kNote + "F9=Help"},
      {"no caller name", "", false, false, false, false,
       " Online: " + std::string(35, ' ') + "  (01:02:03) [--] [--] " + kNote + "F9=Help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCaller(c.caller);
    g_door.host.MultiLine = c.multi_line;
    g_door.settings.DesqviewPresent = c.desqview;
    emulator_.SetNoiseOff(c.noise_off);
    g_door.settings.StatusHelpText =
        c.help_text_empty ? "" : " F9=Status, Alt-> J=Jump to Dos S-Toggle Noise";
    screen_.SetWindow(1, 1, 80, 25);
    screen_.GotoXY(1, 25);
    screen_.set_attribute(7);
    screen_.WriteChar('#');  // stale text must be cleared
    screen_.GotoXY(1, 1);
    ShowStatusLine(g_door.session.CallDeadline);
    EXPECT_EQ(Padded(c.row), Row(25));
    ExpectRowAttr(25, 0x1E);
  }
}

// -T:-1 is 65535 minutes: the time left never fits HH:MM:SS. It shows as hours
// and minutes in the same eight places, and everything after it keeps its column.
TEST_F(StatusLine, ATimeOfAHundredHoursOrMoreIsNeverGarbled) {
  // This is 65530 minutes at 600 tenths each: 1092 hours take 65520 of them and 10 are left, so
  // the field reads 1092:10 with one blank in front to fill eight places.
  SetTimeMark(g_door.session.CallDeadline, (65535 - 5) * 600);
  ShowStatusLine(g_door.session.CallDeadline);
  EXPECT_EQ(Padded(" Online: GUEST" + std::string(30, ' ') + "  ( 1092:10) [--] [--] " + kNote +
                   "F9=Help"),
            Row(25));
}

TEST_F(StatusLine, HelpFormClearsTheRestOfTheRow) {
  g_door.session.StatusHelpShown = true;
  ShowStatusLine(g_door.session.CallDeadline);
  EXPECT_EQ(Padded(" F9=Status, Alt-> J=Jump to Dos S-Toggle Noise"), Row(25));
  ExpectRowAttr(25, 0x1E);
}

TEST_F(StatusLine, StatusColours) {
  struct Case {
    // The attribute is background times 16 plus foreground, so 1 and 14 give 0x1E. For 0x1C on 9
    // the foreground keeps 12, the background keeps 1 and bit 7 is set for blinking: 0x80 + 0x10 +
    // 0x0C = 0x9C.
    uint8_t fg, bg, attr;
  } cases[] = {
      {14, 1, 0x1E},
      {7, 0, 0x07},
      {0x1C, 9, 0x9C},  // above 15: blinking (fg & 15); background by its low 3 bits
      {15, 7, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.fg) << "/" << int(c.bg));
    g_door.host.StatusForeground = c.fg;
    g_door.host.StatusBackground = c.bg;
    screen_.set_attribute(0xCA);
    ShowStatusLine(g_door.session.CallDeadline);
    ExpectRowAttr(25, c.attr);
    EXPECT_EQ(0xCA, screen_.attribute());
  }
}

TEST_F(StatusLine, GivesBackCursorAttributeAndTheCallerRows) {
  struct Case {
    const char* name;
    bool help;
    int x, y;  // before, within the whole screen
    // The saved cursor comes back unless it lies outside the 24 rows the window has afterwards.
    // Row 24 is still inside and is kept; row 25 is not, so the cursor falls to 1,1.
    int want_x, want_y;
  } cases[] = {
      {"status form", false, 10, 5, 10, 5},
      {"help form", true, 80, 24, 80, 24},
      {"cursor on row 25: window's top-left", false, 7, 25, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_door.session.StatusHelpShown = c.help;
    screen_.SetWindow(1, 1, 80, 25);
    screen_.GotoXY(c.x, c.y);
    screen_.set_attribute(0x4F);
    ShowStatusLine(g_door.session.CallDeadline);
    ScreenWindow w = screen_.window();
    EXPECT_EQ(1, w.x1);
    EXPECT_EQ(1, w.y1);
    EXPECT_EQ(80, w.x2);
    EXPECT_EQ(24, w.y2);
    EXPECT_EQ(c.want_x, screen_.WhereX());
    EXPECT_EQ(c.want_y, screen_.WhereY());
    EXPECT_EQ(0x4F, screen_.attribute());
    // The rows are the emulator's now: a move down as far as it goes stops on 24.
    emulator_.DisplayText(reinterpret_cast<const uint8_t*>("\x1b[99B"), 5);
    EXPECT_EQ(24, screen_.WhereY());
  }
}

TEST_F(StatusLine, NothingGoesToTheCaller) {
  FossilInit(0, 9600);
  serial_.ClearRecord();
  ShowStatusLine(g_door.session.CallDeadline);
  EXPECT_TRUE(serial_.calls().empty());
}

// Row 25 must never scroll the caller's rows away: not with a help text as wide as
// the screen, nor with control bytes in a damaged caller name.
TEST_F(StatusLine, NeverScrollsTheScreen) {
  // Eighty characters fill row 25 to its last column, where one more step of the cursor would wrap
  // and scroll. In the name, the LF could do the same, so control bytes have to be drawn as
  // blanks.
  struct Case {
    const char* name;
    std::string caller;
    std::string help;
    bool help_shown;
  } cases[] = {
      {"help text of 80 characters", "GUEST", std::string(80, 'H'), true},
      {"name with LF, CR, BS, BEL", "A\nB\rC\bD\a", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCaller(c.caller);
    g_door.settings.StatusHelpText = c.help;
    g_door.session.StatusHelpShown = c.help_shown;
    screen_.SetWindow(1, 1, 80, 25);
    screen_.GotoXY(1, 24);
    screen_.WriteChar('L');
    ShowStatusLine(g_door.session.CallDeadline);
    EXPECT_EQ('L', screen_.cell(1, 24).ch);
  }
  // Looks at the last case, still on the screen. Its name has 8 characters, 4 letters and 4
  // control bytes shown as blanks, so 27 more blanks fill the field to 35.
  EXPECT_EQ(Padded(" Online: A B C D " + std::string(27, ' ') + "  (01:02:03) [--] [--] " + kNote +
                   "F9=Help"),
            Row(25));
}

TEST_F(StatusLine, SysopKeysActAndRedrawAtOnce) {
  // The cases build on each other, as nothing resets the two switches between them: the second F9
  // undoes the first, and so does the second Alt-S. Their order matters.
  struct Case {
    const char* name;
    uint8_t scan;
    bool help_after;
    bool noise_off_after;
  } cases[] = {
      {"F9 shows help", 0x43, true, false},    {"F9 again shows status", 0x43, false, false},
      {"Alt-S silences", 0x1F, false, true},   {"Alt-S again", 0x1F, false, false},
      {"F1 only redraws", 0x3B, false, false}, {"arrow only redraws", 0x48, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.SetWindow(1, 1, 80, 25);
    // Empties the row, so whatever is read from it below was drawn by SysopKey itself and not left
    // by the case before.
    screen_.GotoXY(1, 25);
    screen_.ClearToEol();
    SysopKey(0, c.scan);
    EXPECT_EQ(c.help_after, g_door.session.StatusHelpShown);
    EXPECT_EQ(c.noise_off_after, emulator_.NoiseOff());
    std::string row = Row(25);
    if (c.help_after) {
      EXPECT_EQ(" F9=Status", row.substr(0, 10));
    } else {
      EXPECT_EQ(" Online: GUEST", row.substr(0, 14));
      EXPECT_EQ(c.noise_off_after ? "[ ] " : kNote, row.substr(67, 4));
    }
  }
}

// What the running program would find. It is gathered in the callback because the window and the
// tick are changed back before SysopKey returns. The flags start as false, so a callback that
// never runs fails the test.
struct ShellView {
  bool tick_was_no_tick = false;
  bool whole_screen = false;
  bool screen_cleared = false;
  std::string sent_before;
};

TEST_F(StatusLine, AltJRunsTheShellWhileTheCallerWaits) {
  struct Case {
    const char* name;
    bool comspec_set;
    std::string program;
  } cases[] = {
      {"ComSpec names the interpreter", true, "/bin/bash"},
      {"unset: the platform's choice", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    TestDos& dos = dos_;
    if (c.comspec_set) dos.SetEnv("ComSpec", c.program);
    FossilInit(2, 9600);
    serial_.ClearRecord();
    screen_.SetWindow(1, 1, 80, 24);
    screen_.GotoXY(1, 3);
    screen_.WriteChar('Q');

    ShellView view;
    dos.set_while_running([&] {
      // NoTick in place of ShowStatusLine keeps the status line from being drawn over the shell's
      // screen.
      view.tick_was_no_tick = g_hooks.TickProc == NoTick;
      ScreenWindow w = screen_.window();
      view.whole_screen = w.x1 == 1 && w.y1 == 1 && w.x2 == 80 && w.y2 == 25;
      view.screen_cleared = screen_.cell(1, 3).ch == ' ' && screen_.cell(1, 1).ch == ' ';
      // Copied at this moment to prove the order: the caller gets the first line before the
      // program starts and the second only after it ends.
      view.sent_before = serial_.sent();
    });
    SysopKey(2, 0x24);

    ASSERT_EQ(1u, dos.execs().size());
    EXPECT_EQ(c.program, dos.execs()[0].program);
    EXPECT_EQ("", dos.execs()[0].args);
    EXPECT_TRUE(view.tick_was_no_tick);
    EXPECT_TRUE(view.whole_screen);
    EXPECT_TRUE(view.screen_cleared);
    EXPECT_EQ("Sysop is even naar DOS...\r\n", view.sent_before);
    EXPECT_EQ("Sysop is even naar DOS...\r\nEn weer terug...\r\n", serial_.sent());
    EXPECT_EQ(ShowStatusLine, g_hooks.TickProc);
    EXPECT_EQ(" Online: GUEST", Row(25).substr(0, 14));
    EXPECT_EQ(24, screen_.window().y2);
    EXPECT_TRUE(world_.logged().empty());
  }
}

// A shell that cannot start: the caller hears the same two lines, the sysop reads
// why on the local screen and in the log.
TEST_F(StatusLine, AltJWithAShellThatCannotStartSaysWhy) {
  const std::string failed = "Alt-J shell: /nonexistent/sh: No such file or directory";
  dos_.SetEnv("ComSpec", "/nonexistent/sh");
  dos_.set_exec_failure("/nonexistent/sh: No such file or directory");
  FossilInit(2, 9600);
  serial_.ClearRecord();
  SysopKey(2, 0x24);
  EXPECT_EQ("Sysop is even naar DOS...\r\nEn weer terug...\r\n", serial_.sent());
  // The reason stands above the return line, so it was written after the screen was cleared for
  // the shell and before the caller was told of the return. The exact match above shows that the
  // caller was not sent it.
  EXPECT_EQ(Row(1).rfind(failed, 0), 0u) << Row(1);
  EXPECT_EQ(Row(2).rfind("En weer terug...", 0), 0u) << Row(2);
  EXPECT_EQ(world_.logged(), std::vector<std::string>{failed});
  EXPECT_EQ(" Online: GUEST", Row(25).substr(0, 14));
}

}  // namespace
}  // namespace console_test
