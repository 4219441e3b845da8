// Local terminal emulator throughput: DisplayChar over more than 1 MB of real art
// (the corpus's ANSI and AVATAR files, SAUCE records left out, repeated) on a
// screen buffer, beside libvterm fed the same ANSI bytes on an 80x25 screen.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "localterm/emulator.h"
#include "platform/screen_buffer.h"
#include "platform/speaker.h"

namespace {

constexpr size_t kMinBytes = 1 << 20;

class SilentSpeaker : public Speaker {
 public:
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Delay(uint16_t) override {}
};

// The art without its SAUCE record (and the ^Z before it).
std::string StripSauce(std::string art) {
  size_t at = art.find("\x1aSAUCE00");
  if (at != std::string::npos) return art.substr(0, at);
  if (art.size() >= 128 && art.compare(art.size() - 128, 7, "SAUCE00") == 0)
    art.resize(art.size() - 128);
  return art;
}

// Every file with one of the extensions (and the AVATAR test text when avatar is
// on), in name order, concatenated, then repeated until the stream holds at least
// kMinBytes. The corpus is part of the checkout: without it the figure is a failure.
std::string LoadCorpus(bool avatar) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PARDAVEL_CORPUS_DIR, ec)) {
    std::string ext = entry.path().extension().string();
    if (ext == ".ans" ||
        (avatar && (ext == ".avt" || entry.path().filename() == "test_avatar.txt")))
      files.push_back(entry.path());
  }
  if (files.empty()) {
    std::fprintf(stderr, "emulator_bench: no corpus files in %s\n", PARDAVEL_CORPUS_DIR);
    std::exit(1);
  }
  std::sort(files.begin(), files.end());
  std::string once;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    once += StripSauce(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::string stream;
  while (!once.empty() && stream.size() < kMinBytes) stream += once;
  return stream;
}

const std::string& AnsiStream() {
  static const std::string s = LoadCorpus(false);
  return s;
}
const std::string& MixedStream() {
  static const std::string s = LoadCorpus(true);
  return s;
}

// The emulator on a silent screen of its own, as the kit sets it up, for as long
// as the object lives.
class EmulatorOnScreen {
 public:
  EmulatorOnScreen() : screen_(&speaker_), emulator_(screen_, speaker_) {
    emulator_.SetWindow(1, 1, 80, 24);  // as the status line claims it
  }
  EmulatorOnScreen(const EmulatorOnScreen&) = delete;
  EmulatorOnScreen& operator=(const EmulatorOnScreen&) = delete;
  const ScreenBuffer& screen() const { return screen_; }
  Emulator& emulator() { return emulator_; }

 private:
  SilentSpeaker speaker_;
  ScreenBuffer screen_;
  Emulator emulator_;
};

void RunDisplayChar(benchmark::State& state, const std::string& stream) {
  EmulatorOnScreen on;
  for (auto _ : state) {
    for (char c : stream) on.emulator().DisplayChar(static_cast<uint8_t>(c));
    benchmark::DoNotOptimize(on.screen().version());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// Plain text as the list sends it: lines of 78 printable characters and CR LF.
const std::string& PlainLines() {
  static const std::string s = [] {
    std::string text;
    for (int i = 0; text.size() < kMinBytes; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "  Plain User %07d %-24s%-26s21:05 12-19-26\r\n", i,
                    "Somewhere", "Some Country");
      text += line;
    }
    return text;
  }();
  return s;
}

// The path SendString takes: the stream handed over in blocks, as strings of up to
// 255 characters are.
void RunDisplayText(benchmark::State& state, const std::string& stream) {
  EmulatorOnScreen on;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += 255)
      on.emulator().DisplayText(bytes + at, std::min<size_t>(255, stream.size() - at));
    benchmark::DoNotOptimize(on.screen().version());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_DisplayCharAnsi(benchmark::State& state) { RunDisplayChar(state, AnsiStream()); }
void BM_DisplayTextAnsi(benchmark::State& state) { RunDisplayText(state, AnsiStream()); }
void BM_DisplayTextAnsiAvatar(benchmark::State& state) { RunDisplayText(state, MixedStream()); }
void BM_DisplayTextPlainLines(benchmark::State& state) { RunDisplayText(state, PlainLines()); }
void BM_DisplayCharAnsiAvatar(benchmark::State& state) { RunDisplayChar(state, MixedStream()); }

void BM_LibvtermAnsi(benchmark::State& state) {
  const std::string& stream = AnsiStream();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    // Fed as a stream in 4 KiB pieces, as a terminal reads its line.
    for (size_t at = 0; at < stream.size(); at += 4096)
      vterm_input_write(vt, stream.data() + at, std::min<size_t>(4096, stream.size() - at));
    char discard[4096];
    while (vterm_output_read(vt, discard, sizeof discard) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  vterm_free(vt);
}

// The floor of the plain-text figure: each byte put into a cell beside an attribute,
// rows turned over at each line's end, nothing looked at.
void BM_CellCopyPlainLines(benchmark::State& state) {
  const std::string& stream = PlainLines();
  static uint8_t cells[25][160];
  for (auto _ : state) {
    size_t row = 0, col = 0;
    for (char c : stream) {
      if (c == '\n') {
        row = (row + 1) % 25;
        col = 0;
      } else if (col < 80) {
        cells[row][2 * col] = static_cast<uint8_t>(c);
        cells[row][2 * col + 1] = 7;
        ++col;
      }
    }
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_DisplayCharAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_CellCopyPlainLines)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextAnsiAvatar)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextPlainLines)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayCharAnsiAvatar)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_LibvtermAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  std::printf("emulator corpus: %zu bytes ANSI, %zu bytes ANSI+AVATAR\n", AnsiStream().size(),
              MixedStream().size());
  // DisplayText is the path the door's output takes; DisplayChar, byte by byte, is
  // shown beside it.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"BM_DisplayTextAnsi", "BM_LibvtermAnsi", 6.0},
                                  {"BM_DisplayTextAnsiAvatar", "BM_LibvtermAnsi", 6.0},
                                  {"BM_DisplayCharAnsi", "BM_LibvtermAnsi", 0},
                                  {"BM_DisplayTextPlainLines", "BM_CellCopyPlainLines", 0, 500}});
}
