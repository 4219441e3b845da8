// Input: the line editor, the key chooser, echo rules, the inactivity warnings and
// time-out under a fake clock, the caller's deadline, carrier loss, the status
// tick, and which keys reach the sysop-key hook.
#include "kit/console/input.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "localterm/emulator.h"
#include "tests/kit_console/console_machine.h"

namespace console_test {
namespace {

// Port and scan code of each key handed to the sysop-key hook, in order; Prepare empties the list
// before a test.
std::vector<std::pair<uint16_t, uint8_t>> g_sysop_keys;
void RecordSysopKey(uint16_t port, uint8_t scan) { g_sysop_keys.push_back({port, scan}); }

// Tick count and the last deadline passed to the tick hook. Both are globals, so the count would
// carry over from test to test if Prepare did not set it to zero.
int g_ticks = 0;
TimeMark g_tick_deadline;
void CountTick(TimeMark deadline) {
  ++g_ticks;
  g_tick_deadline = deadline;
}

// Fixture for the input tests: port 1 is open at 9600, the sysop-key and tick hooks only record,
// and the clock is the fake one, so waits of minutes cost no real time.
class Input : public ConsoleTest {
 protected:
  // The base set-up runs first and the hooks are replaced after it. The serial record is cleared
  // last, once the port is open, so that sent() and calls() show only what the test itself causes.
  void Prepare() override {
    ConsoleTest::Prepare();
    g_sysop_keys.clear();
    g_ticks = 0;
    SetSysopKeyProc(RecordSysopKey);
    SetTickProc(CountTick);
    emulator_.SetNoiseOff(true);  // no bell sweeps: the speaker records only the warning waits
    FossilInit(1, 9600);
    serial_.ClearRecord();
  }

