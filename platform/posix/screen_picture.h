// A picture of the 80x25 screen as the PC shows it: 8x16 cells of the VGA glyphs
// (console_font.h) in the 16 VGA colours, a blinking cell shown steady in its
// colours, written as an indexed PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/console_font.h"
#include "platform/screen_buffer.h"

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

constexpr int kPictureWidth = TextScreen::kColumns * ConsoleFont::kWidth;  // 640
constexpr int kPictureHeight = TextScreen::kRows * ConsoleFont::kHeight;   // 400

/// The VGA colour of a PC colour number (0-15).
Rgb VgaColour(int index);
/// The picture as PC colour numbers, kPictureWidth a row, top row first.
std::vector<uint8_t> RenderScreen(const ScreenBuffer& screen, const ConsoleFont& font);
/// The PNG file of a picture from RenderScreen; empty, with *err saying why, when
/// it cannot be made (zlib's own words, e.g. "insufficient memory").
std::string EncodePng(const std::vector<uint8_t>& pixels, std::string* err);
/// Reads the font from ConsoleFont::kFontDir and writes the picture to path;
/// false with *err naming what failed.
[[nodiscard]] bool WriteScreenPng(const ScreenBuffer& screen, const std::string& path,
                                  std::string* err);
