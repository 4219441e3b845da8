// Rendering cell by cell into colour numbers, then one call of libpng's simplified
// writer with the 16 colours as the palette (a small indexed PNG).
#include "platform/posix/screen_picture.h"

#include <png.h>

namespace {
// The VGA's default DAC values, by PC colour number (brown's green is halved).
constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void RenderCell(const ScreenBuffer::Cell& c, const ConsoleFont& font, uint8_t* top_left) {
  const auto fg = static_cast<uint8_t>(c.attr & 0x0F);
  const auto bg = static_cast<uint8_t>((c.attr >> 4) & 0x07);  // bit 7 is blink, not colour
  const uint8_t* glyph = font.Glyph(c.ch);
  for (int r = 0; r < ConsoleFont::kHeight; ++r) {
    uint8_t* px = top_left + static_cast<size_t>(r) * kPictureWidth;
    for (int b = 0; b < ConsoleFont::kWidth; ++b) px[b] = (glyph[r] & (0x80 >> b)) ? fg : bg;
  }
}
}  // namespace

Rgb VgaColour(int index) { return kVga[index & 15]; }

std::vector<uint8_t> RenderScreen(const ScreenBuffer& screen, const ConsoleFont& font) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kPictureWidth) * kPictureHeight);
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) {
      size_t offset = static_cast<size_t>(y - 1) * ConsoleFont::kHeight * kPictureWidth +
                      static_cast<size_t>(x - 1) * ConsoleFont::kWidth;
      RenderCell(screen.cell(x, y), font, pixels.data() + offset);
    }
  }
  return pixels;
}

bool WriteScreenPng(const ScreenBuffer& screen, const std::string& path, std::string* err) {
  ConsoleFont font;
  if (!font.Load(ConsoleFont::kFontDir, err)) return false;
  std::vector<uint8_t> pixels = RenderScreen(screen, font);
  uint8_t palette[16 * 3];
  for (int i = 0; i < 16; ++i) {
    palette[3 * i] = kVga[i].r;
    palette[3 * i + 1] = kVga[i].g;
    palette[3 * i + 2] = kVga[i].b;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kPictureWidth;
  image.height = kPictureHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, palette) == 0) {
    *err = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}
