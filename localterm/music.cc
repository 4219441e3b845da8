// ANSI music after the BASIC PLAY language: a parser that collects one command at
// a time (note, L, M, O, T, < and >) and a player that sounds each note in full as
// soon as the next command letter shows it is complete. PlanNote is the pure part.
#include "localterm/music.h"

#include "base/short_string.h"
#include "base/text.h"
#include "platform/machine.h"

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

enum : uint8_t { kCommand = 0, kNote = 1, kLength = 2, kMode = 3, kOctave = 4, kTempo = 5 };
constexpr uint16_t kHighestOctave = 8;
constexpr uint32_t kLongestWait = 65535;  // the waits take 16-bit counts
constexpr int kMaxDigits = 5;

struct Music {
  uint8_t state = kCommand;
  ShortString<10> item;
  MusicSettings settings;
  bool tone_left_on = false;  // a legato note keeps sounding until the next one
};
Music g_music;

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

uint16_t NumberAfterLetter() { return StrToInt(g_music.item.view().substr(1)); }

// As std::round, without the maths library the program would load for it alone: the
// fraction of a double below 2^53 and its truncation are exact.
int64_t RoundHalfAway(double v) {
  auto whole = static_cast<int64_t>(v);
  double fraction = v - static_cast<double>(whole);
  if (fraction >= 0.5) ++whole;
  if (fraction <= -0.5) --whole;
  return whole;
}

void CommandChar(char ch) {
  g_music.item = std::string_view(&ch, 1);
  if (IsOneOf(ch, kStartsNote)) {
    g_music.state = kNote;
    return;
  }
  switch (ch) {
    case 'L': g_music.state = kLength; break;
    case 'M': g_music.state = kMode; break;
    case 'O': g_music.state = kOctave; break;
    case 'T': g_music.state = kTempo; break;
    case '>':
      if (g_music.settings.octave < kHighestOctave) ++g_music.settings.octave;
      break;
    case '<':
      if (g_music.settings.octave > 0) --g_music.settings.octave;
      break;
    default: break;
  }
}

// Completes the item being collected, as the next command letter does.
void CompleteItem() {
  uint8_t state = g_music.state;
  g_music.state = kCommand;
  if (state == kNote) PlayNote(g_music.item);
  if (state == kLength) g_music.settings.default_length = static_cast<int16_t>(NumberAfterLetter());
  if (state == kTempo) g_music.settings.tempo = NumberAfterLetter();
}

void ModeChar(char ch) {
  if (ch == 'N') g_music.settings.articulation = 7;
  if (ch == 'L') g_music.settings.articulation = 8;
  if (ch == 'S') g_music.settings.articulation = 6;
  g_music.state = kCommand;
}

}  // namespace

void InitMusic() { g_music = Music{}; }

MusicSettings CurrentMusicSettings() { return g_music.settings; }

void PlayMusicChar(char ch) {
  switch (g_music.state) {
    case kCommand: CommandChar(ch); break;
    case kNote:
    case kLength:
    case kTempo: {
      bool collect = g_music.state == kNote ? !EndsNote(ch) : IsDigit(ch);
      if (collect) {
        g_music.item.push_back(ch);  // beyond 10 characters dropped
        return;
      }
      CompleteItem();
      CommandChar(ch);
      break;
    }
    case kMode: ModeChar(ch); break;
    case kOctave:
      g_music.settings.octave = static_cast<uint16_t>(static_cast<uint8_t>(ch) - 48);
      g_music.state = kCommand;
      break;
  }
}

// The end of a tune completes its last item, so its last note sounds now rather
// than at the start of the next tune.
void EndMusic() { CompleteItem(); }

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
void PlayNote(std::string_view item) {
  Speaker* speaker = TheMachine().speaker;
  NotePlan plan = PlanNote(item, g_music.settings);
  if (!plan.playable) return;
  if (plan.hz != 0) {
    speaker->ToneOn(plan.hz);
  } else if (g_music.tone_left_on) {
    speaker->ToneOff();
  }
  g_music.tone_left_on = plan.hz != 0 && plan.off_ms == 0;
  speaker->Delay(plan.on_ms);
  if (plan.off_ms != 0) {
    speaker->ToneOff();
    speaker->Delay(plan.off_ms);
  }
}
