// Rendering cell by cell into colour numbers, then a small indexed PNG with the 16
// colours as its palette. PNG's frame is a few chunks round one zlib stream, so the
// door writes it itself: a picture library would cost every start-up its loading.
#include "platform/posix/screen_picture.h"

#include <zlib.h>

#include "platform/posix/whole_file.h"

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
void PutBigEndian32(uint32_t v, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(const char (&type)[5], const std::string& data, std::string& out) {
  PutBigEndian32(static_cast<uint32_t>(data.size()), out);
  const size_t crc_from = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + crc_from),
              static_cast<uInt>(out.size() - crc_from));
  PutBigEndian32(static_cast<uint32_t>(crc), out);
}

// Each row of colour numbers behind filter type 0 (none), deflated as one stream;
// zlib's result code.
int DeflateRows(const std::vector<uint8_t>& pixels, std::string* out) {
  std::string rows;
  rows.reserve(pixels.size() + kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    rows.push_back('\0');
    rows.append(
        reinterpret_cast<const char*>(pixels.data()) + static_cast<size_t>(y) * kPictureWidth,
        kPictureWidth);
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  out->resize(size);
  const int rc = compress2(reinterpret_cast<Bytef*>(out->data()), &size,
                           reinterpret_cast<const Bytef*>(rows.data()),
                           static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
  out->resize(rc == Z_OK ? size : 0);
  return rc;
}

}  // namespace

std::string EncodePng(const std::vector<uint8_t>& pixels, std::string* err) {
  std::string idat;
  if (pixels.size() != static_cast<size_t>(kPictureWidth) * kPictureHeight) {
    *err = "not a picture of the screen";
    return {};
  }
  if (const int rc = DeflateRows(pixels, &idat); rc != Z_OK) {
    *err = zError(rc);
    return {};
  }
  std::string ihdr;
  PutBigEndian32(kPictureWidth, ihdr);
  PutBigEndian32(kPictureHeight, ihdr);
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed; deflate, no interlace
  std::string plte;
  for (const Rgb& c : kVga) {
    plte.push_back(static_cast<char>(c.r));
    plte.push_back(static_cast<char>(c.g));
    plte.push_back(static_cast<char>(c.b));
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk("IHDR", ihdr, png);
  PutChunk("PLTE", plte, png);
  PutChunk("IDAT", idat, png);
  PutChunk("IEND", {}, png);
  return png;
}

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
  std::string why;
  const std::string png = EncodePng(RenderScreen(screen, font), &why);
  if (png.empty()) {
    *err = path + ": " + why;
    return false;
  }
  return WriteWholeFile(path, png, err);
}
