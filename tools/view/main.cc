// pardavel-view: shows ANSI, AVATAR and ANSI-music files the way the door shows
// them on the sysop's screen: every byte through the local terminal emulator, the
// screen mirrored on this terminal, music on PARDAVEL_SPEAKER (or --wav). As art
// viewers do, a file ends at its end-of-file mark (SUB), and its SAUCE record is
// never shown. A key ends the view. The options keep the final screen as text or
// as a picture, pace the files at a modem's speed, or end without waiting; the
// door's environment variables work here as they do there.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/version.h"
#include "localterm/emulator.h"
#include "platform/machine.h"
#include "platform/posix/before_wait.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/last_resort.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/screen_picture.h"
#include "platform/posix/snapshot.h"
#include "platform/posix/sysop_notes.h"
#include "platform/screen_buffer.h"

namespace {

constexpr char kName[] = "pardavel-view";
constexpr int kPaceSliceMs = 20;  // how often a paced view draws what has arrived

const char kUsage[] =
    "Usage: pardavel-view [OPTION]... FILE...\n"
    "Shows ANSI, AVATAR and ANSI-music files on this terminal the way the door's\n"
    "local screen shows them (80x25, the PC's characters and colours); a key ends it.\n"
    "\n"
    "  --wav FILE       write the ANSI music to FILE as a WAV file, in real time\n"
    "  --snapshot FILE  keep the final screen in FILE as UTF-8 text\n"
    "  --png FILE       keep the final screen in FILE as a 640x400 picture in the\n"
    "                   PC's font and colours (needs the console-data fonts)\n"
    "  --baud N         show the files at N bits per second, as a caller's modem\n"
    "                   delivers them (a key shows the rest at once)\n"
    "  --no-wait        end after the last file instead of waiting for a key\n"
    "  --help           show this text and end\n"
    "  --version        show the version and end\n"
    "\n"
    "Environment: PARDAVEL_LOCAL (the terminal, or none), PARDAVEL_SPEAKER\n"
    "(wav:FILE, console), PARDAVEL_SNAPSHOT (FILE, a picture for FILE.png).\n"
    "Exit status: 0 when every file was shown and kept, 1 when one could not be\n"
    "read or written, 2 for a wrong command line.\n";

struct ViewOptions {
  std::string wav, snapshot, png;
  long baud = 0;  // 0: at once
  bool wait = true;
  std::vector<std::string> files;
};

enum OptionCode : int { kWav = 1, kSnapshot, kPng, kBaud, kNoWait, kHelp, kShowVersion };

const option kLongOptions[] = {
    {"wav", required_argument, nullptr, kWav},
    {"snapshot", required_argument, nullptr, kSnapshot},
    {"png", required_argument, nullptr, kPng},
    {"baud", required_argument, nullptr, kBaud},
    {"no-wait", no_argument, nullptr, kNoWait},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kShowVersion},
    {nullptr, 0, nullptr, 0},
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", kName, PrintableNote(what).c_str(),
               kName);
  return 2;
}

// One line on standard error, a file's name made printable.
void Complain(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kName, PrintableNote(what).c_str());
}

bool ParseBaud(const char* text, long* baud) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 10 || v > 10000000) return false;
  *baud = v;
  return true;
}

// -1: go on; otherwise the exit status (after --help, --version or a mistake).
int ParseOptions(int argc, char** argv, ViewOptions* o) {
  opterr = 0;  // the messages below name the program, not argv[0]
  int c;
  while ((c = getopt_long(argc, argv, ":", kLongOptions, nullptr)) != -1) {
    switch (c) {
      case kWav: o->wav = optarg; break;
      case kSnapshot: o->snapshot = optarg; break;
      case kPng: o->png = optarg; break;
      case kBaud:
        if (!ParseBaud(optarg, &o->baud))
          return UsageError(std::string("--baud needs a speed in bits per second, not '") + optarg +
                            "'");
        break;
      case kNoWait: o->wait = false; break;
      case kHelp: std::fputs(kUsage, stdout); return 0;
      case kShowVersion:
        std::printf("%s %.*s\n", kName, static_cast<int>(kVersion.size()), kVersion.data());
        return 0;
      case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
      default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  for (int i = optind; i < argc; ++i) o->files.emplace_back(argv[i]);
  if (o->files.empty()) return UsageError("no file to show");
  return -1;
}

// The whole file, or false with *err in the system's words.
bool ReadFile(const std::string& path, std::string* bytes, std::string* err) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = std::strerror(errno);
    return false;
  }
  bytes->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *err = std::strerror(errno);
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return err->empty();
}

