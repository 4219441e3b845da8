// The entry's texts and the command-line options: a table of command lines and the
// Port, Node, AreaNr and minutes read from them, with words split inside one
// argument, any lead character and any letter case.
#include "door/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/host/door_state.h"
#include "kit/host/host_files.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "platform/text_screen.h"

namespace {

// Keeps every byte written, nothing else.
class TranscriptScreen : public TextScreen {
 public:
  // These calls store nothing, and the position is reported as 1,1 with attribute 7 whatever was
  // set before. The recorded text is therefore just the bytes in the order written, with no trace
  // of layout or colour.
  void SetWindow(int, int, int, int) override {}
  ScreenWindow window() const override { return ScreenWindow{}; }
  int WhereX() const override { return 1; }
  int WhereY() const override { return 1; }
  void GotoXY(int, int) override {}
  uint8_t attribute() const override { return 7; }
  void set_attribute(uint8_t) override {}
  void WriteChar(uint8_t ch) override { text_.push_back(static_cast<char>(ch)); }
  void ClearWindow() override {}
  void ClearToEol() override {}
  void InsertLine() override {}
  void DeleteLine() override {}
  void set_snow_check(bool) override {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class OptionsTest : public ::testing::Test {
 protected:
  // The machine that Run installs points at dos_ and screen_, which die with the fixture, so the
  // earlier machine has to be back before that happens.
  void TearDown() override {
    SetMachine(previous_);
    ResetDoorState();
    ResetOptions();
  }

  // Installs a machine made of the given arguments and the transcript screen, and keeps the one it
  // replaces in previous_. A second Run in the same test needs SetMachine(previous_) in between:
  // otherwise previous_ would hold the first Run's machine, whose dos_ is destroyed when the new
  // one is assigned, and TearDown would install that.
  void Run(std::vector<std::string> args) {
    args_ = std::move(args);
    argv_.assign(1, const_cast<char*>("PARDAVEL.EXE"));
    // The pointers lead into the strings of args_, so args_ has to be complete before this loop
    // and must stay unchanged while argv_ is in use.
    for (std::string& a : args_) argv_.push_back(a.data());
    dos_ = std::make_unique<PosixDos>(static_cast<int>(argv_.size()), argv_.data());
    Machine m;
    m.dos = dos_.get();
    m.screen = &screen_;
    previous_ = SetMachine(m);
    ResetDoorState();
    ResetOptions();
  }

  TranscriptScreen screen_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<PosixDos> dos_;
  Machine previous_;
};

TEST_F(OptionsTest, CommandLinesGiveTimeNodeAreaAndPort) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    uint8_t config_port;  // the host's port (CONFIG.RA's byte) before the options are read
    // Both are 16 bits wide and may wrap: -1 minutes is 65535, and the port is kept as its number
    // minus one, so port 0 or a word gives 65535 as well. Time 0 or a word gives 120, as if the
    // option were absent.
    uint16_t minutes, port;
    // Only the low 8 bits count: area 456 is 456 - 256 = 200, and area 256 is 0. A node that comes
    // out as 0, as 256 does, becomes 1.
    uint8_t node, area;
    const char* port_text;
  } cases[] = {
      {"the road of one call", {"-T:45", "-Area:12", "-P:2", "-N:3"}, 1, 45, 1, 3, 12, "2"},
      {"all in one argument", {"-T:45 -Area:12 -P:2 -N:3"}, 1, 45, 1, 3, 12, "2"},
      {"no time option", {"-Area:12"}, 1, 120, 0, 1, 12, ""},
      {"time 0", {"-T:0"}, 1, 120, 0, 1, 0, ""},
      {"time not a number", {"-T:lots"}, 1, 120, 0, 1, 0, ""},
      {"time -1", {"-T:-1"}, 1, 65535, 0, 1, 0, ""},
      {"area 256 is no area", {"-Area:256"}, 1, 120, 0, 1, 0, ""},
      {"area 456 is 200", {"-area:456"}, 1, 120, 0, 1, 200, ""},
      {"node 0", {"-N:0"}, 1, 120, 0, 1, 0, ""},
      {"node 256", {"-N:256"}, 1, 120, 0, 1, 0, ""},
      {"slash and lower case", {"/t:30", "/p:3", "/n:7"}, 1, 30, 2, 7, 0, "3"},
      {"port 0", {"-P:0"}, 1, 120, 65535, 1, 0, "0"},
      {"port not a number", {"-P:COM2"}, 1, 120, 65535, 1, 0, "COM2"},
      {"no port: CONFIG.RA's", {"-T:10"}, 4, 10, 3, 1, 0, ""},
      {"empty port: CONFIG.RA's", {"-P:", "-T:10"}, 4, 10, 3, 1, 0, ""},
      {"no port anywhere", {"-T:10"}, 0, 10, 65535, 1, 0, ""},
      {"port text cut to 10", {"-P:00000000002"}, 1, 120, 65535, 1, 0, "0000000000"},
      {"first match wins", {"-T:5", "-T:9"}, 1, 5, 0, 1, 0, ""},
      {"tabs split words", {"-T:5\t-N:4"}, 1, 5, 0, 4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.args);
    // This has to follow Run, which resets the door state, and precede ReadPortOption, which falls
    // back on this byte when the port text is empty: 4 then gives Port 3.
    g_door.host.SerialPort = c.config_port;
    ReadCommandLine();
    ReadPortOption();
    ReadNodeOption();
    ReadAreaOption();
    EXPECT_TRUE(HasParameters());
    EXPECT_EQ(ReadTimeOption(), c.minutes);
    EXPECT_EQ(Options().Port, c.port);
    EXPECT_EQ(Options().Node, c.node);
    EXPECT_EQ(Options().AreaNr, c.area);
    EXPECT_EQ(Options().PortText, c.port_text);
    SetMachine(previous_);
  }
}

// The option takes the place of the host's port in the picture; the CONFIG.RA image
// stays as it was read.
TEST_F(OptionsTest, PortOptionStandsInForTheConfigByte) {
  Run({"-P:258"});
  // The image and the host's port both start at 1, so the checks below can tell which of them took
  // the 2.
  g_door.images.ConfigRec[2] = 1;
  g_door.host.SerialPort = 1;
  ReadCommandLine();
  ReadPortOption();
  EXPECT_EQ(Options().Port, 1);  // low 8 bits of 258, minus one
  EXPECT_EQ(g_door.host.SerialPort, 2);
  EXPECT_EQ(g_door.images.ConfigRec[2], 1);
}

TEST_F(OptionsTest, NoParametersForEmptyOrBlankCommandLines) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{""},
        std::vector<std::string>{" \t "}}) {
    // The three rounds are no argument, one empty argument, and one of blanks and a tab; an
    // argument count alone would not tell the last two from real options.
    Run(args);
    EXPECT_FALSE(HasParameters());
    SetMachine(previous_);
  }
}

