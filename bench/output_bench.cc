// Output path throughput: SendString through the real FOSSIL driver onto a socket
// and onto a pty (each drained by a reader thread), beside writing the very bytes
// the door puts on the line straight to the same kind of descriptor in 64 KiB
// writes. With the local display on, every byte also goes through the emulator, as
// in a real call. The UTF-8 case sends box-drawing text over telnet with ,utf8, each
// PC byte leaving as its glyph; its floor writes those glyphs' bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_report.h"
#include "kit/console/fossil.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"
#include "localterm/emulator.h"
#include "platform/machine.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/line_codec.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_multitasker.h"
#include "platform/screen_buffer.h"
#include "platform/speaker.h"

namespace {

constexpr size_t kBytesPerIteration = 4 << 20;

class SilentSpeaker : public Speaker {
 public:
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Delay(uint16_t) override {}
};

// A descriptor to write to and a thread that reads and counts what arrives.
class Sink {
 public:
  enum class Kind { kSocket, kPty };
  explicit Sink(Kind kind) {
    if (kind == Kind::kSocket) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
      write_fd_ = sv[0];
      read_fd_ = sv[1];
    } else {
      read_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (read_fd_ < 0 || grantpt(read_fd_) != 0 || unlockpt(read_fd_) != 0) return;
      write_fd_ = open(ptsname(read_fd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      termios t{};
      if (write_fd_ < 0 || tcgetattr(write_fd_, &t) != 0) return;
      cfmakeraw(&t);  // the bytes as sent, no CR/LF translation
      tcsetattr(write_fd_, TCSANOW, &t);
    }
    reader_ = std::thread([this] { Drain(); });
  }
  ~Sink() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (write_fd_ >= 0) close(write_fd_);
    if (read_fd_ >= 0) close(read_fd_);
  }
  bool ok() const { return write_fd_ >= 0 && read_fd_ >= 0; }
  int write_fd() const { return write_fd_; }
  /// Waits until the reader has seen total bytes since the sink was made.
  void WaitFor(uint64_t total) const {
    while (received_.load(std::memory_order_acquire) < total) std::this_thread::yield();
  }

