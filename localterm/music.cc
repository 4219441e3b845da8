// ANSI music after the BASIC PLAY language: a parser that collects one command at
// a time (note, L, M, O, T, < and >) and a player that sounds each note in full as
// soon as the next command letter shows it is complete. PlanNote is the pure part.
#include "base/text.h"
#include "localterm/emulator.h"

// One octave a row.
// clang-format off
const uint16_t NoteFrequency[84] = {
    65,   70,   73,   78,   82,   87,   93,   98,   104,  110,  117,  123,
    131,  139,  147,  156,  165,  175,  185,  196,  208,  220,  233,  247,
    262,  277,  294,  311,  330,  349,  370,  392,  415,  440,  466,  494,
    523,  554,  587,  622,  659,  698,  740,  784,  831,  880,  932,  987,
    1047, 1109, 1175, 1245, 1329, 1397, 1480, 1568, 1661, 1760, 1865, 1976,
    2093, 2217, 2349, 2489, 2637, 2794, 2960, 3136, 3322, 3520, 3729, 3951,
    4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902,
};
// clang-format on

namespace {

constexpr uint16_t kHighestOctave = 8;
constexpr uint32_t kLongestWait = 65535;  // the waits take 16-bit counts
constexpr int kMaxDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A note or pause starts with one of these; one of kEndsNote ends the item before it.
constexpr std::string_view kStartsNote = "ABCDEFGP";
constexpr std::string_view kEndsNote = "ABCDEFGLMOPT";

bool EndsNote(char c) { return IsOneOf(c, kEndsNote); }

// Position in "CcDdEFfGgAaB", 1-based; the lower-case sharps never match.
int Semitone(char letter) {
  static constexpr std::string_view kScale = "CcDdEFfGgAaB";
  size_t at = kScale.find(letter);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

uint16_t NumberAfterLetter(const MusicState& m) { return StrToInt(m.item.view().substr(1)); }

// As std::round, without the maths library the program would load for it alone: the
// fraction of a double below 2^53 and its truncation are exact.
int64_t RoundHalfAway(double v) {
  auto whole = static_cast<int64_t>(v);
  double fraction = v - static_cast<double>(whole);
  if (fraction >= 0.5) ++whole;
  if (fraction <= -0.5) --whole;
  return whole;
}

void CommandChar(MusicState& m, char ch) {
  m.item = std::string_view(&ch, 1);
  if (IsOneOf(ch, kStartsNote)) {
    m.state = MusicState::kNote;
    return;
  }
  switch (ch) {
    case 'L': m.state = MusicState::kLength; break;
    case 'M': m.state = MusicState::kMode; break;
    case 'O': m.state = MusicState::kOctave; break;
    case 'T': m.state = MusicState::kTempo; break;
    case '>':
      if (m.settings.octave < kHighestOctave) ++m.settings.octave;
      break;
    case '<':
      if (m.settings.octave > 0) --m.settings.octave;
      break;
    default: break;
  }
}

void ModeChar(MusicState& m, char ch) {
  if (ch == 'N') m.settings.articulation = 7;
  if (ch == 'L') m.settings.articulation = 8;
  if (ch == 'S') m.settings.articulation = 6;
  m.state = MusicState::kCommand;
}

}  // namespace

void Emulator::InitMusic() { music_ = MusicState{}; }

// Completes the item being collected, as the next command letter does.
void Emulator::CompleteMusicItem() {
  uint8_t state = music_.state;
  music_.state = MusicState::kCommand;
  if (state == MusicState::kNote) PlayNote(music_.item);
  if (state == MusicState::kLength)
    music_.settings.default_length = static_cast<int16_t>(NumberAfterLetter(music_));
  if (state == MusicState::kTempo) music_.settings.tempo = NumberAfterLetter(music_);
}

void Emulator::PlayMusicChar(char ch) {
  switch (music_.state) {
    case MusicState::kCommand: CommandChar(music_, ch); break;
    case MusicState::kNote:
    case MusicState::kLength:
    case MusicState::kTempo: {
      bool collect = music_.state == MusicState::kNote ? !EndsNote(ch) : IsDigit(ch);
      if (collect) {
        music_.item.push_back(ch);  // beyond 10 characters dropped
        return;
      }
      CompleteMusicItem();
      CommandChar(music_, ch);
      break;
    }
    case MusicState::kMode: ModeChar(music_, ch); break;
    case MusicState::kOctave:
      music_.settings.octave = static_cast<uint16_t>(static_cast<uint8_t>(ch) - 48);
      music_.state = MusicState::kCommand;
      break;
  }
}

// The end of a tune completes its last item, so its last note sounds now rather
// than at the start of the next tune.
void Emulator::EndMusic() { CompleteMusicItem(); }

NotePlan PlanNote(std::string_view item, const MusicSettings& settings) {
  NotePlan plan;
  if (item.empty()) return plan;
  int s = Semitone(item[0]);
  int64_t d = 1000;
  int v = settings.default_length & 0xFF;
  if (item.size() > 1) {
    size_t at = 1;
    if (item[1] == '#' || item[1] == '+' || item[1] == '-') {
      s += item[1] == '-' ? -1 : 1;
      at = 2;
    }
    int number = 0, digits = 0;
    for (; at < item.size() && IsDigit(item[at]); ++at)
      if (digits++ < kMaxDigits) number = number * 10 + (item[at] - '0');
    if (number % 256 != 0) v = number % 256;
    for (; at < item.size(); ++at)
      if (item[at] == '.') d += d / 2;
  }
  // Tempo or note value 0 gives no length; such a note is skipped.
  if (settings.tempo == 0 || v == 0) return plan;
  int64_t total = RoundHalfAway(static_cast<double>(d) / settings.tempo / v * 240.0);
  if (total > kLongestWait) total = kLongestWait;
  int64_t on = RoundHalfAway(static_cast<double>(total) * settings.articulation / 8.0);
  plan.playable = true;
  plan.on_ms = static_cast<uint16_t>(on);
  plan.off_ms = static_cast<uint16_t>(total - on);
  int64_t entry = static_cast<int64_t>(settings.octave) * 12 + s - 1;
  bool in_table = settings.octave <= 6 && entry >= 0 && entry < 84;
  if (item[0] != 'P' && in_table) plan.hz = NoteFrequency[entry];
  return plan;
}

// A pause, and a note the table does not hold, sound as rests: silence for the
// note's length, so the rhythm of the tune is kept.
void Emulator::PlayNote(std::string_view item) {
  NotePlan plan = PlanNote(item, music_.settings);
  if (!plan.playable) return;
  if (plan.hz != 0) {
    speaker_.ToneOn(plan.hz);
  } else if (music_.tone_left_on) {
    speaker_.ToneOff();
  }
  music_.tone_left_on = plan.hz != 0 && plan.off_ms == 0;
  speaker_.Delay(plan.on_ms);
  if (plan.off_ms != 0) {
    speaker_.ToneOff();
    speaker_.Delay(plan.off_ms);
  }
}
