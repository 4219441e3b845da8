// The PC's 8x16 text-mode glyphs, for pictures of the screen, read at run time
// from Debian's console-data fonts: cp865-8x16 has the VGA design, and
// default8x16 supplies the three codes where CP865 differs from CP437 (0x9B, 0x9D,
// 0xAF), found through its Unicode table. Each font is a PSF1 file, gzipped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One PSF1 font as parsed: count glyphs of height rows, one byte a row (8 pixels
/// wide, bit 7 leftmost), and for each glyph the code points its table names.
struct PsfFont {
  int count = 0;
  int height = 0;
  std::vector<uint8_t> bitmaps;                // count * height bytes
  std::vector<std::vector<uint32_t>> unicode;  // per glyph; empty without a table

  /// The glyph the table gives for the code point, or -1.
  int GlyphFor(uint32_t code_point) const;
};

/// Parses the bytes of an uncompressed PSF1 font; false with *err when they are
/// not one (or its glyphs are not 8 pixels wide, as PSF1's always are).
[[nodiscard]] bool ParsePsf1(std::string_view bytes, PsfFont* font, std::string* err);

class ConsoleFont {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;
  /// Where console-data puts its fonts, and the two this reads.
  static constexpr const char* kFontDir = "/usr/share/consolefonts/";
  static constexpr const char* kVgaFont = "cp865-8x16.psf.gz";
  static constexpr const char* kUnicodeFont = "default8x16.psf.gz";

  /// Reads both fonts from dir (ending in '/'); false with *err naming the file
  /// and why.
  [[nodiscard]] bool Load(const std::string& dir, std::string* err);
  /// The 16 rows of the glyph of a PC character, bit 7 the leftmost pixel.
  const uint8_t* Glyph(uint8_t ch) const { return glyphs_[ch]; }

 private:
  uint8_t glyphs_[256][kHeight] = {};
};
