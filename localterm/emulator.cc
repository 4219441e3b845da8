// PLACEHOLDER until the emulator is built: the owner replaces this whole file.
#include "localterm/emulator.h"

#include "platform/machine.h"

namespace {
bool g_noise_off = false;
bool g_colors_locked = false;
}  // namespace

void InitEmulator() {}
void DisplayChar(uint8_t ch) {
  if (TheMachine().screen) TheMachine().screen->WriteChar(ch);
}
bool NoiseOff() { return g_noise_off; }
void SetNoiseOff(bool off) { g_noise_off = off; }
bool AvatarColorsLocked() { return g_colors_locked; }
void SetAvatarColorsLocked(bool locked) { g_colors_locked = locked; }
