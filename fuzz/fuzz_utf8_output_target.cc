// Fuzzes the UTF-8 output stage of a VT-family caller's line on its own: the
// door's bytes as one block, in pieces of sizes taken from the input's first bytes
// (across the block path's runs and its state between calls), and byte by byte
// must all give the same bytes, and those bytes are well-formed UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/posix/line_codec.h"

namespace {

// Well-formed UTF-8: each lead byte followed by as many continuation bytes as it says.
bool WellFormed(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<uint8_t>(s[i]);
    size_t more = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        more = 1;
      } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
      } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
      } else {
        return false;
      }
    }
    if (i + more >= s.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t step1 = data[0] % 300 + 1, step2 = data[1] % 7 + 1;
  data += 2;
  size -= 2;

  std::string block, pieces, bytewise;
  Utf8Output whole, split, single;
  whole.PutBlock(data, size, &block);
  size_t at = 0;
  for (bool odd = false; at < size; odd = !odd) {
    const size_t n = std::min(size - at, odd ? step2 : step1);
    split.PutBlock(data + at, n, &pieces);
    at += n;
  }
  for (size_t i = 0; i < size; ++i) single.Put(data[i], &bytewise);
  CHECK(block == bytewise);
  CHECK(pieces == bytewise);
  CHECK(WellFormed(bytewise));
  return 0;
}
