// Pictures of the screen in tests: a PNG read back as RGB, and the cell-by-cell
// check of a picture against the screen's cells: each 8x16 block the cell's glyph
// from the console font, in its foreground colour on its background colour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/console_font.h"
#include "platform/screen_buffer.h"

namespace test_support {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, rows top to bottom
};

/// False with *err when path is not a PNG that libpng can read.
bool ReadPng(const std::string& path, RgbPicture* picture, std::string* err);
/// Empty when every cell of the picture shows screen's cell; otherwise the first
/// cell that does not, and how.
std::string FirstWrongCell(const RgbPicture& picture, const ScreenBuffer& screen,
                           const ConsoleFont& font);

}  // namespace test_support
