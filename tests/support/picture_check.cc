// ReadPng through libpng's simplified reader; FirstWrongCell pixel by pixel.
#include "tests/support/picture_check.h"

#include <png.h>

#include "platform/posix/screen_picture.h"

namespace test_support {

// On failure *err holds libpng's message; when the second step fails the picture has already been
// resized, so its contents mean nothing.
bool ReadPng(const std::string& path, RgbPicture* picture, std::string* err) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    *err = image.message;
    return false;
  }
  // Set between the two calls: the first fills in the file's own format, and this asks the second
  // to convert to three bytes a pixel, as FirstWrongCell indexes them.
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means rows packed without padding.
  if (png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) == 0) {
    *err = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Goes row by row and stops at the first mismatch; an empty string means every pixel matched.
std::string FirstWrongCell(const RgbPicture& picture, const ScreenBuffer& screen,
                           const ConsoleFont& font) {
  // Checked first, since the pixel index below relies on this width and height.
  if (picture.width != kPictureWidth || picture.height != kPictureHeight) {
    return "the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
  }
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kColumns; ++x) {
      ScreenBuffer::Cell c = screen.cell(x, y);
      // Attribute 0x1F gives foreground 15 on background 1; bit 7 is masked off, so 0x9F expects
      // the same colours.
      const Rgb fg = VgaColour(c.attr & 0x0F), bg = VgaColour((c.attr >> 4) & 0x07);
      const uint8_t* glyph = font.Glyph(c.ch);
      for (int r = 0; r < ConsoleFont::kHeight; ++r) {
        for (int b = 0; b < ConsoleFont::kWidth; ++b) {
          const size_t px = static_cast<size_t>((y - 1) * ConsoleFont::kHeight + r) *
                                static_cast<size_t>(kPictureWidth) +
                            static_cast<size_t>((x - 1) * ConsoleFont::kWidth + b);
          const Rgb got{picture.rgb[3 * px], picture.rgb[3 * px + 1], picture.rgb[3 * px + 2]};
          // The top bit is the leftmost pixel: b = 0 tests 0x80, b = 7 tests 0x01.
          const Rgb want = (glyph[r] & (0x80 >> b)) ? fg : bg;
          if (!(got == want)) {
            return "cell " + std::to_string(x) + "," + std::to_string(y) + " (character " +
                   std::to_string(c.ch) + ", attribute " + std::to_string(c.attr) + "): pixel " +
                   std::to_string(b) + "," + std::to_string(r) + " is wrong";
          }
        }
      }
    }
  }
  return {};
}

}  // namespace test_support
