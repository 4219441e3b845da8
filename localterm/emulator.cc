// The character dispatcher: text, escape, AVATAR and music states. It only collects
// bytes and hands complete sequences on; ansi.cc, avatar.cc and music.cc give them
// meaning, and only the text screen changes cells. DisplayText is the same machine
// over a block: a stretch of text with none of the bytes the emulator acts on
// itself (its lines and their CR, LF and BS included) goes to the screen in one call.
#include "localterm/emulator.h"

#include "base/terminal_codes.h"
#include "base/text.h"

namespace {

constexpr uint8_t kBel = 7;
constexpr uint8_t kFf = 12;
constexpr uint8_t kMusicEnd = 14;  // ^N
constexpr uint8_t kEsc = 27;

// The bytes that end a stretch of text: those the text state acts on itself (BEL
// too, which the screen would only beep). The screen's own (BS, CR, LF) and every
// glyph stay in the stretch; all of them are below 32.
struct StretchEnds {
  bool ends[32] = {};
  constexpr StretchEnds() {
    for (uint8_t ch : {kEsc, kFf, avatar::kCommand, avatar::kRepeat, kBel}) ends[ch] = true;
  }
};
constexpr StretchEnds kStretchEnds;

}  // namespace

Emulator::Emulator(TextScreen& screen, Speaker& speaker) : screen_(screen), speaker_(speaker) {
  InitMusic();
  InitEmulator();
}

void Emulator::InitEmulator() {
  state_ = State::kText;
  seq_ = std::string_view();
  noise_off_ = false;
  ansi_ = AnsiState{};
  avatar_ = AvatarState{};
}

void Emulator::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > TextScreen::kColumns || y1 < 1 || y1 > y2 ||
      y2 > TextScreen::kRows) {
    return;
  }
  window_ = {x1, y1, x2, y2};
  screen_.SetWindow(x1, y1, x2, y2);
}

void Emulator::StartSequence(State state, uint8_t introducer) {
  state_ = state;
  seq_ = std::string_view();
  seq_.push_back(static_cast<char>(introducer));
}

void Emulator::TextChar(uint8_t ch) {
  switch (ch) {
    case kEsc: StartSequence(State::kEscape, ch); break;
    case kFf: AvatarFormFeed(); break;
    case avatar::kCommand:
    case avatar::kRepeat: StartSequence(State::kAvatar, ch); break;
    case kBel:
      if (!noise_off_) BellSweep();
      break;
    default: screen_.WriteChar(ch); break;
  }
}

void Emulator::EscapeChar(uint8_t ch) {
  uint8_t up = AsciiUpper(ch);
  if ((up == 'B' || up == 'F') && seq_ == "\x1b[M") {
    speaker_.ToneOff();
    state_ = State::kMusic;
    return;
  }
  seq_.push_back(static_cast<char>(ch));  // dropped when the buffer is full
  if (IsAnsiFinal(ch)) {
    state_ = State::kText;
    DoAnsiSequence(seq_);
  }
}

// A control character ends the tune; the last note still sounds, and the
// character keeps its usual meaning unless it is the ^N terminator.
void Emulator::MusicChar(uint8_t ch) {
  if (ch < 32) {
    if (!noise_off_) EndMusic();
    state_ = State::kText;
    speaker_.ToneOff();
    if (ch != kMusicEnd) TextChar(ch);
    return;
  }
  if (!noise_off_) PlayMusicChar(static_cast<char>(AsciiUpper(ch)));
}

void Emulator::AvatarChar(uint8_t ch) {
  seq_.push_back(static_cast<char>(ch));
  if (AvatarSequenceComplete(seq_)) {
    state_ = State::kText;
    DoAvatarSequence(seq_);
  } else if (AvatarSequenceHopeless(seq_)) {
    state_ = State::kText;  // dropped, the byte that gave it away included
  }
}

// A whole ANSI sequence inside the block goes to its executor at once, as the
// escape state would have handed it on; the music introducer, and a sequence the
// block cuts off or that would overflow the buffer, take the byte path. Returns
// the bytes taken, 0 for none.
size_t Emulator::WholeAnsiSequence(const uint8_t* text, size_t n) {
  if (n >= 4 && text[1] == '[' && text[2] == 'M' &&
      (AsciiUpper(text[3]) == 'B' || AsciiUpper(text[3]) == 'F')) {
    return 0;
  }
  const size_t limit = n < seq_.kMax ? n : seq_.kMax;
  for (size_t k = 1; k < limit; ++k) {
    if (!IsAnsiFinal(text[k])) continue;
    DoAnsiSequence(std::string_view(reinterpret_cast<const char*>(text), k + 1));
    return k + 1;
  }
  return 0;
}

void Emulator::DisplayChar(uint8_t ch) {
  switch (state_) {
    case State::kText: TextChar(ch); break;
    case State::kEscape: EscapeChar(ch); break;
    case State::kAvatar: AvatarChar(ch); break;
    case State::kMusic: MusicChar(ch); break;
  }
}

void Emulator::DisplayText(const uint8_t* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (state_ == State::kText) {
      // The stretch ends at the block's end or at a byte the text state acts on.
      i += screen_.WriteTextUntil(text + i, n - i, kStretchEnds.ends);
      if (i == n) break;
      size_t taken = text[i] == kEsc ? WholeAnsiSequence(text + i, n - i) : 0;
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    DisplayChar(text[i++]);
  }
}