// A SAUCE record is the file's last 128 bytes, "SAUCE00" first; the number of
// its comment lines (64 bytes each, after "COMNT") is at offset 104, and they stand
// just before it. The end-of-file mark (SUB) usually comes before them all.
constexpr size_t kSauceSize = 128, kSauceComments = 104, kCommentLine = 64;
constexpr char kEndOfFile = 26;

// What an art viewer shows of a file: up to the end-of-file mark, and never the
// SAUCE record or its comments, with or without the mark before them.
std::string ArtOf(const std::string& file) {
  size_t end = file.size();
  if (end >= kSauceSize && file.compare(end - kSauceSize, 7, "SAUCE00") == 0) {
    const auto lines = static_cast<uint8_t>(file[end - kSauceSize + kSauceComments]);
    end -= kSauceSize;
    const size_t block = 5 + kCommentLine * lines;
    if (lines > 0 && end >= block && file.compare(end - block, 5, "COMNT") == 0) end -= block;
  }
  return file.substr(0, std::min(end, file.find(kEndOfFile)));
}

void ShowAtOnce(Emulator& emulator, const std::string& bytes, size_t from) {
  for (size_t i = from; i < bytes.size(); ++i) emulator.DisplayChar(static_cast<uint8_t>(bytes[i]));
}

// Ten bits a byte on the wire (8N1). Returns false when a key asked for the rest at once.
bool ShowPaced(Emulator& emulator, const std::string& bytes, long baud) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  size_t shown = 0;
  while (shown < bytes.size()) {
    const auto elapsed_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    auto due = static_cast<size_t>(elapsed_us * baud / 10 / 1000000);
    if (due > bytes.size()) due = bytes.size();
    for (; shown < due; ++shown) emulator.DisplayChar(static_cast<uint8_t>(bytes[shown]));
    RunBeforeWait();
    if (TheMachine().keyboard->Gone()) return false;  // told to end: nothing more
    if (TheMachine().keyboard->KeyPressed()) {
      (void)TheMachine().keyboard->ReadKey();
      ShowAtOnce(emulator, bytes, shown);
      return false;
    }
    if (shown < bytes.size()) poll(nullptr, 0, kPaceSliceMs);
  }
  return true;
}

// Until a key, or the end of the view (a signal, the terminal gone). The door's
// idle wait, so that a terminal that reads late still gets the whole picture while
// the view waits, not only when the key comes.
void WaitForKey() {
  Keyboard& keys = *TheMachine().keyboard;
  IdleWake wake;
  wake.input = true;
  while (!keys.KeyPressed() && !keys.Gone()) TheMachine().multitasker->IdleWait(wake);
  if (keys.KeyPressed()) (void)keys.ReadKey();
}

// The final screen where the options asked for it; false when one could not be written.
bool KeepScreen(const ViewOptions& o, const ScreenBuffer& screen) {
  bool ok = true;
  std::string err;
  if (!o.snapshot.empty() && !WriteSnapshot(screen, o.snapshot, &err)) {
    Complain(err);
    ok = false;
  }
  err.clear();
  if (!o.png.empty() && !WriteScreenPng(screen, o.png, &err)) {
    Complain(err);
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  SetNoteProgram(kName);
  InstallLastResort();
  IgnoreBrokenPipe();  // --help to a pipe nobody reads ends with 0, as every way out
  ViewOptions o;
  if (int status = ParseOptions(argc, argv, &o); status >= 0) return status;

  std::vector<std::string> contents, problems;
  for (const std::string& file : o.files) {
    std::string bytes, err;
    if (ReadFile(file, &bytes, &err)) {
      contents.push_back(ArtOf(bytes));
    } else {
      problems.push_back(file + ": " + err);
    }
  }
  if (contents.empty()) {  // nothing to show: say why at once
    for (const std::string& p : problems) Complain(p);
    return 1;
  }

  if (!o.wav.empty()) setenv("PARDAVEL_SPEAKER", ("wav:" + o.wav).c_str(), 1);
  std::string err;
  std::unique_ptr<PosixMachine> machine = PosixMachine::Create(1, argv, &err);
  if (!machine) {
    Complain(err);
    return 1;
  }
  if (!machine->warning().empty()) WriteNote(machine->warning());
  Emulator emulator(*TheMachine().screen, *TheMachine().speaker);
  bool paced = o.baud > 0 && machine->terminal() != nullptr;
  for (const std::string& bytes : contents) {
    if (TheMachine().keyboard->Gone()) break;
    if (paced) {
      paced = ShowPaced(emulator, bytes, o.baud);
    } else {
      ShowAtOnce(emulator, bytes, 0);
    }
  }
  if (o.wait && machine->terminal()) WaitForKey();
  bool kept = KeepScreen(o, machine->screen());
  machine->Shutdown();
  // After the terminal is back, below the picture, where the sysop can read them.
  for (const std::string& p : problems) Complain(p);
  return problems.empty() && kept ? 0 : 1;
}