  // Runs InputLine on port 1 and returns the line, which InputLine edits in place. The initial
  // text is old content that the caller sees and can rub out, not a prompt.
  std::string ReadLine(std::string_view initial = "", uint8_t max_len = 35) {
    ShortString<255> line(initial);
    InputLine(1, line, max_len);
    return line.str();
  }
};

// Counts the places where the text starts. The search moves on by one character after a hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
int Count(const std::string& s, std::string_view text) {
  int n = 0;
  for (size_t i = s.find(text); i != std::string::npos; i = s.find(text, i + 1)) ++n;
  return n;
}

// What one warning sends: the text, three bells, then the rub-out. " Hello?" takes seven columns,
// hence seven times "\b \b"; the bells take no column and need none.
std::string Warning() {
  std::string w = " Hello?\a\a\a";
  for (int i = 0; i < 7; ++i) w += "\b \b";
  return w;
}

// Checks the stored line and the bytes sent side by side, since they differ. With a limit of 2,
// "abc", DEL, CR goes like this: a and b are stored, c is echoed and taken back with "\a\b \b",
// DEL rubs out b with "\b \b", and "a" is left.
TEST_F(Input, InputLineEditing) {
  struct Case {
    const char* name;
    std::string initial;
    uint8_t max_len;
    std::string typed;
    std::string line;
    std::string sent;
  } cases[] = {
      {"plain line, CR not echoed", "", 35, "abc\r", "abc", "abc"},
      {"BS drops the last character", "", 35, "ab\b\r", "a", "ab\b \b"},
      {"BS on an empty line sends nothing", "", 35, "\b\r", "", ""},
      {"BEL LF FF stored, not echoed", "", 35, "\a\n\f\r", "\a\n\f", ""},
      {"TAB and ^A dropped", "", 35,
       "a\t\x01"
       "b\r",
       "ab", "ab"},
      {"DEL drops the last character, as BS does", "", 35, "ab\x7f\r", "a", "ab\b \b"},
      {"DEL on an empty line sends nothing", "", 35, "\x7f\r", "", ""},
      {"DEL still works on a full line", "", 2, "abc\x7f\r", "a", "abc\a\b \b\b \b"},
      {"high characters stored and echoed", "", 35, "\xe9\r", "\xe9", "\xe9"},
      {"full line: echo, bell, rub-out", "", 35, std::string(36, 'k') + "\r", std::string(35, 'k'),
       std::string(36, 'k') + "\a\b \b"},
      {"full line, unechoed key: bell only", "", 2, "ab\a\r", "ab", "ab\a"},
      {"BS still works on a full line", "", 2, "abc\b\r", "a", "abc\a\b \b\b \b"},
      {"old content shown and edited", "xy", 35, "\bz\r", "xz", "xy\b \bz"},
      {"keys after CR wait for the next call", "", 35, "a\rb", "a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial_.ClearRecord();
    serial_.PushInput(c.typed);
    EXPECT_EQ(c.line, ReadLine(c.initial, c.max_len));
    EXPECT_EQ(c.sent, serial_.sent());
    // A silent caller would also end the call in the end, by time-out; this shows that the CR did
    // it.
    EXPECT_FALSE(g_door.session.TimedOut);
    while (KeyWaiting(1)) GetChar(1);  // what the case left over
  }
}

// A cursor or function key from the caller's terminal is one key, dropped whole:
// nothing of it is stored or echoed, and Backspace still rubs out the letter shown.
TEST_F(Input, CallersKeySequencesAreDroppedWhole) {
  // What is in "typed" lies in the buffer together, so an ESC and the bytes behind it can be seen
  // as one key. What is in "later" comes a second or more afterwards and counts as keys of its
  // own. In the endless run, 15 of the 40 digits go with the dropped start and the other 25 are
  // typed.
  struct Case {
    const char* name;
    bool local;
    std::string typed;
    double later_at;  // seconds on, when the rest comes; 0: nothing more
    std::string later;
    std::string line;
    std::string sent;
  } cases[] = {
      {"Left arrow inside a word", false, "va\x1b[Dn\r", 0, "", "van", "van"},
      {"arrow in application mode", false, "va\x1bODn\r", 0, "", "van", "van"},
      {"function key with a parameter", false, "a\x1b[15~b\r", 0, "", "ab", "ab"},
      {"Ctrl-Right with two parameters", false, "a\x1b[1;5Cb\r", 0, "", "ab", "ab"},
      {"Esc alone, the rest typed later", false, "va\x1b", 2, "n\r", "van", "van"},
      {"ESC and a letter at once: the letter is typed", false, "va\x1bn\r", 0, "", "van", "van"},
      {"two ESCs, then an arrow", false, "a\x1b\x1b[Ab\r", 0, "", "ab", "ab"},
      {"Backspace after an arrow takes the last letter", false, "van\x1b[D\b\r", 0, "", "va",
       "van\b \b"},
      {"CR breaks a sequence off and ends the line", false, "a\x1b[1\r", 0, "", "a", "a"},
      {"[ typed long after Esc is a character", false, "a\x1b", 1, "[b\r", "a[b", "a[b"},
      {"a letter long after ESC [ is a letter", false, "a\x1b[", 1, "b\r", "ab", "ab"},
      {"an endless run of parameters is typed after its start", false,
       "\x1b[" + std::string(40, '1') + "\r", 0, "", std::string(25, '1'), std::string(25, '1')},
      {"the sysop's Esc is dropped too", true, "va\x1bn\r", 0, "", "van", "van"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.local) {
      keyboard_.Push(c.typed);
    } else {
      serial_.PushInput(c.typed);
    }
    // The late keys must be scheduled before ReadLine, which does not return until the line ends.
    // The moment is counted from now.
    if (c.later_at > 0) RemoteAt(Elapsed() + c.later_at, c.later);
    EXPECT_EQ(c.line, ReadLine());
    EXPECT_EQ(c.sent, serial_.sent());
  }
}

// At a question an arrow neither answers (its final byte may be an allowed letter)
// nor leaves a rub-out behind.
TEST_F(Input, AskKeyIsNotDisturbedByKeySequences) {
  // The allowed keys are A, T and CR. An arrow that was not recognised as a whole would answer
  // with its final A, so the first two cases type a different answer after it.
  struct Case {
    const char* name;
    std::string typed;
    uint8_t result;
    std::string sent;
  } cases[] = {
      {"Up arrow ends in an allowed A", "\x1b[AT", 'T', "T"},
      {"application-mode Up arrow", "\x1bOA\r", '\r', ""},
      {"F5, then a lower-case answer", "\x1b[15~a", 'a', "a\b \b"},
      {"ESC and an allowed letter at once",
       "\x1b"
       "A",
       'A', "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    serial_.PushInput(c.typed);
    EXPECT_EQ(c.result, AskKey(1, "AT\r", 'T'));
    // The first case answers with T, which is also the default AskKey returns when no answer
    // comes. Only the echoed "T" tells the two apart.
    EXPECT_EQ(c.sent, serial_.sent());
  }
}

// GetChar does the echo, so the rules are tested on it directly. Both switches are set anew in
// every case, so none depends on the one before. Stars replace only what would have been echoed: a
// CR still sends nothing.
TEST_F(Input, EchoRules) {
  struct Case {
    const char* name;
    bool stars;
    bool no_echo;
    uint8_t key;
    std::string sent;
  } cases[] = {
      {"letter", false, false, 'a', "a"}, {"high", false, false, 0xE9, "\xe9"},
      {"CR", false, false, '\r', ""},     {"BS", false, false, '\b', ""},
      {"DEL", false, false, 0x7F, ""},    {"NUL", false, false, 0, ""},
      {"stars", true, false, 'a', "*"},   {"stars, CR", true, false, '\r', ""},
      {"no echo", false, true, 'a', ""},  {"stars beat no echo", true, true, 'a', "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_door.settings.EchoStars = c.stars;
    g_door.settings.NoEcho = c.no_echo;
    serial_.ClearRecord();
    serial_.PushInput(c.key);
    ASSERT_TRUE(KeyWaiting(1));
    EXPECT_EQ(c.key, GetChar(1));
    EXPECT_EQ(c.sent, serial_.sent());
  }
}

// Each key is echoed before it is judged, so a refused one has to be taken back: "xA" sends x, its
// rub-out, then A. In the last case Z is the 31st allowed character and is therefore refused.
TEST_F(Input, AskKeyRubOutAndAcceptance) {
  struct Case {
    const char* name;
    std::string allowed;
    std::string typed;
    uint8_t result;
    std::string sent;
  } cases[] = {
      {"rejected key rubbed out, wait goes on", "AT\r", "xA", 'A', "x\b \bA"},
      {"lower case rubbed out, accepted as typed", "AT\r", "a", 'a', "a\b \b"},
      {"capital stays on screen", "AT\r", "T", 'T', "T"},
      {"CR returned without echo", "AT\r", "\r", '\r', ""},
      {"unechoed reject is not rubbed out", "AT\r",
       "\x1b"
       "A",
       'A', "A"},
      {"only the first 30 count", std::string(30, 'B') + "Z", "ZB", 'B', "Z\b \bB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial_.ClearRecord();
    serial_.PushInput(c.typed);
    EXPECT_EQ(c.result, AskKey(1, c.allowed, 'T'));
    EXPECT_EQ(c.sent, serial_.sent());
  }
}

// Local keys are read before the caller's, so without the emptying the q would be echoed and
// rubbed out ahead of the A, and the extended key would reach the sysop hook.
TEST_F(Input, AskKeyEmptiesTheLocalBufferFirst) {
  keyboard_.Push("q");
  keyboard_.PushExtended(0x43);
  keyboard_.Push("A");
  serial_.PushInput("A");
  EXPECT_EQ('A', AskKey(1, "A", 'T'));
  EXPECT_EQ(0u, keyboard_.pending());
  EXPECT_TRUE(g_sysop_keys.empty());
  EXPECT_EQ("A", serial_.sent());  // the caller's A, not the discarded local keys
}

// With the initial values: warnings at 60 s, then about 31 s apart, time-out at
// the fourth expiry, about 153 s after the last key.
TEST_F(Input, SilentCallerIsWarnedThenTimedOut) {
  for (bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "AskKey" : "InputLine");
    // The first round leaves TimedOut set, and after that nothing waits any more. The second round
    // needs a new door state, with hook, deadline and port set up again.
    ResetDoorState();
    SetTickProc(CountTick);
    // 36000 tenths are an hour, far beyond the 153 s, so it is the silence that ends the wait and
    // not the deadline.
    SetTimeMark(g_door.session.CallDeadline, 36000);
    FossilInit(1, 9600);
    serial_.ClearRecord();
    speaker_.Clear();
    double begin = Elapsed();
    if (ask) {
      EXPECT_EQ('T', AskKey(1, "AT", 'T'));
    } else {
      // A time-out gives an empty line, even though old content was there to begin with.
      EXPECT_EQ("", ReadLine("typed"));
    }
    EXPECT_TRUE(g_door.session.TimedOut);
    EXPECT_NEAR(153.0, Elapsed() - begin, 0.1);
    std::vector<double> warned = DelayStarts();
    // This must be an ASSERT: the next line steps back three elements from the end, which is valid
    // only if there are at least three.
    ASSERT_GE(warned.size(), 3u);
    warned.erase(warned.begin(), warned.end() - 3);
    EXPECT_NEAR(60.0, warned[0] - begin, 0.1);
    EXPECT_NEAR(91.0, warned[1] - begin, 0.1);
    EXPECT_NEAR(122.0, warned[2] - begin, 0.1);
    EXPECT_EQ(3, g_door.session.WarningCount);
    // InputLine shows its old content before it waits, so that text precedes the warnings. AskKey
    // shows nothing of its own.
    std::string sent = ask ? "" : "typed";
    EXPECT_EQ(sent + Warning() + Warning() + Warning(), serial_.sent());
    EXPECT_EQ("wait 1000, wait 1000, wait 1000", speaker_.Describe());
  }
}

TEST_F(Input, WarningsAndDeadlineAcrossMidnight) {
  // The clock starts at 23:59:30, so the first warning falls at 00:00:30, the shorter deadline at
  // 00:00:40 and the time-out at 00:02:03. All of them were set before midnight and must still
  // come due after it.
  struct Case {
    const char* name;
    int32_t deadline_tenths;
    double ends_after;
    size_t warnings;
  } cases[] = {
      {"silence times out 153 s on", 36000, 153.0, 3},
      {"deadline 70 s on ends the wait", 700, 70.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    SetTickProc(CountTick);
    speaker_.Clear();
    clock_.Set(23, 59, 30, 0);
    // The mark is counted from the present time, so the clock has to be set first.
    SetTimeMark(g_door.session.CallDeadline, c.deadline_tenths);
    FossilInit(1, 9600);
    double begin = Elapsed();
    EXPECT_EQ("", ReadLine());
    EXPECT_TRUE(g_door.session.TimedOut);
    EXPECT_NEAR(c.ends_after, Elapsed() - begin, 0.1);
    ASSERT_EQ(c.warnings, DelayStarts().size());
    EXPECT_NEAR(60.0, DelayStarts()[0] - begin, 0.1);
  }
}

// The watch restarts on a key even if nothing of it is stored or echoed. The extended key is built
// with an explicit length because its first byte is 0, which would otherwise end the string.
TEST_F(Input, EveryKeyRestartsTheWatch) {
  struct Case {
    const char* name;
    bool local;
    std::string key;
  } cases[] = {
      {"printable", false, "x"},
      {"dropped control key", false, "\t"},
      {"the caller's arrow key, dropped whole", false, "\x1b[D"},
      {"sysop's extended key", true, std::string("\0\x43", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    SetTickProc(CountTick);
    SetSysopKeyProc(RecordSysopKey);
    SetTimeMark(g_door.session.CallDeadline, 36000);
    FossilInit(1, 9600);
    speaker_.Clear();
    double begin = Elapsed();
    // One warning at 60 s, then a key at 80 s: three fresh warnings follow.
    if (c.local) {
      LocalAt(begin + 80, c.key);
    } else {
      RemoteAt(begin + 80, c.key);
    }
    EXPECT_EQ(std::string(), ReadLine());
    std::vector<double> warned = DelayStarts();
    // One warning before the key and three after it: the key restarts the count of warnings as
    // well as the time. The end moves to 80 + 153 = 233 s.
    ASSERT_EQ(4u, warned.size());
    EXPECT_NEAR(60.0, warned[0] - begin, 0.1);
    EXPECT_NEAR(140.0, warned[1] - begin, 0.1);
    EXPECT_NEAR(80.0 + 153.0, Elapsed() - begin, 0.1);
  }
}

// Zero does not switch the watch off. The first warning comes at once, and the other two keep
// their usual distance.
TEST_F(Input, FirstTimeoutZeroWarnsAtOnce) {
  g_door.settings.FirstTimeout = 0;
  EXPECT_EQ("", ReadLine());
  std::vector<double> warned = DelayStarts();
  ASSERT_EQ(3u, warned.size());
  EXPECT_LE(warned[0], 0.1);
  EXPECT_NEAR(31.0, warned[1] - warned[0], 0.1);
}

// A mark zero tenths ahead has already been reached. It wins over a complete line waiting in the
// buffer, which is given up, and no warning is sent.
TEST_F(Input, DeadlineEndsTheWaitEvenAfterCr) {
  SetTimeMark(g_door.session.CallDeadline, 0);
  serial_.PushInput("ab\r");
  EXPECT_EQ("", ReadLine());
  EXPECT_TRUE(g_door.session.TimedOut);
  EXPECT_TRUE(DelayStarts().empty());
}

// Once TimedOut is set, both calls return straight away: InputLine with an empty line, without
// showing "old", and AskKey with its default. The clock does not move.
TEST_F(Input, AfterTimeOutNothingWaitsOrIsSent) {
  g_door.session.TimedOut = true;
  serial_.PushInput("abc\r");
  keyboard_.Push("q");
  EXPECT_EQ("", ReadLine("old"));
  EXPECT_EQ('D', AskKey(1, "ABC", 'D'));
  EXPECT_TRUE(serial_.sent().empty());
  EXPECT_EQ(0u, keyboard_.pending());  // AskKey still empties the local buffer
  EXPECT_EQ(0, multitasker_.idle_waits());
  EXPECT_EQ(0.0, Elapsed());
}

TEST_F(Input, CarrierLossEndsTheWaitWithoutTimingOut) {
  serial_.set_carrier(false);
  serial_.PushInput("ab");
  // Carrier loss keeps what was read so far, unlike a time-out, which empties the line. One key is
  // taken before the carrier test ends the wait.
  EXPECT_EQ("a", ReadLine());
  EXPECT_EQ('T', AskKey(1, "X", 'T'));
  EXPECT_FALSE(g_door.session.TimedOut);
  EXPECT_EQ("", ReadLine());  // the next wait ends at the next carrier test too
  EXPECT_LT(Elapsed(), 1.0);
}

// ReadLine still passes port 1, yet the serial side is not touched: FossilInit(0, 0) is what makes
// the door local.
TEST_F(Input, LocalModeReadsOnlyTheKeyboard) {
  FossilInit(0, 0);
  keyboard_.Push("hi\r");
  serial_.PushInput("no\r");
  EXPECT_EQ("hi", ReadLine());
  EXPECT_TRUE(serial_.calls().empty());
  EXPECT_EQ("hi", Row(1).substr(0, 2));  // the echo shows locally

  // With local keys ignored as well, no source of keys is left, so the wait runs to its time-out.
  // Both keys stay in the buffer unread.
  g_door.settings.IgnoreLocalKeys = true;
  keyboard_.Push("x\r");
  EXPECT_EQ("", ReadLine());
  EXPECT_TRUE(g_door.session.TimedOut);
  EXPECT_EQ(2u, keyboard_.pending());
}

TEST_F(Input, LocalKeysComeFirstUnlessIgnored) {
  keyboard_.Push("L");
  serial_.PushInput("R");
  ASSERT_TRUE(KeyWaiting(1));
  EXPECT_EQ('L', GetChar(1));
  EXPECT_EQ('R', GetChar(1));

  g_door.settings.IgnoreLocalKeys = true;
  keyboard_.Push("L");
  serial_.PushInput("R");
  ASSERT_TRUE(KeyWaiting(1));
  EXPECT_EQ('R', GetChar(1));
  // The L is still in the keyboard buffer, but an ignored key does not count as waiting.
  EXPECT_FALSE(KeyWaiting(1));
}

// The caller's bytes, however they look, never reach the sysop keys: ESC j, ESC s,
// CSI sequences and a 0 followed by a scan code are just keys.
TEST_F(Input, CallerKeysNeverReachTheSysopHook) {
  std::string from_caller = std::string("\x1bj\x1bs\x1b[A\x1b[24~\0\x24\0\x43", 14);
  serial_.PushInput(from_caller);
  std::string got;
  while (KeyWaiting(1)) got += static_cast<char>(GetChar(1));
  // GetChar hands over the bytes of a key sequence unchanged; InputLine and AskKey are where
  // sequences are dropped.
  EXPECT_EQ(from_caller, got);
  EXPECT_TRUE(g_sysop_keys.empty());

  keyboard_.PushExtended(0x43);
  ASSERT_TRUE(KeyWaiting(1));
  // An extended key reads as a single 0. Its scan code goes to the hook, together with the port,
  // and is not returned as a second key.
  EXPECT_EQ(0, GetChar(1));
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint8_t>>{{1, 0x43}}), g_sysop_keys);
}

// The extended key is read first and gives 0, which must not end up in the line in front of the
// caller's "a".
TEST_F(Input, LocalExtendedKeyDuringInputLineIsNotStored) {
  keyboard_.PushExtended(0x43);
  RemoteAt(0.5, "a\r");
  EXPECT_EQ("a", ReadLine());
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint8_t>>{{1, 0x43}}), g_sysop_keys);
}

TEST_F(Input, TickEveryTenSecondsWhileWaitingOnly) {
  // Ten tenths put the first tick at 1 s. The loop then polls every 0.05 s up to 30 s, and a
  // fourth tick would be due only at 31 s.
  SetTimeMark(g_door.session.TickMark, 10);
  while (Elapsed() < 30.0) {
    KeyWaiting(1);
    clock_.AdvanceHundredths(5);
  }
  EXPECT_EQ(3, g_ticks);  // at 1 s, 11 s and 21 s
  EXPECT_EQ(g_door.session.CallDeadline.Tenths, g_tick_deadline.Tenths);

  // A minute on, a tick is overdue, but output does not look at the mark; only waiting for a key
  // does.
  clock_.AdvanceTenths(600);
  SendString(1, "output alone never ticks");
  EXPECT_EQ(3, g_ticks);
}

// An idle pass lasts until the next moment that matters, so a silent caller wakes
// the door only for its warnings and time-out, and, when a local screen is shown,
// for each redraw of the status line: never on a fixed interval.
TEST_F(Input, ASilentCallerWakesTheDoorOnlyForWhatMatters) {
  // Bounds for the number of idle waits. In 153 s there are about 15 redraws, which with the four
  // waits of the first case makes about 19, or fewer where two moments coincide.
  struct Case {
    const char* name;
    bool screen_shown;
    int min_waits, max_waits;
  } cases[] = {
      // The first warning at 60 s, two more 31 s apart, the time-out at 153 s.
      {"nobody watching", false, 4, 4},
      // And a redraw of the status line every 10 s, some at a warning's moment.
      {"a local screen", true, 15, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    multitasker_.set_idle_step(1000000);  // each wait runs to the moment it was given
    multitasker_.set_screen_shown(c.screen_shown);
    EXPECT_EQ("", ReadLine());
    EXPECT_TRUE(g_door.session.TimedOut);
    EXPECT_NEAR(153.0, Elapsed(), 0.2);
    EXPECT_GE(multitasker_.idle_waits(), c.min_waits);
    EXPECT_LE(multitasker_.idle_waits(), c.max_waits);
    for (const IdleWake& w : multitasker_.wakes()) {
      EXPECT_TRUE(w.input);
      EXPECT_FALSE(w.output_room);
      EXPECT_NE(w.within_ms, IdleWake::kNever);
      // The screen's moment is handed over in both cases. Whether it ends the wait is decided on
      // the multitasker's side, by whether a screen is shown.
      EXPECT_NE(w.screen_within_ms, IdleWake::kNever);
    }
    EXPECT_EQ(Count(serial_.sent(), " Hello?"), 3);
  }
}

// A single wait has to cover the whole 45 s: the deadline is the soonest moment, so it sets the
// length of the wait, and no polling is needed to notice it.
TEST_F(Input, TheDeadlineEndsASilentWaitOnTime) {
  SetTimeMark(g_door.session.CallDeadline, 450);  // 45 s, before the first warning
  multitasker_.set_idle_step(1000000);
  EXPECT_EQ('D', AskKey(1, "ABC", 'D'));
  EXPECT_TRUE(g_door.session.TimedOut);
  EXPECT_NEAR(45.0, Elapsed(), 0.1);
  EXPECT_EQ(multitasker_.idle_waits(), 1);
}

}  // namespace
}  // namespace console_test
