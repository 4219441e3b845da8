// Output to the caller and, through the local terminal emulator, the local screen.
#pragma once
#include <cstdint>
#include <string_view>

void SendChar(uint16_t port, uint8_t ch);
void SendString(uint16_t port, std::string_view s);
/// s, then CR LF.
void SendLine(uint16_t port, std::string_view s);
void ClearScreen(uint16_t port);
