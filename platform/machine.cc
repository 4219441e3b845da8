// The one wiring of the machine's services, and the do-nothing services that fill
// every slot nobody wired, so that callers never test for null.
#include "platform/machine.h"

#include <memory>
#include <string>

namespace {

// No driver: function 04h gets no signature; status says nothing waits, the
// output has room and there is no carrier, so no wait on the line lasts.
class NoSerial : public SerialDriver {
 public:
  void Interrupt14(Registers& regs) override {
    // AH 60h is 40h (transmit buffer empty) plus 20h (room for output), with the input bit 01h
    // clear; AL 08h lacks the carrier bit 80h. Other functions leave the registers as they came.
    if (regs.ah() == 0x03) regs.ax = 0x6008;
  }
  // Claims the whole block as taken, so a loop that sends until nothing is left ends; the bytes
  // are dropped.
  void BlockWrite(Registers& regs, const uint8_t*) override { regs.ax = regs.cx; }
};

// Gone keeps the base class's false: a keyboard that was never there cannot go, so its absence
// does not read as a hang-up.
class NoKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  // Answers at once instead of waiting, since no key could ever end the wait.
  uint8_t ReadKey() override { return 0; }
  bool attached() const override { return false; }
};

// Swallows all output and keeps no state: the cursor reads 1,1 and the attribute 7 whatever was
// written or set, so callers cannot use it to follow their own position.
class NoScreen : public TextScreen {
 public:
  void SetWindow(int, int, int, int) override {}
  ScreenWindow window() const override { return {}; }
  int WhereX() const override { return 1; }
  int WhereY() const override { return 1; }
  void GotoXY(int, int) override {}
  uint8_t attribute() const override { return 7; }
  void set_attribute(uint8_t) override {}
  void WriteChar(uint8_t) override {}
  void WriteText(const uint8_t*, size_t) override {}
  void WriteGlyphs(const uint8_t*, size_t) override {}
  void ClearWindow() override {}
  void ClearToEol() override {}
  void InsertLine() override {}
  void DeleteLine() override {}
  void set_snow_check(bool) override {}
};

class NoSpeaker : public Speaker {
 public:
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Delay(uint16_t) override {}
};

// Each reading is the same default value, so the time between two readings is zero and a wait for
// a later moment would not end by this clock.
class MidnightClock : public Clock {
 public:
  TimeOfDay Now() const override { return {}; }
};

// No open ever yields a handle, so calls that take one answer that it is invalid. Results are
// still filled in, with -1 for a handle and 0 for a count, position or size, so a caller that
// reads them after an error finds no leftovers.
class NoDos : public Dos {
 public:
  uint16_t Open(std::string_view, uint8_t, FileHandle* out) override { return None(out); }
  uint16_t OpenAppend(std::string_view, uint8_t, FileHandle* out) override { return None(out); }
  uint16_t Create(std::string_view, FileHandle* out) override {
    *out = -1;
    return kDosAccessDenied;
  }
  uint16_t Read(FileHandle, void*, uint32_t, uint32_t* got) override {
    *got = 0;
    return kDosInvalidHandle;
  }
  uint16_t Write(FileHandle, const void*, uint32_t, uint32_t* put) override {
    *put = 0;
    return kDosInvalidHandle;
  }
  uint16_t Seek(FileHandle, uint32_t) override { return kDosInvalidHandle; }
  uint16_t Position(FileHandle, uint32_t* offset) override {
    *offset = 0;
    return kDosInvalidHandle;
  }
  uint16_t Size(FileHandle, uint32_t* size) override {
    *size = 0;
    return kDosInvalidHandle;
  }
  uint16_t Close(FileHandle) override { return kDosInvalidHandle; }
  uint16_t RegionLock(FileHandle, uint8_t, uint32_t, uint32_t, bool* carry) override {
    *carry = true;
    return kDosInvalidFunction;
  }
  uint16_t ReadLockRegion(FileHandle, uint32_t, uint32_t, uint32_t) override {
    return kDosInvalidHandle;
  }
  uint16_t UnlockRegion(FileHandle, uint32_t, uint32_t) override { return kDosInvalidHandle; }
  uint16_t ShareLockFile(FileHandle, uint32_t) override { return kDosInvalidHandle; }
  uint16_t UnlockFile(FileHandle) override { return kDosInvalidHandle; }
  bool GetEnv(std::string_view, std::string*) const override { return false; }
  std::string FullPath(std::string_view path) const override { return std::string(path); }
  char PathSeparator() const override { return '\\'; }
  bool FindFirst(std::string_view, uint8_t) const override { return false; }
  std::string CommandTail() const override { return {}; }
  std::vector<std::string> CommandArguments() const override { return {}; }
  std::string LastOpenFailure() const override { return "no files on this machine"; }
  int Exec(std::string_view, std::string_view, std::string* why) override {
    // The reason is optional here, unlike the result pointers above, which are written without a
    // test.
    if (why != nullptr) *why = "no programs on this machine";
    return -1;
  }
  void SetLastResortLog(std::string_view, bool) override {}

