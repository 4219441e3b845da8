// Input from the caller and the local keyboard, with the inactivity watch.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/short_string.h"

bool KeyWaiting(uint16_t port);
/// Call only after KeyWaiting said true. 0 for a local extended key. Every byte of
/// the caller's line is a key here; the two waits below drop the caller's cursor
/// and function keys (ESC [ or ESC O sequences, and ESC alone) whole, and the
/// local keyboard's Esc.
uint8_t GetChar(uint16_t port);
void InputLine(uint16_t port, ShortString<255>& line, uint8_t max_len);
/// A key whose capital is in allowed (first 30 characters), as typed; def after a
/// time-out, a passed deadline or a lost carrier.
uint8_t AskKey(uint16_t port, std::string_view allowed, uint8_t def);
