// The PC character set (code page 437) as UTF-8, with the screen glyphs for the
// control codes 1-31 and 127 that the text screen shows.
#pragma once
#include <cstdint>
#include <string_view>

/// The UTF-8 form of the glyph of ch; 0 is shown as a blank.
std::string_view Cp437ToUtf8(uint8_t ch);