 private:
  static uint16_t None(FileHandle* out) {
    *out = -1;
    return kDosFileNotFound;
  }
};

class UtcTimeZone : public TimeZone {
 public:
  CivilTime Local(int64_t unix_seconds) const override { return CivilFromSeconds(unix_seconds); }
};

class NoDatabases : public Databases {
 public:
  // The connection pointer is not touched, so one that was empty before the call stays empty.
  DbOpen OpenReadOnly(std::string_view path, uint32_t, std::unique_ptr<DbConnection>*,
                      std::string* err) override {
    *err = std::string(path) + ": no databases on this machine";
    return DbOpen::kUnreadable;
  }
};

class NoMultitasker : public Multitasker {
 public:
  // FFh is what DOS answers to a date it rejects, and so what the DESQview check gets where
  // DESQview is not running.
  uint8_t SetDate(uint16_t, uint16_t) override { return 0xFF; }
  void Interrupt15(Registers&) override {}
  void IdleWait(const IdleWake&) override {}
};

// These have static storage, so their addresses are constant expressions; Completed needs that to
// run at compile time.
NoSerial g_no_serial;
NoKeyboard g_no_keyboard;
NoScreen g_no_screen;
NoSpeaker g_no_speaker;
MidnightClock g_midnight;
NoDos g_no_dos;
NoMultitasker g_no_multitasker;
UtcTimeZone g_utc;
NoDatabases g_no_databases;

// Callers name T themselves: the two arguments have different types, such as Clock* and
// MidnightClock*, and T could not be deduced from them.
template <typename T>
constexpr T* OrNothing(T* service, T* nothing) {
  return service != nullptr ? service : nothing;
}

// Fills each null slot and keeps the others. The values are positional, so their order must match
// that of Machine.
constexpr Machine Completed(const Machine& m) {
  return Machine{OrNothing<SerialDriver>(m.serial, &g_no_serial),
                 OrNothing<Keyboard>(m.keyboard, &g_no_keyboard),
                 OrNothing<TextScreen>(m.screen, &g_no_screen),
                 OrNothing<Speaker>(m.speaker, &g_no_speaker),
                 OrNothing<Clock>(m.clock, &g_midnight),
                 OrNothing<Dos>(m.dos, &g_no_dos),
                 OrNothing<Multitasker>(m.multitasker, &g_no_multitasker),
                 OrNothing<TimeZone>(m.time_zone, &g_utc),
                 OrNothing<Databases>(m.databases, &g_no_databases)};
}

constexpr Machine kNoServices = Completed(Machine{});
// constinit has this set before any dynamic initialisation, so a static constructor in another
// file can already call TheMachine and find every slot filled.
constinit Machine g_machine = kNoServices;

}  // namespace

// The reference is to the live object, so one that is kept shows the new services after
// SetMachine; a service pointer copied out of it does not change.
const Machine& TheMachine() { return g_machine; }

const Machine& NoServices() { return kNoServices; }

// Slots left null get the do-nothing services, not the ones wired before. The previous machine is
// returned already completed, so passing it back restores the earlier wiring exactly. Only
// pointers are stored, so the services must live as long as they are wired.
Machine SetMachine(const Machine& machine) {
  Machine previous = g_machine;
  g_machine = Completed(machine);
  return previous;
}
