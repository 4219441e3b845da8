// Input from the caller and the local keyboard: the key test with the status-line
// tick, the key read with its echo, and the two waits (InputLine, AskKey) with
// their inactivity warnings, caller deadline and carrier tests. The waits drop the
// caller's cursor and function keys (ANSI/VT key sequences) whole, and Esc.
#include "kit/console/input.h"

#include "base/text.h"
#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/idle_wait.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t kBel = 7;
constexpr uint8_t kBs = 8;
constexpr uint8_t kCr = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;
constexpr uint8_t kNoKey = 1;  // what the last key counts as before any key came
constexpr std::string_view kRubOut = "\b \b";
constexpr size_t kAllowedMax = 30;
constexpr uint16_t kWarningPauseMs = 1000;

// A terminal sends a key sequence in one piece, so its bytes come close together
// even over a slow modem or a laggy telnet link; a person who types ESC and then
// "[" takes longer than this. In tenths of a second, so 0.4 to 0.5 s.
constexpr int32_t kSequenceGapTenths = 5;
constexpr size_t kSequenceMax = 16;  // a longer run of parameters is no key

// The caller's cursor and function keys: ESC [ or ESC O, parameter and intermediate
// bytes (20h-3Fh), a final byte (40h-7Eh), each byte within kSequenceGapTenths of
// the one before. Such a key is dropped whole; so is ESC on its own (the Esc key,
// or the lead-in of an Alt key), which a caller never sees stored. A byte that
// comes too late, or that cannot go on a sequence, is a key of its own.
class CallerKeySequence {
 public:
  /// True when the caller's byte belongs to a key sequence (or is ESC).
  bool Drops(uint8_t byte) {
    if (state_ != State::kNone && TimePassed(next_by_)) state_ = State::kNone;
    switch (state_) {
      case State::kNone:
        if (byte != kEsc) return false;
        GoOn(State::kAfterEsc);
        return true;
      case State::kAfterEsc:
        if (byte == '[' || byte == 'O') {
          GoOn(State::kInSequence);
          return true;
        }
        break;
      case State::kInSequence:
        if (byte >= 0x20 && byte <= 0x3F && ++length_ < kSequenceMax) {
          GoOn(State::kInSequence);
          return true;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kNone;
          return true;
        }
        break;
    }
    state_ = State::kNone;
    return Drops(byte);
  }

 private:
  enum class State { kNone, kAfterEsc, kInSequence };

  void GoOn(State next) {
    if (next != State::kInSequence) length_ = 0;
    state_ = next;
    SetTimeMark(next_by_, kSequenceGapTenths);
  }

  State state_ = State::kNone;
  TimeMark next_by_;
  size_t length_ = 0;
};

bool LocalKeyWaiting() {
  return !g_door.settings.IgnoreLocalKeys && TheMachine().keyboard->KeyPressed();
}

uint8_t ReadLocalKey() { return TheMachine().keyboard->ReadKey(); }

// Whether GetChar put the key on the caller's screen, so a rub-out has something
// to rub out.
bool Echoed(uint8_t key) {
  return g_door.settings.EchoChars[key] && (g_door.settings.EchoStars || !g_door.settings.NoEcho);
}

bool Contains(std::string_view set, uint8_t key) {
  return set.find(static_cast<char>(key)) != std::string_view::npos;
}

void Pause(uint16_t ms) { TheMachine().speaker->Delay(ms); }

// A space, the text and three bells, rubbed out again a second later.
void GiveWarning(uint16_t port, TimeMark& inactivity) {
  SendString(port, " ");
  SendString(port, g_door.settings.HelloText);
  SendString(port, "\a\a\a");
  ++g_door.session.WarningCount;
  Pause(kWarningPauseMs);
  for (size_t i = 0; i < g_door.settings.HelloText.size() + 1; ++i) SendString(port, kRubOut);
  SetTimeMark(inactivity, g_door.settings.LaterTimeout);
}

// The inactivity check of both waits: true when the caller has now timed out.
bool SilenceTimedOut(uint16_t port, TimeMark& inactivity) {
  if (!TimePassed(inactivity)) return false;
  if (g_door.session.WarningCount >= g_door.settings.MaxWarnings) {
    g_door.session.TimedOut = true;
    return true;
  }
  GiveWarning(port, inactivity);
  return false;
}

bool DeadlinePassed() {
  if (!TimePassed(g_door.session.CallDeadline)) return false;
  g_door.session.TimedOut = true;
  return true;
}

void KeptActive(TimeMark& inactivity) {
  SetTimeMark(inactivity, g_door.settings.FirstTimeout);
  g_door.session.WarningCount = 0;
}

