// Fuzzes the host-file readers: the pure record parsers on arbitrary bytes, and
// ReadConfig / ReadExitInfo on arbitrary file contents in a temporary directory,
// through the real DOS services. Each result is checked against the byte layout.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "door/area_record.h"
#include "door/user_record.h"
#include "kit/host/door_state.h"
#include "kit/host/host_files.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"
#include "platform/screen_buffer.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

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
  Check(area.Name == Field(area_bytes.bytes, 0, 40));
  Check(area.Attribute == area_bytes.bytes[43] && area.Level == Word(area_bytes.bytes, 48));
  for (int k = 0; k < 4; ++k) Check(area.Flags[k] == area_bytes.bytes[50 + k]);

  Padded<kUserRecordSize> user_bytes(data, size);
  UserRecord user = ParseUserRecord(user_bytes.bytes);
  Check(user.Name == Field(user_bytes.bytes, 0, 35));
  Check(user.Location == Field(user_bytes.bytes, 36, 25));
  Check(user.LastLoginFirst == Field(user_bytes.bytes, 104, 5));
  Check(user.LastLoginSecond == Field(user_bytes.bytes, 110, 9));
  Check(user.Level == Word(user_bytes.bytes, 132) && user.XiRecord == Word(user_bytes.bytes, 153));
  for (int k = 0; k < 4; ++k) Check(user.Flags[k] == user_bytes.bytes[120 + k]);

  Padded<kUserXiRecordSize> xi_bytes(data, size);
  Check(ParseUserXiRecord(xi_bytes.bytes).Handle == Field(xi_bytes.bytes, 0, 35));
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = fopen(name, "wb");
  Check(f != nullptr);
  Check(fwrite(data, 1, size, f) == size);
  fclose(f);
}

// The image holds the file's first bytes and zeros after them.
template <size_t N>
void CheckImage(const std::array<uint8_t, N>& image, const uint8_t* data, size_t size) {
  size_t n = std::min(size, N);
  Check(memcmp(image.data(), data, n) == 0);
  Check(std::all_of(image.begin() + static_cast<long>(n), image.end(),
                    [](uint8_t b) { return b == 0; }));
}

void FuzzReaders(const uint8_t* data, size_t size) {
  ResetDoorState();
  WriteFile("CONFIG.RA", data, size);
  Check(ReadConfig() == (size > 0));
  CheckImage(g_door.ConfigRec, data, size);
  Check(g_door.ConfigVersion == (size >= 2 ? Word(data, 0) : size == 1 ? data[0] : 0));
  Check(g_door.ErrorLogName.size() <= 127);

  WriteFile("EXITINFO.BBS", data, size);
  Check(ReadExitInfo() == (size > 0));
  CheckImage(g_door.ExitInfoRec, data, size);
  Check(g_door.GraphicsMode <= 2);
  Check(g_door.ScreenLines == (size > 389 ? data[389] : 0));
}

char g_dir[] = "/tmp/pardavel-fuzz-XXXXXX";

void RemoveDir() {
  if (chdir("/") != 0) return;
  std::string base(g_dir);
  unlink((base + "/CONFIG.RA").c_str());
  unlink((base + "/EXITINFO.BBS").c_str());
  rmdir(g_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers look in the current directory first ("RA" stays unset).
  if (mkdtemp(g_dir) == nullptr || chdir(g_dir) != 0) abort();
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
  FuzzReaders(data, std::min<size_t>(size, 4000));
  return 0;
}
