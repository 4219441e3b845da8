// POSIX speakers: the WAV file read back (header, length, pitch by zero
// crossings), the order of the wait, and the silent fallbacks.
#include "platform/posix/speakers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/before_wait.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

// Plays short scripts of tones and delays on speakers from MakePosixSpeaker, with FakeSleep noting
// each wait instead of sleeping. The sound is judged from the WAV file, which ParseWav takes apart
// and ZeroCrossings measures. The order of a wait is judged from g_log: FakeSleep and
// NoteBeforeWait append to the same vector, so it shows which came first. The other tests' delays
// pass through FakeSleep too, so a test that compares g_log has to clear it first.
std::vector<std::string> g_log;  // before-wait calls and sleeps, in order

void FakeSleep(uint16_t ms) { g_log.push_back("sleep " + std::to_string(ms)); }
void NoteBeforeWait(void*, WaitKind) { g_log.push_back("before wait"); }

using test_support::ReadFileText;
using test_support::ScopedTempDir;

// Little-endian: starts at the highest byte and shifts down, so 2C 01 gives 1, then 1 * 256 + 0x2C
// = 300. The cast keeps bytes from 0x80 up from being sign-extended. The caller checks that at +
// bytes lies within s.
uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

struct Wav {
  bool valid = false;
  uint32_t rate = 0;
  std::string samples;
};

Wav ParseWav(const std::string& file) {
  Wav wav;
  // The size test comes first: the compares and Le below read as far as byte 43.
  if (file.size() < 44 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 8, "WAVEfmt ") != 0 ||
      file.compare(36, 4, "data") != 0)
    return wav;
  // The RIFF size leaves out its own first 8 bytes, the data size the whole 44-byte header: 1000
  // samples make a file of 1044 with 1036 and 1000 in these fields.
  if (Le(file, 4, 4) != file.size() - 8 || Le(file, 40, 4) != file.size() - 44) return wav;
  // PCM, one channel, 8 bits: one byte is one sample, which lets the tests take samples.size() as
  // a duration.
  if (Le(file, 20, 2) != 1 || Le(file, 22, 2) != 1 || Le(file, 34, 2) != 8) return wav;
  wav.valid = true;
  wav.rate = Le(file, 24, 4);
  wav.samples = file.substr(44);
  return wav;
}

// Crossings of the mid level; a square wave of f Hz has 2f of them a second.
int ZeroCrossings(const std::string& samples, size_t from, size_t to) {
  // Samples at exactly 0x80 leave last alone: C0 80 40 is one crossing, and pure silence is none.
  int crossings = 0;
  int last = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) {
    int side = static_cast<uint8_t>(samples[i]) > 0x80   ? 1
               : static_cast<uint8_t>(samples[i]) < 0x80 ? -1
                                                         : 0;
    if (side != 0 && last != 0 && side != last) ++crossings;
    if (side != 0) last = side;
  }
  return crossings;
}

TEST(SpeakersTest, WavFileHoldsTheTonesAndPauses) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string path = dir.Sub("tune.wav");
  // A speaker that works must also clear an old error.
  std::string err = "stale";
  {
    auto speaker = MakePosixSpeaker("wav:" + path, -1, &err, FakeSleep);
    EXPECT_EQ(err, "");
    speaker->ToneOn(440);
    speaker->Delay(500);
    speaker->ToneOff();
    speaker->Delay(250);
    speaker->ToneOn(1000);
    speaker->Delay(1000);
    speaker->ToneOn(3000);  // left on with no wait: no samples
  }
  Wav wav = ParseWav(ReadFileText(path));
  ASSERT_TRUE(wav.valid);
  ASSERT_EQ(wav.rate, kWavSampleRate);
  const size_t r = wav.rate;
  EXPECT_EQ(wav.samples.size(), 1750 * r / 1000);
  struct Segment {
    const char* name;
    size_t from, to;
    int want_crossings;
  };
  // Wanted crossings are 2 * Hz * seconds: 2 * 440 * 0.5 = 440, and 2 * 1000 * 1 = 2000.
  const Segment segments[] = {
      {"440 Hz for half a second", 0, r / 2, 440},
      {"silence", r / 2 + 1, r * 3 / 4, 0},
      {"1000 Hz for a second", r * 3 / 4, r * 7 / 4, 2000},
  };
  for (const Segment& s : segments) {
    SCOPED_TRACE(s.name);
    EXPECT_NEAR(ZeroCrossings(wav.samples, s.from, s.to), s.want_crossings, 2);
  }
  EXPECT_EQ(wav.samples.substr(r / 2 + 1, r / 4 - 2), std::string(r / 4 - 2, '\x80'));
}

TEST(SpeakersTest, WavHeaderIsValidWhileTheDoorRuns) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string path = dir.Sub("live.wav");
  std::string err;
  auto speaker = MakePosixSpeaker("wav:" + path, -1, &err, FakeSleep);
  EXPECT_TRUE(ParseWav(ReadFileText(path)).valid);
  speaker->ToneOn(800);
  for (int i = 0; i < 3; ++i) speaker->Delay(7);  // 21 ms, split three ways
  Wav wav = ParseWav(ReadFileText(path));
  ASSERT_TRUE(wav.valid);
  // The fraction of a sample must carry from one delay to the next. At 22050 a second, 7 ms is
  // 154.35 samples: three delays cut to 154 give 462, while 21 ms gives 463.
  EXPECT_EQ(wav.samples.size(), 21 * kWavSampleRate / 1000);
}

TEST(SpeakersTest, EveryDelayLetsTheWaitersGoFirst) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  const std::string settings[] = {"", "none", "wav:" + dir.Sub("order.wav"), "console", "bogus"};
  for (const std::string& choice : settings) {
    SCOPED_TRACE(choice);
    std::string err;
    auto speaker = MakePosixSpeaker(choice, -1, &err, FakeSleep);
    ASSERT_NE(speaker, nullptr);
    g_log.clear();
    AddBeforeWait(NoteBeforeWait, nullptr);
    speaker->ToneOn(500);
    speaker->Delay(30);
    speaker->ToneOff();
    speaker->Delay(0);
    // The registration outlives the speaker, so it is taken back before the next round adds it
    // again.
    RemoveBeforeWait(NoteBeforeWait, nullptr);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"before wait", "sleep 30", "before wait", "sleep 0"}));
  }
}

TEST(SpeakersTest, SpeakersThatCannotWorkFallBackToSilence) {
  // A pipe is an open descriptor that is no console, unlike the -1 of the row before it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct Case {
    const char* name;
    std::string choice;
    int fd;
    bool want_err;
  };
  const Case cases[] = {
      {"none", "none", -1, false},
      {"empty", "", -1, false},
      {"console without a descriptor", "console", -1, true},
      {"console on a pipe", "console", fds[1], true},
      {"wav in a missing directory", "wav:/nonexistent-dir/x.wav", -1, true},
      {"wav without a name", "wav:", -1, true},
      {"unknown kind", "beeper", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    auto speaker = MakePosixSpeaker(c.choice, c.fd, &err, FakeSleep);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(!err.empty(), c.want_err) << err;
    speaker->ToneOn(440);
    speaker->ToneOff();
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
