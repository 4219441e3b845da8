// ANSI music: the note parser's timing and pitch, what the speaker is asked, and
// how the dispatcher starts and ends a tune.
#include "localterm/music.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator_harness.h"
#include "localterm/emulator.h"

namespace {

// Feeds music commands to an emulator and compares the speaker's log, one string of "on", "wait"
// and "off" entries, so pitch, duration and order are checked together. Play hands characters
// straight to the note parser, so its logs hold just the notes and rests. The later tests push
// whole escape sequences instead, which brings in the "off" that opens and closes a tune. Each
// case builds its own emulator, because tempo, octave, length and articulation outlive a tune.
void Play(EmulatorHarness& h, std::string_view chars) {
  for (char c : chars) h.emulator.PlayMusicChar(c);
}

// The last letter in most rows is there to release the note before it and is itself still pending
// when the log is read.
TEST(MusicTest, NotesSoundWhenTheNextCommandArrives) {
  struct Case {
    const char* name;
    std::string chars;
    std::string want;
  };
  // At the starting tempo a quarter lasts 500 ms: normal articulation sounds 7/8 of it (438 on, 62
  // off), staccato 3/4, legato all. Each dot multiplies by 1.5, so C8.. is 250 * 2.25 = 563 ms,
  // split 493 and 70. Lengths wrap at 256: of C123456 five digits count, 12345 mod 256 is 57, and
  // 2000 / 57 gives 35 ms. In C>DE the D stays at 587, so a > directly after a note does not raise
  // the next one.
  const Case cases[] = {
      {"quarter, normal", "MNCD", "on 523, wait 438, off, wait 62"},
      {"no articulation yet is normal", "CD", "on 523, wait 438, off, wait 62"},
      {"legato", "MLCD", "on 523, wait 500"},
      {"staccato", "MSCD", "on 523, wait 375, off, wait 125"},
      {"MF, MB and MX change nothing", "MSMFMBMXCD", "on 523, wait 375, off, wait 125"},
      {"sharp", "C#D", "on 554, wait 438, off, wait 62"},
      {"plus", "C+D", "on 554, wait 438, off, wait 62"},
      {"flat", "D-E", "on 554, wait 438, off, wait 62"},
      {"E sharp is F", "E#D", "on 698, wait 438, off, wait 62"},
      {"B sharp is the next C", "B#D", "on 1047, wait 438, off, wait 62"},
      {"length 0 is the default", "C0D", "on 523, wait 438, off, wait 62"},
      {"length 256 is the default", "C256D", "on 523, wait 438, off, wait 62"},
      {"default length 8", "L8CD", "on 523, wait 219, off, wait 31"},
      {"sixteenth", "C16D", "on 523, wait 109, off, wait 16"},
      {"dotted eighth", "C8.D", "on 523, wait 328, off, wait 47"},
      {"double-dotted eighth", "C8..D", "on 523, wait 493, off, wait 70"},
      {"dot after a blank", "C8 .D", "on 523, wait 328, off, wait 47"},
      {"five digits read", "C123456D", "on 523, wait 31, off, wait 4"},
      {"whole note", "C1D", "on 523, wait 1750, off, wait 250"},
      {"tempo 60", "T60CD", "on 523, wait 875, off, wait 125"},
      {"octave 5", "O5CD", "on 2093, wait 438, off, wait 62"},
      {"octave up and down", ">CL4<<CD",
       "on 1047, wait 438, off, wait 62, on 262, wait 438, off, wait 62"},
      {"octave change after a note is part of it", "C>DE",
       "on 523, wait 438, off, wait 62, on 587, wait 438, off, wait 62"},
      {"pause", "P4C", "wait 438, off, wait 62"},
      {"pause after legato silences", "MLCP4D", "on 523, wait 500, off, wait 500"},
      {"note waits for its successor", "C", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    Play(h, c.chars);
    EXPECT_EQ(h.speaker.Describe(), c.want);
  }
}

// Tempo 0 or length 0 would mean a division by zero, so such a note leaves no entry at all, while
// a pitch outside the table still takes its time as a rest.
TEST(MusicTest, NotesWithoutLengthOrPitchAreSafe) {
  struct Case {
    const char* name;
    std::string chars;
    std::string want;
  };
  // T1L1 asks for 240000 ms, is held to 65535, and then splits 7/8 to 1/8 into 57343 and 8192.
  const Case cases[] = {
      {"tempo 0 skips the note", "T0CD", ""},
      {"T then a letter is tempo 0", "TCD", ""},
      {"tempo comes back", "T0CT120DE", "on 587, wait 438, off, wait 62"},
      {"default length 0 skips", "L0CD", ""},
      {"default length 256 skips", "L256CD", ""},
      {"L without digits skips", "LCD", ""},
      {"longest wait is 65535", "T1L1CD", "on 523, wait 57343, off, wait 8192"},
      {"octave 7 is a rest", "O7CD", "wait 438, off, wait 62"},
      {"octave from a letter is a rest", "OACD", "wait 438, off, wait 62"},
      {"C flat in octave 0 is a rest", "O0C-D", "wait 438, off, wait 62"},
      {"B in octave 6 plays", "O6BD", "on 7902, wait 438, off, wait 62"},
      {"B sharp in octave 6 is a rest", "O6B#D", "wait 438, off, wait 62"},
      {"rest after legato silences", "MLCO7DE", "on 523, wait 500, off, wait 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    Play(h, c.chars);
    EXPECT_EQ(h.speaker.Describe(), c.want);
  }
}

// The octave shows in the C that follows, after enough steps down to bring an
// octave past the table (7 up to 17) back into it.
TEST(MusicTest, OctaveStaysBetweenZeroAndEight) {
  struct Case {
    const char* name;
    std::string chars;
    // Sent straight after chars; the closing P makes the pending C sound.
    std::string then;
    std::string want;
  };
  // The octave digit is the character minus '0', so A gives 65 - 48 = 17. Eleven steps down reach
  // 6, where C is 4186 Hz; ten reach 7, which is a rest, so the log opens with "wait".
  const Case cases[] = {
      {"O5", "O5", "CP", "on 2093"},
      {"O then A is octave 17", "OA", std::string(11, '<') + "CP", "on 4186"},
      {"O then A is not 16", "OA", std::string(10, '<') + "CP", "wait"},
      {"up stops at 8", "O8>", "<<CP", "on 4186"},
      {"down stops at 0", "O0<", "CP", "on 65"},
      {"up from 7", "O7>", "<<CP", "on 4186"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    Play(h, c.chars + c.then);
    // Just the start of the log is compared, since the note's own waits follow it.
    EXPECT_EQ(h.speaker.Describe().substr(0, c.want.size()), c.want);
  }
}

TEST(MusicTest, DispatcherStartsAndEndsTunes) {
  struct Case {
    const char* name;
    bool noise_off;
    std::string bytes;
    std::string want;
    std::string row1;
  };
  // The first "off" comes from the introducer and the last from the end of the tune. An empty tune
  // therefore logs "off, off", and so does one played with the noise off, whose notes are
  // swallowed rather than printed.
  const Case cases[] = {
      {"last note sounds at the end", false,
       "\x1b[MFMNC\x0e"
       "ab",
       "off, on 523, wait 438, off, wait 62, off", "ab"},
      {"lower-case introducer", false, "\x1b[MfC\x0e", "off, on 523, wait 438, off, wait 62, off",
       ""},
      {"B introducer, legato end stops the tone", false, "\x1b[MBMLC\x0e",
       "off, on 523, wait 500, off", ""},
      {"lower-case commands", false, "\x1b[MFmscd\x0e",
       "off, on 523, wait 375, off, wait 125, on 587, wait 375, off, wait 125, off", ""},
      {"noise off consumes the tune", true,
       "\x1b[MFCDE\x0e"
       "ab",
       "off, off", "ab"},
      {"CR ends the tune and returns", false, "ab\x1b[MFC\rX",
       "off, on 523, wait 438, off, wait 62, off", "Xb"},
      {"ESC ends the tune and starts a sequence", false, "ab\x1b[MF\x1b[2CX", "off, off", "ab  X"},
      {"length carries to the next tune", false, "\x1b[MFL8\x0e\x1b[MFC\x0e",
       "off, off, off, on 523, wait 219, off, wait 31, off", ""},
      {"ESC[MN is not music", false,
       "\x1b[MNxy\x0e"
       "ab",
       "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorHarness h;
    h.emulator.SetNoiseOff(c.noise_off);
    h.Push(c.bytes);
    EXPECT_EQ(h.speaker.Describe(), c.want);
    // One column more than the expected text is read and must be blank, so a music character
    // leaking onto the screen shows up.
    EXPECT_EQ(h.Row(1, 1, static_cast<int>(c.row1.size()) + 1), c.row1 + " ");
    EXPECT_TRUE(h.InTextState());
  }
}

// Tempo 60, octave 5, half notes, staccato: the next tune's C is 2093 Hz, 1500 ms
// on and 500 ms off.
TEST(MusicTest, SettingsLastAcrossTunes) {
  EmulatorHarness h;
  h.Push("\x1b[MFT60O5L2MS\x0e");
  h.Push("\x1b[MFC\x0e");
  // The first two entries belong to the settings-only tune, the third opens the second tune.
  EXPECT_EQ(h.speaker.Describe(), "off, off, off, on 2093, wait 1500, off, wait 500, off");
}

}  // namespace
