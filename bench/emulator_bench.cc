// Local terminal emulator throughput: DisplayChar over more than 1 MB of real art
// (the corpus's ANSI and AVATAR files, SAUCE records left out, repeated) on a
// screen buffer, beside libvterm fed the same ANSI bytes on an 80x25 screen; and
// plain text lines beside a plain C floor that finds each line's end with memchr
// and stores the cells 16 at a time, checked to leave the very same screen.
#include <benchmark/benchmark.h>
#include <vterm.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// The floor of the plain-text figure: the least the job needs, for text that holds
// no control byte but CR LF. Each line's end found with memchr, its glyphs stored
// into the cells beside the attribute 16 at a time, the cursor wrapping at the
// window's last column; a line feed at the bottom turns the rows over and blanks
// the new one. The window is rows 1-24, as the status line leaves it.
class PlainFloor {
 public:
  static constexpr int kRows = 24, kColumns = 80;
  PlainFloor() {
    for (int r = 0; r < kRows; ++r) {
      row_of_[r] = r;
      Blank(r);
    }
  }
  void Show(const uint8_t* s, size_t n) {
    const uint8_t* end = s + n;
    while (s < end) {
      const auto* cr =
          static_cast<const uint8_t*>(std::memchr(s, '\r', static_cast<size_t>(end - s)));
      const uint8_t* stop = cr != nullptr ? cr : end;
      while (s < stop) {
        const size_t k = std::min<size_t>(static_cast<size_t>(stop - s), kColumns - cx_);
        Store(cells_[row_of_[cy_]] + 2 * cx_, s, k);
        cx_ += k;
        s += k;
        if (cx_ == kColumns) {
          cx_ = 0;
          LineFeed();
        }
      }
      if (cr == nullptr) break;
      cx_ = 0;
      s = cr + 1;
      if (s < end && *s == '\n') {
        LineFeed();
        ++s;
      }
    }
  }
  // The cell (character, attribute) at 1-based screen coordinates.
  std::pair<uint8_t, uint8_t> cell(int x, int y) const {
    const uint8_t* c = cells_[row_of_[y - 1]] + 2 * (x - 1);
    return {c[0], c[1]};
  }
  size_t cursor_x() const { return cx_ + 1; }
  int cursor_y() const { return cy_ + 1; }

 private:
  void Store(uint8_t* cells, const uint8_t* text, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i attrs = _mm_set1_epi8(kAttr);
    for (; i + 16 <= n; i += 16) {
      const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * i), _mm_unpacklo_epi8(glyphs, attrs));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * i + 16),
                       _mm_unpackhi_epi8(glyphs, attrs));
    }
#endif
    for (; i < n; ++i) {
      cells[2 * i] = text[i];
      cells[2 * i + 1] = kAttr;
    }
  }
  void Blank(int r) {
    uint8_t* c = cells_[row_of_[r]];
#if defined(__SSE2__)
    static_assert(kColumns % 8 == 0, "a row is whole stores of eight cells");
    const __m128i blanks = _mm_set1_epi16(static_cast<int16_t>(' ' | (kAttr << 8)));
    for (size_t x = 0; x < kColumns; x += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 2 * x), blanks);
#else
    for (size_t x = 0; x < kColumns; ++x) {
      c[2 * x] = ' ';
      c[2 * x + 1] = kAttr;
    }
#endif
  }
  void LineFeed() {
    if (cy_ < kRows - 1) {
      ++cy_;
      return;
    }
    const int top = row_of_[0];
    std::memmove(row_of_, row_of_ + 1, sizeof row_of_[0] * (kRows - 1));
    row_of_[kRows - 1] = top;
    Blank(kRows - 1);
  }

  static constexpr uint8_t kAttr = 7;
  uint8_t cells_[kRows][2 * kColumns];
  int row_of_[kRows];
  size_t cx_ = 0;
  int cy_ = 0;
};

void BM_PlainFloorLines(benchmark::State& state) {
  const std::string& stream = PlainLines();
  PlainFloor floor;
  for (auto _ : state) {
    floor.Show(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    benchmark::DoNotOptimize(floor);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// The floor does the emulator's job: after the same stream, the same cells and cursor.
bool PlainFloorMatches() {
  const std::string& stream = PlainLines();
  EmulatorOnScreen on;
  PlainFloor floor;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t at = 0; at < stream.size(); at += 255)
    on.emulator().DisplayText(bytes + at, std::min<size_t>(255, stream.size() - at));
  floor.Show(bytes, stream.size());
  for (int y = 1; y <= PlainFloor::kRows; ++y) {
    for (int x = 1; x <= PlainFloor::kColumns; ++x) {
      const ScreenBuffer::Cell c = on.screen().cell(x, y);
      if (std::pair<uint8_t, uint8_t>{c.ch, c.attr} != floor.cell(x, y)) return false;
    }
  }
  return static_cast<int>(floor.cursor_x()) == on.screen().cursor_x() &&
         floor.cursor_y() == on.screen().cursor_y();
}

BENCHMARK(BM_DisplayCharAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_PlainFloorLines)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextAnsiAvatar)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayTextPlainLines)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_DisplayCharAnsiAvatar)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);
BENCHMARK(BM_LibvtermAnsi)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  std::printf("emulator corpus: %zu bytes ANSI, %zu bytes ANSI+AVATAR\n", AnsiStream().size(),
              MixedStream().size());
  const bool same = PlainFloorMatches();
  std::printf("plain text: the floor leaves %s\n",
              same ? "the same screen as the emulator" : "ANOTHER SCREEN");
  // DisplayText is the path the door's output takes; DisplayChar, byte by byte, is
  // shown beside it.
  const int status =
      RunBenchmarksWithRatios(argc, argv,
                              {{"BM_DisplayTextAnsi", "BM_LibvtermAnsi", 8.0},
                               {"BM_DisplayTextAnsiAvatar", "BM_LibvtermAnsi", 6.0},
                               {"BM_DisplayCharAnsi", "BM_LibvtermAnsi", 0},
                               {"BM_DisplayTextPlainLines", "BM_PlainFloorLines", 0.5}});
  return same ? status : 1;
}
