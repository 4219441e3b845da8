// The character dispatcher: text, escape, AVATAR and music states. It only collects
// bytes and hands complete sequences on; ansi.cc, avatar.cc and music.cc give them
// meaning, and only the text screen changes cells. DisplayText is the same machine
// over a block: runs of plain text go to the screen in one call each.
#include "localterm/emulator.h"

#include "base/short_string.h"
#include "base/terminal_codes.h"
#include "base/text.h"
#include "localterm/ansi.h"
#include "localterm/avatar.h"
#include "localterm/music.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t kStateText = 0;
constexpr uint8_t kStateEscape = 1;
constexpr uint8_t kStateAvatar = 2;
constexpr uint8_t kStateMusic = 3;

constexpr uint8_t kBel = 7;
constexpr uint8_t kFf = 12;
constexpr uint8_t kMusicEnd = 14;  // ^N
constexpr uint8_t kAvatarCommand = avatar::kCommand;
constexpr uint8_t kAvatarRepeat = avatar::kRepeat;
constexpr uint8_t kEsc = 27;

// The bytes that end a run of glyphs: those the text state acts on itself, and
// those the screen acts on (BEL is both). Every other byte is a glyph.
struct RunEnds {
  bool ends[256] = {};
  constexpr RunEnds() {
    for (uint8_t ch : {kEsc, kFf, kAvatarCommand, kAvatarRepeat, kBel}) ends[ch] = true;
    for (int ch = 0; ch < 256; ++ch)
      ends[ch] = ends[ch] || TextScreen::ActsOn(static_cast<uint8_t>(ch));
  }
};
constexpr RunEnds kRunEnds;

struct Emulator {
  uint8_t state = kStateText;
  ShortString<255> seq;
  bool noise_off = false;
};
Emulator g_emu;

void StartSequence(uint8_t state, uint8_t introducer) {
  g_emu.state = state;
  g_emu.seq = std::string_view();
  g_emu.seq.push_back(static_cast<char>(introducer));
}

void ToneOff() { TheMachine().speaker->ToneOff(); }

void TextChar(uint8_t ch) {
  switch (ch) {
    case kEsc: StartSequence(kStateEscape, ch); break;
    case kFf: AvatarFormFeed(); break;
    case kAvatarCommand:
    case kAvatarRepeat: StartSequence(kStateAvatar, ch); break;
    case kBel:
      if (!g_emu.noise_off) BellSweep();
      break;
    default: TheMachine().screen->WriteChar(ch); break;
  }
}

void EscapeChar(uint8_t ch) {
  uint8_t up = AsciiUpper(ch);
  if ((up == 'B' || up == 'F') && g_emu.seq == "\x1b[M") {
    ToneOff();
    g_emu.state = kStateMusic;
    return;
  }
  g_emu.seq.push_back(static_cast<char>(ch));  // dropped when the buffer is full
  if (IsAnsiFinal(ch)) {
    g_emu.state = kStateText;
    DoAnsiSequence(g_emu.seq);
  }
}

// A control character ends the tune; the last note still sounds, and the
// character keeps its usual meaning unless it is the ^N terminator.
void MusicChar(uint8_t ch) {
  if (ch < 32) {
    if (!g_emu.noise_off) EndMusic();
    g_emu.state = kStateText;
    ToneOff();
    if (ch != kMusicEnd) TextChar(ch);
    return;
  }
  if (!g_emu.noise_off) PlayMusicChar(static_cast<char>(AsciiUpper(ch)));
}

void AvatarChar(uint8_t ch) {
  g_emu.seq.push_back(static_cast<char>(ch));
  if (AvatarSequenceComplete(g_emu.seq)) {
    g_emu.state = kStateText;
    DoAvatarSequence(g_emu.seq);
  } else if (AvatarSequenceHopeless(g_emu.seq)) {
    g_emu.state = kStateText;  // dropped, the byte that gave it away included
  }
}

// A whole ANSI sequence inside the block goes to its executor at once, as the
// escape state would have handed it on; the music introducer, and a sequence the
// block cuts off or that would overflow the buffer, take the byte path. Returns
// the bytes taken, 0 for none.
size_t WholeAnsiSequence(const uint8_t* text, size_t n) {
  if (n >= 4 && text[1] == '[' && text[2] == 'M' &&
      (AsciiUpper(text[3]) == 'B' || AsciiUpper(text[3]) == 'F')) {
    return 0;
  }
  const size_t limit = n < g_emu.seq.kMax ? n : g_emu.seq.kMax;
  for (size_t k = 1; k < limit; ++k) {
    if (!IsAnsiFinal(text[k])) continue;
    DoAnsiSequence(std::string_view(reinterpret_cast<const char*>(text), k + 1));
    return k + 1;
  }
  return 0;
}

}  // namespace

void InitEmulator() {
  g_emu = Emulator{};
  ResetAnsiState();
  ResetAvatarState();
}

void DisplayChar(uint8_t ch) {
  switch (g_emu.state) {
    case kStateText: TextChar(ch); break;
    case kStateEscape: EscapeChar(ch); break;
    case kStateAvatar: AvatarChar(ch); break;
    case kStateMusic: MusicChar(ch); break;
  }
}

void DisplayText(const uint8_t* text, size_t n) {
  TextScreen* screen = TheMachine().screen;
  size_t i = 0;
  while (i < n) {
    if (g_emu.state == kStateText) {
      size_t run = i;
      while (run < n && !kRunEnds.ends[text[run]]) {
        run += PrintableRun(text + run, n - run);
        if (run < n && !kRunEnds.ends[text[run]]) ++run;
      }
      if (run > i) {
        screen->WriteGlyphs(text + i, run - i);
        i = run;
        continue;
      }
      size_t taken = text[i] == kEsc ? WholeAnsiSequence(text + i, n - i) : 0;
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    DisplayChar(text[i++]);
  }
}

bool NoiseOff() { return g_emu.noise_off; }
void SetNoiseOff(bool off) { g_emu.noise_off = off; }
uint8_t EmulatorState() { return g_emu.state; }
std::string_view SeqBuffer() { return g_emu.seq; }
