// Output to the caller and, through the local terminal emulator, the local screen;
// and the emulator that output goes through, handed over by its owner.
#pragma once
#include <cstdint>
#include <string_view>

class Emulator;

/// The emulator that shows on the local screen what the caller is sent. Never
/// null: until one is handed over, an emulator on services that keep nothing.
Emulator& LocalEmulator();
/// From now on output shows through emulator, which its owner keeps alive while it
/// is set; null puts the idle one back.
void SetLocalEmulator(Emulator* emulator);

void SendChar(uint16_t port, uint8_t ch);
void SendString(uint16_t port, std::string_view s);
/// s, then CR LF.
void SendLine(uint16_t port, std::string_view s);
void ClearScreen(uint16_t port);
