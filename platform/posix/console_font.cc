// PSF1: two magic bytes (36 04), a mode byte (bit 0: 512 glyphs; bits 1 or 2: a
// Unicode table follows) and the glyph height, then the bitmaps, then for each
// glyph little-endian 16-bit code points ended by FFFF (FFFE starts sequences,
// which a single cell never needs). The file is read through zlib, which also
// reads a font that is not compressed.
#include "platform/posix/console_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "base/cp437.h"

namespace {
constexpr uint8_t kMagic0 = 0x36, kMagic1 = 0x04;
constexpr uint8_t kMode512 = 0x01, kModeHasTable = 0x02, kModeSequences = 0x04;
constexpr uint16_t kSeparator = 0xFFFF, kSequenceStart = 0xFFFE;
constexpr size_t kHeaderSize = 4;
constexpr size_t kMaxFontBytes = 1 << 20;
// The codes where CP865 shows other letters than CP437: the cent, yen and
// right-guillemet glyphs come from the Unicode font.
constexpr uint8_t kNotInCp865[] = {0x9B, 0x9D, 0xAF};

bool ReadGzip(const std::string& path, std::string* bytes, std::string* err) {
  errno = 0;
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = path + ": " + std::strerror(errno != 0 ? errno : ENOMEM);
    return false;
  }
  bytes->clear();
  char buf[8192];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0 && bytes->size() < kMaxFontBytes) {
    bytes->append(buf, static_cast<size_t>(n));
  }
  int code = 0;
  std::string why = n < 0 ? gzerror(f, &code) : "";
  if (code == Z_ERRNO) why = std::strerror(errno);
  gzclose(f);
  if (n < 0) *err = path + ": " + why;
  return n >= 0;
}

void ReadTable(std::string_view table, PsfFont* font) {
  font->unicode.assign(static_cast<size_t>(font->count), {});
  size_t glyph = 0;
  bool in_sequence = false;
  for (size_t i = 0; i + 1 < table.size() && glyph < font->unicode.size(); i += 2) {
    auto v = static_cast<uint16_t>(static_cast<uint8_t>(table[i]) |
                                   static_cast<uint8_t>(table[i + 1]) << 8);
    if (v == kSeparator) {
      ++glyph;
      in_sequence = false;
    } else if (v == kSequenceStart) {
      in_sequence = true;
    } else if (!in_sequence) {
      font->unicode[glyph].push_back(v);
    }
  }
}

}  // namespace

int PsfFont::GlyphFor(uint32_t code_point) const {
  for (size_t g = 0; g < unicode.size(); ++g) {
    for (uint32_t u : unicode[g]) {
      if (u == code_point) return static_cast<int>(g);
    }
  }
  return -1;
}

bool ParsePsf1(std::string_view bytes, PsfFont* font, std::string* err) {
  if (bytes.size() < kHeaderSize || static_cast<uint8_t>(bytes[0]) != kMagic0 ||
      static_cast<uint8_t>(bytes[1]) != kMagic1) {
    *err = "not a PSF1 font";
    return false;
  }
  const auto mode = static_cast<uint8_t>(bytes[2]);
  font->height = static_cast<uint8_t>(bytes[3]);
  font->count = (mode & kMode512) ? 512 : 256;
  const size_t size = static_cast<size_t>(font->count) * static_cast<size_t>(font->height);
  if (font->height == 0 || bytes.size() < kHeaderSize + size) {
    *err = "a PSF1 font cut short";
    return false;
  }
  font->bitmaps.assign(bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + size);
  font->unicode.clear();
  if (mode & (kModeHasTable | kModeSequences)) ReadTable(bytes.substr(kHeaderSize + size), font);
  return true;
}

bool ConsoleFont::Load(const std::string& dir, std::string* err) {
  PsfFont vga, unicode;
  std::string bytes, why;
  for (auto [name, font] : {std::pair{kVgaFont, &vga}, std::pair{kUnicodeFont, &unicode}}) {
    std::string path = dir + name;
    if (!ReadGzip(path, &bytes, err)) return false;
    if (!ParsePsf1(bytes, font, &why) || font->height != kHeight || font->count < 256) {
      *err = path + ": " + (why.empty() ? "not an 8x16 font of 256 glyphs" : why);
      return false;
    }
  }
  for (int ch = 0; ch < 256; ++ch) {
    std::memcpy(glyphs_[ch], &vga.bitmaps[static_cast<size_t>(ch) * kHeight], kHeight);
  }
  for (uint8_t ch : kNotInCp865) {
    int g = unicode.GlyphFor(Cp437CodePoint(ch));
    if (g < 0) {
      *err = dir + kUnicodeFont + ": no glyph for the character " + std::to_string(ch);
      return false;
    }
    std::memcpy(glyphs_[ch], &unicode.bitmaps[static_cast<size_t>(g) * kHeight], kHeight);
  }
  return true;
}
