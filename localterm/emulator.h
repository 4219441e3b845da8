// The local terminal emulator as one object: the dispatcher that collects bytes,
// the ANSI and AVATAR interpreters and the ANSI music player, with all their state
// together. Its owner makes it on a text screen and a speaker and hands it to what
// shows output there. The dispatcher is emulator.cc; ansi.cc, avatar.cc and
// music.cc give the collected sequences their meaning.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/short_string.h"
#include "localterm/ansi.h"
#include "localterm/avatar.h"
#include "localterm/music.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"

class Emulator {
 public:
  /// Draws on screen and sounds on speaker, which must outlive it. Starts as
  /// InitMusic and InitEmulator leave it, with the whole screen as its window.
  Emulator(TextScreen& screen, Speaker& speaker);
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  /// Every emulator variable (dispatcher, ANSI, AVATAR) to its start value: noise
  /// on, AVATAR colours unlocked. The window stays as its owner set it.
  void InitEmulator();
  /// The music player's settings to their start values.
  void InitMusic();

  void DisplayChar(uint8_t ch);
  /// DisplayChar for each of the n bytes, with runs of plain text written in one step.
  void DisplayText(const uint8_t* text, size_t n);

  /// The part of the screen the emulator may use, in screen coordinates; it is
  /// made the screen's window now, and again after a sequence that needs another
  /// one for a while. Ignored unless it lies on the screen.
  void SetWindow(int x1, int y1, int x2, int y2);

  /// The bell and ANSI music are silent (their bytes are still consumed).
  bool NoiseOff() const { return noise_off_; }
  void SetNoiseOff(bool off) { noise_off_ = off; }
  /// AVATAR attribute codes (^V^A, ^V^B) are ignored on the local screen.
  bool AvatarColorsLocked() const { return avatar_.colors_locked; }
  void SetAvatarColorsLocked(bool locked) { avatar_.colors_locked = locked; }
  /// The AVATAR current attribute: the screen's after every AVATAR sequence.
  uint8_t AvatarAttr() const { return avatar_.attr; }

  // The ANSI side (ansi.cc).
  /// One complete sequence, ESC included; anything not understood changes nothing.
  void DoAnsiSequence(std::string_view seq);
  /// Relative movement for A, B, C and D.
  void MoveCursor(char cmd, uint8_t count);
  /// Tone off, every whole frequency from 1000 to 3000 Hz, tone off.
  void BellSweep();

  // The AVATAR side (avatar.cc).
  /// AvatarAttr and the screen attribute 3, then the window cleared.
  void AvatarFormFeed();
  /// seq (introducer included) has reached its full length.
  static bool AvatarSequenceComplete(std::string_view seq);
  /// No further byte can complete seq: an unknown ^V command, or a ^V^Y pattern
  /// longer than the sequence buffer holds. Such a sequence is dropped.
  static bool AvatarSequenceHopeless(std::string_view seq);
  /// One complete sequence; afterwards the screen attribute is AvatarAttr.
  void DoAvatarSequence(std::string_view seq);

  // ANSI music (music.cc).
  /// One music character, upper-cased and not below 32.
  void PlayMusicChar(char ch);
  /// Called when a music string ends, so the last note of a tune sounds.
  void EndMusic();
  /// Plays one note or pause item (its letter and what followed it).
  void PlayNote(std::string_view item);

 private:
  enum class State : uint8_t { kText, kEscape, kAvatar, kMusic };

  void StartSequence(State state, uint8_t introducer);
  void TextChar(uint8_t ch);
  void EscapeChar(uint8_t ch);
  void MusicChar(uint8_t ch);
  void AvatarChar(uint8_t ch);
  size_t WholeAnsiSequence(const uint8_t* text, size_t n);
  void CompleteMusicItem();

  TextScreen& screen_;
  Speaker& speaker_;
  ScreenWindow window_;
  State state_ = State::kText;
  ShortString<255> seq_;  // the sequence being collected, its introducer included
  bool noise_off_ = false;
  AnsiState ansi_;
  AvatarState avatar_;
  MusicState music_;
};
