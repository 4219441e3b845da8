// Fuzzes the host-file readers: the pure record parsers on arbitrary bytes, and
// ReadConfig / ReadExitInfo on arbitrary file contents in a temporary directory,
// through the real DOS services. Each result is checked against the byte layout.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "kit/host/door_state.h"
#include "kit/host/host_files.h"
#include "kit/host/message_areas.h"
#include "kit/host/users/ra_users.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "platform/screen_buffer.h"

namespace {

// A record of n bytes: the input, cut or padded with zeros.
template <size_t N>
struct Padded {
  uint8_t bytes[N] = {};
  Padded(const uint8_t* data, size_t size) { memcpy(bytes, data, std::min(size, N)); }
};

std::string_view Field(const uint8_t* rec, size_t offset, size_t max) {
  return std::string_view(reinterpret_cast<const char*>(rec + offset + 1),
                          std::min<size_t>(rec[offset], max));
}

uint16_t Word(const uint8_t* rec, size_t offset) {
  return static_cast<uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}

void FuzzParsers(const uint8_t* data, size_t size) {
  Padded<kAreaRecordSize> area_bytes(data, size);
  AreaRecord area = ParseAreaRecord(area_bytes.bytes);
  CHECK(area.Name == Field(area_bytes.bytes, 0, 40));
  CHECK(area.Attribute == area_bytes.bytes[43] && area.Level == Word(area_bytes.bytes, 48));
  for (int k = 0; k < 4; ++k) CHECK(area.Flags[k] == area_bytes.bytes[50 + k]);

  Padded<kUserRecordSize> user_bytes(data, size);
  RaUserRecord ra = ParseUserRecord(user_bytes.bytes);
  const UserRecord& user = ra.user;
  CHECK(user.Name == Field(user_bytes.bytes, 0, 35));
  CHECK(user.Location == Field(user_bytes.bytes, 36, 25));
  CHECK(user.LastLoginFirst == Field(user_bytes.bytes, 104, 5));
  CHECK(user.LastLoginSecond == Field(user_bytes.bytes, 110, 9));
  CHECK(user.Level == Word(user_bytes.bytes, 132) && ra.XiRecord == Word(user_bytes.bytes, 153));
  for (int k = 0; k < 4; ++k) CHECK(user.Flags[k] == user_bytes.bytes[120 + k]);

  Padded<kUserXiRecordSize> xi_bytes(data, size);
  CHECK(ParseUserXiHandle(xi_bytes.bytes) == Field(xi_bytes.bytes, 0, 35));
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = fopen(name, "wb");
  CHECK(f != nullptr);
  CHECK(fwrite(data, 1, size, f) == size);
  fclose(f);
}

// The image holds the file's first bytes when the file held a whole image; a file
// cut short counts for nothing and leaves it zero.
template <size_t N>
void CheckImage(const std::array<uint8_t, N>& image, const uint8_t* data, size_t size) {
  if (size >= N) {
    CHECK(memcmp(image.data(), data, N) == 0);
  } else {
    CHECK(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
  }
}

void FuzzReaders(const uint8_t* data, size_t size) {
  ResetDoorState();
  WriteFile("CONFIG.RA", data, size);
  const bool whole_config = size >= config_ra::kImageSize;
  CHECK(ReadConfig() == whole_config);
  CheckImage(g_door.images.ConfigRec, data, size);
  CHECK(g_door.settings.ConfigVersion == (whole_config ? Word(data, 0) : 0));
  CHECK(g_door.settings.ErrorLogName.size() <= 127);

  WriteFile("EXITINFO.BBS", data, size);
  const bool whole_exit_info = size >= exitinfo_bbs::kImageSize;
  CHECK(ReadExitInfo() == whole_exit_info);
  CheckImage(g_door.images.ExitInfoRec, data, size);
  CHECK(g_door.settings.GraphicsMode <= 2);
  CHECK(g_door.settings.ScreenLines == (whole_exit_info ? data[389] : 0));
}

// In memory where the system has it: the files change on every run.
std::filesystem::path g_dir;
std::filesystem::path g_home;

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

std::filesystem::path MakeScratchDir() {
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    std::filesystem::path dir = base / ("pardavel-fuzz-" + std::to_string(rd()));
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers look in the current directory first ("RA" stays unset).
  g_dir = MakeScratchDir();
  // The readers look in the current directory; it is entered for each input only,
  // so the fuzzer's own relative paths (corpus, -jobs logs) keep their meaning.
  g_home = std::filesystem::current_path();
  atexit(RemoveDir);
  unsetenv("RA");
  static char program[] = "pardavel";
  static char* argv[] = {program, nullptr};
  static PosixDos dos(1, argv);
  static ScreenBuffer screen;
  Machine machine = TheMachine();
  machine.dos = &dos;
  machine.screen = &screen;
  SetMachine(machine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzParsers(data, size);
  std::error_code ec;
  std::filesystem::current_path(g_dir, ec);
  CHECK(!ec);
  FuzzReaders(data, std::min<size_t>(size, 4000));
  std::filesystem::current_path(g_home, ec);
  CHECK(!ec);
  return 0;
}