// Until a key, the next warning or time-out, or the caller's deadline; the status
// line's next redraw only matters to a screen someone watches.
void IdlePass(const TimeMark& inactivity) {
  GiveTimeSlice(WakeOn::kInput, {inactivity, g_door.session.CallDeadline},
                &g_door.session.TickMark);
}

// DEL is Backspace too: the Backspace key of Unix terminals and telnet clients
// sends it, on every kind of line.
void EditLine(uint16_t port, ShortString<255>& line, uint8_t max_len, uint8_t key) {
  if (key == kDel) key = kBs;
  if (!g_door.settings.InputChars[AsciiUpper(key)]) return;
  if (key == kBs) {
    if (line.empty()) return;
    line.pop_back();
    SendString(port, kRubOut);
  } else if (key != kCr) {
    if (line.size() >= max_len) {
      SendChar(port, kBel);
      if (Echoed(key)) SendString(port, kRubOut);
    } else {
      line.push_back(static_cast<char>(key));
    }
  }
}

// Only the local keyboard can reach SysopKeyProc: a 0 from the caller's line is
// just a 0.
uint8_t ReadKey(uint16_t port, bool* from_line) {
  if (from_line != nullptr) *from_line = false;
  if (g_door.settings.LocalMode || LocalKeyWaiting()) {
    const uint8_t key = ReadLocalKey();
    if (key == 0) {
      uint8_t scan = ReadLocalKey();
      g_hooks.SysopKeyProc(port, scan);
    }
    return key;
  }
  if (from_line != nullptr) *from_line = true;
  Registers regs;
  regs.set_ah(0x02);
  regs.dx = port;
  FossilCall(regs);
  return regs.al();
}

void EchoKey(uint16_t port, uint8_t key) {
  if (g_door.settings.EchoStars) {
    if (g_door.settings.EchoChars[key]) SendChar(port, '*');
  } else if (g_door.settings.EchoChars[key] && !g_door.settings.NoEcho) {
    SendChar(port, key);
  }
}

// GetChar for the waits: a byte of the caller's key sequence is read but neither
// echoed nor handed on (false); it still counts as a key for the inactivity watch.
// The local keyboard hands on whole keys already, so an ESC from it is the Esc key
// itself, dropped for the same reason.
bool NextKey(uint16_t port, CallerKeySequence& sequence, uint8_t* key) {
  bool from_line = false;
  *key = ReadKey(port, &from_line);
  if (from_line ? sequence.Drops(*key) : *key == kEsc) {
    *key = kNoKey;
    return false;
  }
  EchoKey(port, *key);
  return true;
}

}  // namespace

bool KeyWaiting(uint16_t port) {
  if (TimePassed(g_door.session.TickMark)) {
    g_hooks.TickProc(g_door.session.CallDeadline);
    SetTimeMark(g_door.session.TickMark, 100);
  }
  if (LocalKeyWaiting()) return true;
  Registers regs;
  regs.set_ah(0x03);
  regs.dx = port;
  FossilCall(regs);
  return (regs.ah() & 0x01) != 0;
}

uint8_t GetChar(uint16_t port) {
  const uint8_t key = ReadKey(port, nullptr);
  EchoKey(port, key);
  return key;
}

void InputLine(uint16_t port, ShortString<255>& line, uint8_t max_len) {
  if (g_door.session.TimedOut) {
    line.clear();
    return;
  }
  SendString(port, line);
  TimeMark inactivity;
  KeptActive(inactivity);
  uint8_t last = kNoKey;
  CallerKeySequence sequence;
  for (;;) {
    if (KeyWaiting(port)) {
      KeptActive(inactivity);
      if (NextKey(port, sequence, &last)) EditLine(port, line, max_len, last);
    } else {
      IdlePass(inactivity);
    }
    if (SilenceTimedOut(port, inactivity) || DeadlinePassed()) {
      line.clear();
      return;
    }
    if (last == kCr) return;
    if (!CarrierPresent(port)) return;
  }
}

uint8_t AskKey(uint16_t port, std::string_view allowed, uint8_t def) {
  allowed = allowed.substr(0, kAllowedMax);
  if (!g_door.settings.IgnoreLocalKeys) {
    while (LocalKeyWaiting()) ReadLocalKey();
  }
  if (g_door.session.TimedOut) return def;
  TimeMark inactivity;
  KeptActive(inactivity);
  uint8_t last = kNoKey;
  CallerKeySequence sequence;
  for (;;) {
    if (KeyWaiting(port)) {
      if (NextKey(port, sequence, &last) && !Contains(allowed, last) && Echoed(last)) {
        SendString(port, kRubOut);
      }
      KeptActive(inactivity);
    } else {
      IdlePass(inactivity);
    }
    if (SilenceTimedOut(port, inactivity) || DeadlinePassed()) return def;
    if (!CarrierPresent(port)) return def;
    if (Contains(allowed, AsciiUpper(last))) return last;
  }
}
