// Output to the caller: a string is one block write (a character one transmit),
// a full transmit buffer waited out block by block, high-ASCII translation seen
// alike on the line and the local screen, and the clear code by graphics mode.
#include "kit/console/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/console/fossil.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "localterm/emulator.h"
#include "tests/kit_console/console_machine.h"

namespace console_test {
namespace {

using Output = ConsoleTest;

TEST_F(Output, EachStringIsOneBlockWriteOnThePort) {
  FossilInit(2, 9600);
  std::string long_text(255, 'x');
  struct Case {
    const char* name;
    bool line;
    std::string text;
    std::string sent;
    std::vector<uint16_t> blocks;  // CX of each 19h call
  } cases[] = {
      {"empty string sends nothing", false, "", "", {}},
      {"empty line sends CR LF", true, "", "\r\n", {2}},
      {"line ends in CR LF", true, "Hi", "Hi\r\n", {2, 2}},
      {"255 characters go whole", false, long_text, long_text, {255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial_.ClearRecord();
    c.line ? SendLine(2, c.text) : SendString(2, c.text);
    EXPECT_EQ(c.sent, serial_.sent());
    std::vector<uint16_t> blocks;
    for (const Registers& r : serial_.calls()) {
      EXPECT_EQ(0x19, r.ah());
      EXPECT_EQ(2, r.dx);
      blocks.push_back(r.cx);
    }
    EXPECT_EQ(c.blocks, blocks);
  }
}

TEST_F(Output, SendCharIsOneTransmit) {
  FossilInit(2, 9600);
  serial_.ClearRecord();
  SendChar(2, 'q');
  EXPECT_EQ("q", serial_.sent());
  ASSERT_EQ(1u, serial_.calls().size());
  EXPECT_EQ(0x01, serial_.calls()[0].ah());
  EXPECT_EQ('q', serial_.calls()[0].al());
}

// A driver whose buffer takes part of a block: the rest is offered again after a
// carrier test and a time slice, until the whole string is out, in order.
TEST_F(Output, AFullBufferIsWaitedOutBlockByBlock) {
  FossilInit(1, 9600);
  serial_.ClearRecord();
  serial_.set_block_room(100);
  std::string text;
  for (int i = 0; i < 250; ++i) text.push_back(static_cast<char>('A' + i % 26));
  SendString(1, text);
  EXPECT_EQ(text, serial_.sent());
  EXPECT_EQ((std::vector<uint8_t>{0x19, 0x03, 0x19, 0x03, 0x19}), serial_.functions());
  std::vector<uint16_t> offered;
  for (const Registers& r : serial_.calls()) {
    if (r.ah() == 0x19) offered.push_back(r.cx);
  }
  EXPECT_EQ((std::vector<uint16_t>{250, 150, 50}), offered);
  EXPECT_EQ(2, multitasker_.idle_waits());
  EXPECT_EQ(text.substr(0, 80), Row(1));  // the screen shows it once, whole
}

// A line that takes nothing more: the door waits for room only until the caller's
// deadline, then drops what is pending and counts the caller as timed out.
TEST_F(Output, AFullLinePastTheDeadlineDropsWhatWaits) {
  FossilInit(1, 9600);
  SetTimeMark(g_door.session.CallDeadline, 100);  // ten seconds
  serial_.ClearRecord();
  serial_.set_block_room(0);
  multitasker_.set_idle_step(1000000);  // each wait runs to the moment it was given
  SendString(1, "never taken");
  EXPECT_NEAR(10.0, Elapsed(), 0.01);
  EXPECT_TRUE(g_door.session.TimedOut);
  EXPECT_TRUE(g_door.session.OutputCutOff);
  EXPECT_EQ(serial_.functions().back(), 0x09) << "what was pending is purged";
  ASSERT_FALSE(multitasker_.wakes().empty());
  for (const IdleWake& w : multitasker_.wakes()) {
    EXPECT_TRUE(w.output_room);
    EXPECT_FALSE(w.input);
    EXPECT_LE(w.within_ms, 10000u);
  }
  EXPECT_EQ(multitasker_.idle_waits(), 1) << "one wait, until the deadline";
}

TEST_F(Output, AFullBufferWithoutCarrierEndsTheString) {
  FossilInit(1, 9600);
  serial_.ClearRecord();
  serial_.set_block_room(10);
  serial_.DropCarrierAfterSends(10);  // the carrier goes with the first part
  SendString(1, std::string(40, 'z'));
  EXPECT_EQ((std::vector<uint8_t>{0x19, 0x03}), serial_.functions());
  EXPECT_EQ(0, multitasker_.idle_waits());
  EXPECT_EQ(std::string(40, 'z'), Row(1).substr(0, 40));  // still shown locally
}

TEST_F(Output, LocalModeShowsStringsWithoutADriver) {
  FossilInit(0, 0);
  SendLine(0, "alone");
  EXPECT_TRUE(serial_.calls().empty());
  EXPECT_EQ("alone", Row(1).substr(0, 5));
}

TEST_F(Output, HighAsciiTranslationReachesLineAndScreenAlike) {
  FossilInit(0, 9600);
  struct Case {
    uint8_t in;
    char translated;
  } cases[] = {
      {0x82, 'e'}, {0xC4, '-'}, {0xB3, '|'}, {0xDA, '+'}, {0xDB, ' '},
      {0x80, 'C'}, {0xFF, ' '}, {0xF6, '/'}, {'A', 'A'},  {0x7F, 0x7F},
  };
  for (bool translate : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "translate " << translate << " byte " << int(c.in));
      g_door.settings.TranslateHighAscii = translate;
      serial_.ClearRecord();
      screen_.GotoXY(1, 1);
      SendChar(0, c.in);
      uint8_t expect = translate ? static_cast<uint8_t>(c.translated) : c.in;
      ASSERT_EQ(1u, serial_.sent().size());
      EXPECT_EQ(expect, static_cast<uint8_t>(serial_.sent()[0]));
      EXPECT_EQ(expect, screen_.cell(1, 1).ch);
    }
  }
}

TEST_F(Output, LocalDisplayOffShowsNothingLocally) {
  FossilInit(0, 9600);
  g_door.settings.LocalDisplay = false;
  SendString(0, "abc");
  EXPECT_EQ("abc", serial_.sent());
  EXPECT_EQ(' ', screen_.cell(1, 1).ch);
}

// The kit shows output through the emulator it was handed; before any (or after it
// is taken back) an idle one takes the bytes and shows them nowhere.
TEST_F(Output, OutputShowsThroughTheEmulatorItWasHanded) {
  FossilInit(0, 9600);
  ScreenBuffer other_screen;
  Emulator other(other_screen, speaker_);
  struct Step {
    const char* name;
    Emulator* handed;
    const char* text;
    std::string want_world_row, want_other_row;
  } steps[] = {
      {"the world's own", &emulator_, "one", "one", ""},
      {"another", &other, "two", "one", "two"},
      {"none: the idle one", nullptr, "six", "one", "two"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    SetLocalEmulator(s.handed);
    if (s.handed != nullptr) {
      EXPECT_EQ(&LocalEmulator(), s.handed);
    } else {
      EXPECT_TRUE(&LocalEmulator() != &emulator_ && &LocalEmulator() != &other);
    }
    SendString(0, std::string("\r") + s.text);
    EXPECT_EQ(Row(1).substr(0, s.want_world_row.size() + 1), s.want_world_row + " ");
    std::string other_row;
    for (int x = 1; x <= 4; ++x) other_row += static_cast<char>(other_screen.cell(x, 1).ch);
    EXPECT_EQ(other_row, (s.want_other_row + "    ").substr(0, 4));
  }
  EXPECT_EQ("\rone\rtwo\rsix", serial_.sent());  // the line gets all of it
  SetLocalEmulator(&emulator_);
}

TEST_F(Output, OutputAfterHangUpStillGoesOut) {
  FossilInit(0, 9600);
  serial_.set_carrier(false);
  SendLine(0, "Bye");
  EXPECT_EQ("Bye\r\n", serial_.sent());
  EXPECT_EQ("Bye", Row(1).substr(0, 3));
}

TEST_F(Output, ClearScreenByModeAndPermission) {
  FossilInit(0, 9600);
  struct Case {
    uint8_t mode;
    bool allowed;
    std::string sent;
  } cases[] = {
      {1, true, "\x1b[2J"}, {0, true, "\f"}, {2, true, "\f"}, {3, true, ""},
      {1, false, ""},       {0, false, ""},  {2, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " allowed " << c.allowed);
    g_door.settings.GraphicsMode = c.mode;
    g_door.settings.ClearScreenAllowed = c.allowed;
    serial_.ClearRecord();
    screen_.GotoXY(1, 1);
    screen_.WriteChar('Z');
    ClearScreen(0);
    EXPECT_EQ(c.sent, serial_.sent());
    // The local screen is cleared from the same bytes, or keeps its text.
    EXPECT_EQ(c.sent.empty() ? 'Z' : ' ', screen_.cell(1, 1).ch);
  }
}

}  // namespace
}  // namespace console_test