 private:
  void Drain() {
    char buf[65536];
    while (!stop_) {
      pollfd p{read_fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(read_fd_, buf, sizeof buf);
      if (n > 0) received_.fetch_add(static_cast<uint64_t>(n), std::memory_order_release);
      if (n == 0) return;
    }
  }

  int write_fd_ = -1, read_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> received_{0};
  std::thread reader_;
};

std::string Text() {
  std::string s;
  for (int i = 0; i < 255; ++i) s.push_back(static_cast<char>(' ' + i % 90));
  return s;
}

// A line of a list: box drawing and letters, as the door draws its pages.
std::string BoxText() {
  std::string s;
  for (int i = 0; i < 255; ++i) s.push_back(static_cast<char>(i % 3 == 0 ? 0xC4 : 'a' + i % 26));
  return s;
}

// How many bytes text becomes on the line.
size_t WireSize(const LineChoice& choice, const std::string& text) {
  LineCodec codec(choice);
  codec.Choose();
  std::string out;
  codec.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &out);
  return out.size();
}

void RunSendString(benchmark::State& state, Sink::Kind kind, bool local_display,
                   bool utf8 = false) {
  Sink sink(kind);
  if (!sink.ok()) {
    state.SkipWithError("no sink");
    return;
  }
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.fd = sink.write_fd();
  if (utf8) {
    choice.telnet = true;
    choice.charset = LineChoice::Charset::kUtf8;
  }
  PosixFossil fossil(choice);
  PosixMultitasker multitasker(&fossil, nullptr);  // a full line is waited out in poll()
  SilentSpeaker speaker;
  ScreenBuffer screen(&speaker);
  std::unique_ptr<Clock> clock = MakePosixClock();
  Machine machine = TheMachine();
  machine.serial = &fossil;
  machine.screen = &screen;
  machine.speaker = &speaker;
  machine.clock = clock.get();
  machine.multitasker = &multitasker;
  Machine previous = SetMachine(machine);
  ResetDoorState();
  SetTimeMark(g_door.session.CallDeadline, 36000);  // the caller's hour
  Emulator emulator(screen, speaker);
  emulator.SetWindow(1, 1, 80, 24);
  SetLocalEmulator(&emulator);
  g_door.settings.LocalDisplay = local_display;
  FossilInit(0, 38400);
  if (!g_door.settings.FossilFound) {
    state.SkipWithError("the driver did not open the line");
    SetLocalEmulator(nullptr);
    SetMachine(previous);
    return;
  }
  const std::string text = utf8 ? BoxText() : Text();
  const size_t strings = (kBytesPerIteration + text.size() - 1) / text.size();
  const uint64_t wire_per_iteration = strings * WireSize(choice, text);
  uint64_t total = 0;
  uint64_t on_wire = utf8 ? 9 : 0;  // telnet's opening offers came first
  for (auto _ : state) {
    for (size_t i = 0; i < strings; ++i) SendString(0, text);
    fossil.Flush();
    total += strings * text.size();
    on_wire += wire_per_iteration;
    sink.WaitFor(on_wire);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  FossilDone(0);
  ResetDoorState();
  SetLocalEmulator(nullptr);
  SetMachine(previous);
}

// The floor: the very bytes one iteration of RunSendString puts on the line (for
// the UTF-8 caller, each glyph's bytes), written straight in 64 KiB writes. Bytes
// are counted as the door's are, before any encoding, so that both rates are of
// the same job.
void RunDirectWrites(benchmark::State& state, Sink::Kind kind, bool utf8 = false) {
  Sink sink(kind);
  if (!sink.ok()) {
    state.SkipWithError("no sink");
    return;
  }
  const std::string text = utf8 ? BoxText() : Text();
  const size_t strings = (kBytesPerIteration + text.size() - 1) / text.size();
  std::string wire_text = text;
  if (utf8) {
    LineChoice choice;
    choice.kind = LineChoice::Kind::kFd;
    choice.telnet = true;
    choice.charset = LineChoice::Charset::kUtf8;
    LineCodec codec(choice);
    codec.Choose();
    wire_text.clear();
    codec.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &wire_text);
  }
  std::string wire;
  wire.reserve(strings * wire_text.size());
  for (size_t i = 0; i < strings; ++i) wire += wire_text;
  constexpr size_t kBlock = 64 << 10;
  uint64_t total = 0, on_wire = 0;
  for (auto _ : state) {
    for (size_t off = 0; off < wire.size();) {
      ssize_t n = write(sink.write_fd(), wire.data() + off, std::min(kBlock, wire.size() - off));
      if (n > 0) off += static_cast<size_t>(n);
    }
    total += strings * text.size();
    on_wire += wire.size();
    sink.WaitFor(on_wire);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_SendStringSocket(benchmark::State& s) { RunSendString(s, Sink::Kind::kSocket, false); }
void BM_SendStringSocketShown(benchmark::State& s) { RunSendString(s, Sink::Kind::kSocket, true); }
void BM_SendStringSocketUtf8(benchmark::State& s) {
  RunSendString(s, Sink::Kind::kSocket, false, true);
}
void BM_Write64KSocket(benchmark::State& s) { RunDirectWrites(s, Sink::Kind::kSocket); }
void BM_Write64KSocketUtf8(benchmark::State& s) { RunDirectWrites(s, Sink::Kind::kSocket, true); }
void BM_SendStringPty(benchmark::State& s) { RunSendString(s, Sink::Kind::kPty, false); }
void BM_SendStringPtyShown(benchmark::State& s) { RunSendString(s, Sink::Kind::kPty, true); }
void BM_Write64KPty(benchmark::State& s) { RunDirectWrites(s, Sink::Kind::kPty); }

BENCHMARK(BM_SendStringSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_SendStringSocketShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_SendStringSocketUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Write64KSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Write64KSocketUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_SendStringPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_SendStringPtyShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Write64KPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"BM_SendStringSocket", "BM_Write64KSocket", 0.5},
                                  {"BM_SendStringSocketShown", "BM_Write64KSocket", 0.25},
                                  {"BM_SendStringSocketUtf8", "BM_Write64KSocketUtf8", 0.25},
                                  {"BM_SendStringPty", "BM_Write64KPty", 0.25},
                                  {"BM_SendStringPtyShown", "BM_Write64KPty", 0.25}});
}
