// The console font behind the pictures: the PSF1 parse (bytes in, glyphs and the
// Unicode table out), the loading of the two fonts with the three glyphs that come
// from the Unicode font, its errors, and the VGA glyphs of the installed
// console-data fonts the programs read at run time.
#include "platform/posix/console_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/scoped_temp_dir.h"

namespace {

// A PSF1 font of `count` glyphs of `height` rows, glyph g made of rows all equal
// to fill(g); table: for each glyph its code points (empty: no table).
std::string Psf1(int count, int height, uint8_t (*fill)(int),
                 const std::vector<std::vector<uint16_t>>& table = {}) {
  std::string bytes = {0x36, 0x04,
                       static_cast<char>((count == 512 ? 1 : 0) | (table.empty() ? 0 : 2)),
                       static_cast<char>(height)};
  for (int g = 0; g < count; ++g)
    bytes.append(static_cast<size_t>(height), static_cast<char>(fill(g)));
  for (size_t g = 0; g < table.size(); ++g) {
    for (uint16_t u : table[g]) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
    }
    bytes += "\xff\xff";
  }
  return bytes;
}

uint8_t ByIndex(int g) { return static_cast<uint8_t>(g); }
uint8_t Inverted(int g) { return static_cast<uint8_t>(~g); }

bool WriteGzip(const std::string& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())) ==
            static_cast<int>(bytes.size());
  return gzclose(f) == Z_OK && ok;
}

// The Unicode font's table: ¢ on glyph 10, ¥ on 11, » on 12 (12 also after a
// sequence, which a single cell never uses).
std::vector<std::vector<uint16_t>> UnicodeTable(bool with_yen = true) {
  std::vector<std::vector<uint16_t>> table(256);
  table[10] = {0x00A2};
  if (with_yen) table[11] = {0x00A5};
  table[12] = {0x00BB, 0xFFFE, 0x0041, 0x0301};
  table[65] = {0x0041};
  return table;
}

TEST(Psf1, ParsesGlyphsAndTheUnicodeTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    int count, height;
    uint32_t code_point;
    int glyph;  // GlyphFor(code_point)
  };
  const Case cases[] = {
      {"not a font", "hello, world", false, 0, 0, 0, 0},
      {"too short for its glyphs", Psf1(256, 16, ByIndex).substr(0, 2000), false, 0, 0, 0, 0},
      {"256 glyphs, no table", Psf1(256, 16, ByIndex), true, 256, 16, 0x41, -1},
      {"a table", Psf1(256, 16, ByIndex, UnicodeTable()), true, 256, 16, 0xA5, 11},
      {"a sequence is not a cell's", Psf1(256, 16, ByIndex, UnicodeTable()), true, 256, 16, 0x301,
       -1},
      {"512 glyphs of 8 rows", Psf1(512, 8, ByIndex), true, 512, 8, 0x41, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsfFont font;
    std::string err;
    ASSERT_EQ(ParsePsf1(c.bytes, &font, &err), c.ok) << err;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    EXPECT_EQ(font.count, c.count);
    EXPECT_EQ(font.height, c.height);
    EXPECT_EQ(font.bitmaps[static_cast<size_t>(7 * c.height)], 7);
    EXPECT_EQ(font.GlyphFor(c.code_point), c.glyph);
  }
}

TEST(ConsoleFontTest, ThreeGlyphsComeFromTheUnicodeFont) {
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.error();
  ASSERT_TRUE(WriteGzip(dir.Sub(ConsoleFont::kVgaFont), Psf1(256, 16, ByIndex)));
  ASSERT_TRUE(
      WriteGzip(dir.Sub(ConsoleFont::kUnicodeFont), Psf1(256, 16, Inverted, UnicodeTable())));
  ConsoleFont font;
  std::string err;
  ASSERT_TRUE(font.Load(dir.path(), &err)) << err;
  struct Case {
    uint8_t ch;
    uint8_t row;
  };
  const Case cases[] = {
      {0x41, 0x41},
      {0x9A, 0x9A},
      {0x9B, static_cast<uint8_t>(~10)},  // the cent sign
      {0x9D, static_cast<uint8_t>(~11)},  // the yen sign
      {0xAF, static_cast<uint8_t>(~12)},  // the right guillemet
      {0xB0, 0xB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    for (int r = 0; r < ConsoleFont::kHeight; ++r) EXPECT_EQ(font.Glyph(c.ch)[r], c.row);
  }
}

TEST(ConsoleFontTest, FontsThatCannotServeAreNamed) {
  struct Case {
    const char* name;
    std::string vga, unicode;  // empty: no such file
    std::string want;          // {dir} stands for the folder
  };
  const Case cases[] = {
      {"no fonts", "", "", "{dir}cp865-8x16.psf.gz: No such file or directory"},
      {"no Unicode font", Psf1(256, 16, ByIndex), "",
       "{dir}default8x16.psf.gz: No such file or directory"},
      {"not a font", "just text", Psf1(256, 16, Inverted, UnicodeTable()),
       "{dir}cp865-8x16.psf.gz: not a PSF1 font"},
      {"8x8 glyphs", Psf1(256, 8, ByIndex), Psf1(256, 16, Inverted, UnicodeTable()),
       "{dir}cp865-8x16.psf.gz: not an 8x16 font of 256 glyphs"},
      {"no yen in the table", Psf1(256, 16, ByIndex), Psf1(256, 16, Inverted, UnicodeTable(false)),
       "{dir}default8x16.psf.gz: no glyph for the character 157"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir dir;
    ASSERT_TRUE(dir.ok()) << dir.error();
    if (!c.vga.empty()) {
      ASSERT_TRUE(WriteGzip(dir.Sub(ConsoleFont::kVgaFont), c.vga));
    }
    if (!c.unicode.empty()) {
      ASSERT_TRUE(WriteGzip(dir.Sub(ConsoleFont::kUnicodeFont), c.unicode));
    }
    ConsoleFont font;
    std::string err;
    EXPECT_FALSE(font.Load(dir.path(), &err));
    std::string want = c.want;
    want.replace(want.find("{dir}"), 5, dir.path());
    EXPECT_EQ(err, want);
  }
}

// The fonts the build depends on (Debian's console-data): the VGA design.
TEST(ConsoleFontTest, TheInstalledFontsHaveTheVgaGlyphs) {
  ConsoleFont font;
  std::string err;
  ASSERT_TRUE(font.Load(ConsoleFont::kFontDir, &err)) << err;
  struct Case {
    uint8_t ch;
    const char* rows;  // 16 rows in hex
  };
  const Case cases[] = {
      {0x41, "000010386cc6c6fec6c6c6c600000000"},  // A
      {0x01, "00007e81a58181bd9981817e00000000"},  // the smiling face
      {0x9B, "0018187ec3c0c0c0c37e181800000000"},  // the cent sign, from default8x16
      {0x9D, "0000c3663c18ff18ff18181800000000"},  // the yen sign
      {0xAF, "0000000000d86c366cd8000000000000"},  // the right guillemet
      {0xB0, "11441144114411441144114411441144"},  // light shade
      {0xDB, "ffffffffffffffffffffffffffffffff"},  // full block
      {0x00, "00000000000000000000000000000000"},
  };
  static const char kHex[] = "0123456789abcdef";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    std::string got;
    for (int r = 0; r < ConsoleFont::kHeight; ++r) {
      got += kHex[font.Glyph(c.ch)[r] >> 4];
      got += kHex[font.Glyph(c.ch)[r] & 15];
    }
    EXPECT_EQ(got, c.rows);
  }
}

}  // namespace
