// The three speakers: silent, console (KIOCSOUND) and WAV. They share the wait:
// whatever the door is waiting for, its line output and the mirror go first.
// The WAV file's header is rewritten after every wait, so the file is valid even
// when the door is killed.
#include "platform/posix/speakers.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix/before_wait.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/whole_file.h"

// A call that is ending (a hang-up, the host's signal) waits no longer.
void RealSleepMs(uint16_t ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR && !HangupSeen()) {
  }
}

namespace {

class SilentSpeaker : public Speaker {
 public:
  explicit SilentSpeaker(SleepMsFn sleep) : sleep_(sleep) {}
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Delay(uint16_t ms) override {
    RunBeforeWait();
    sleep_(ms);
  }

 protected:
  SleepMsFn sleep_;
};

// The PIT behind the PC speaker counts at 1193180 Hz; KIOCSOUND takes the divisor.
class ConsoleSpeaker : public SilentSpeaker {
 public:
  ConsoleSpeaker(int fd, SleepMsFn sleep) : SilentSpeaker(sleep), fd_(fd) {}
  ~ConsoleSpeaker() override { ToneOff(); }
  bool Works() { return ioctl(fd_, KIOCSOUND, 0) == 0; }
  void ToneOn(uint16_t hz) override {
    if (hz != 0) ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(1193180 / hz));
  }
  void ToneOff() override { ioctl(fd_, KIOCSOUND, 0); }

 private:
  int fd_;
};

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class WavSpeaker : public SilentSpeaker {
 public:
  WavSpeaker(int fd, SleepMsFn sleep) : SilentSpeaker(sleep), fd_(fd) { WriteHeader(); }
  ~WavSpeaker() override {
    WriteHeader();
    close(fd_);
  }
  void ToneOn(uint16_t hz) override { hz_ = hz; }
  void ToneOff() override { hz_ = 0; }
  void Delay(uint16_t ms) override {
    AppendSamples(ms);
    WriteHeader();
    SilentSpeaker::Delay(ms);
  }

 private:
  static constexpr uint32_t kHeaderSize = 44;

  // The wave keeps its phase across waits; a running total keeps the sample
  // count exact however the waits are split.
  void AppendSamples(uint16_t ms) {
    total_ms_ += ms;
    uint64_t target = total_ms_ * kWavSampleRate / 1000;
    uint8_t chunk[4096];
    size_t used = 0;
    for (; samples_ < target; ++samples_) {
      uint8_t level = 0x80;
      if (hz_ != 0) {
        phase_ = (phase_ + hz_) % kWavSampleRate;
        level = phase_ < kWavSampleRate / 2 ? 0xC0 : 0x40;
      }
      chunk[used++] = level;
      if (used == sizeof(chunk)) {
        Append(chunk, used);
        used = 0;
      }
    }
    Append(chunk, used);
  }

  void Append(const uint8_t* data, size_t n) {
    if (n == 0 || failed_) return;
    if (lseek(fd_, static_cast<off_t>(kHeaderSize + data_bytes_), SEEK_SET) < 0 ||
        WriteWhole(fd_, data, n) != n) {
      failed_ = true;  // a full disk ends the recording, not the door
      return;
    }
    data_bytes_ += n;
  }

  void WriteHeader() {
    uint8_t h[kHeaderSize];
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, static_cast<uint32_t>(36 + data_bytes_), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);  // fmt chunk size
    PutLe(h + 20, 1, 2);   // PCM
    PutLe(h + 22, 1, 2);   // mono
    PutLe(h + 24, kWavSampleRate, 4);
    PutLe(h + 28, kWavSampleRate, 4);  // bytes per second
    PutLe(h + 32, 1, 2);               // bytes per sample
    PutLe(h + 34, 8, 2);               // bits per sample
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, static_cast<uint32_t>(data_bytes_), 4);
    if (pwrite(fd_, h, sizeof(h), 0) != static_cast<ssize_t>(sizeof(h))) failed_ = true;
  }

  int fd_;
  uint16_t hz_ = 0;
  uint32_t phase_ = 0;
  uint64_t total_ms_ = 0;
  uint64_t samples_ = 0;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
};

std::unique_ptr<Speaker> Silent(SleepMsFn sleep, std::string* err, std::string why) {
  if (err) *err = std::move(why);
  return std::make_unique<SilentSpeaker>(sleep);
}

}  // namespace

std::unique_ptr<Speaker> MakePosixSpeaker(std::string_view choice, int console_fd, std::string* err,
                                          SleepMsFn sleep) {
  if (err) err->clear();
  if (choice.empty() || choice == "none") return std::make_unique<SilentSpeaker>(sleep);
  if (choice == "console") {
    auto console = std::make_unique<ConsoleSpeaker>(console_fd, sleep);
    if (console->Works()) return console;
    int error = errno;
    return Silent(sleep, err, std::string("speaker: no console tones: ") + std::strerror(error));
  }
  if (choice.substr(0, 4) == "wav:" && choice.size() > 4) {
    std::string why;
    int fd = OpenRegularForWriting(std::string(choice.substr(4)), &why);
    if (fd >= 0) return std::make_unique<WavSpeaker>(fd, sleep);
    return Silent(sleep, err, "speaker: cannot create " + why);
  }
  return Silent(sleep, err, "speaker: unknown PARDAVEL_SPEAKER \"" + std::string(choice) + "\"");
}