TEST_F(OptionsTest, BannerThenUsage) {
  Run({});
  ShowBanner();
  ShowUsage();
  const std::string& out = screen_.text();
  const std::string usage =
      "Syntax:\r\n"
      "\r\n"
      "    Pardavel.Exe -T:<TimeLeft> -Area:<AreaNr> [-P:<port>] [-N:<Node>]\r\n"
      "\r\n"
      "f.e. : Pardavel.Exe -T:*T -Area:12 -P:*P -N:*N\r\n"
      "\r\n"
      "From a Type 7 Menu item.\r\n";
  ASSERT_EQ(out.rfind("Pardavel 2.0e", 0), 0u) << out;
  // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(out.size(), usage.size());
  EXPECT_EQ(out.substr(out.size() - usage.size()), usage);
  std::string banner = out.substr(0, out.size() - usage.size());
  // The first line carries more than the name, then a second line, then an empty one.
  size_t first = banner.find("\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_GT(first, std::string("Pardavel 2.0e").size());
  // The search starts behind the first line end, so a result of exactly first + 2 would mean an
  // empty second line.
  size_t second = banner.find("\r\n", first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_GT(second, first + 2);
  // The first pair ends the second line and the other is the empty line; nothing else may stand
  // between banner and usage.
  EXPECT_EQ(banner.substr(second), "\r\n\r\n");
}

}  // namespace
