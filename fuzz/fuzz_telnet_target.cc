// Fuzzes the telnet codec of the caller's line. The input is split at points taken
// from its first bytes: decoding in pieces must give what decoding at once gives
// (state carries across reads), and data without CR must survive encode + decode.
// The split property holds for well-formed streams only: on a protocol error inside
// a subnegotiation libtelnet drops the rest of that read, so such bytes are first
// mended into a well-formed stream (the error path itself still runs in the
// encode + decode and whole-stream checks, which look for crashes and leaks).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/posix/telnet_codec.h"

namespace {

// Inside IAC SB ... IAC SE only IAC IAC and IAC SE are allowed; anything else after
// an IAC there becomes SE. Options whose subnegotiation libtelnet parses itself
// (TTYPE, ENVIRON, NEW-ENVIRON, MSSP, COMPRESS2, ZMP) become option 0.
std::string WellFormed(const uint8_t* data, size_t size) {
  enum { kData, kIac, kOption, kSbOption, kSbData, kSbIac } state = kData;
  std::string out(reinterpret_cast<const char*>(data), size);
  for (char& c : out) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (state) {
      case kData: state = b == 255 ? kIac : kData; break;
      case kIac: state = b == 250 ? kSbOption : (b >= 251 && b <= 254) ? kOption : kData; break;
      case kOption: state = kData; break;
      case kSbOption:
        if (b == 24 || b == 36 || b == 39 || b == 70 || b == 86 || b == 93) c = 0;
        state = kSbData;
        break;
      case kSbData: state = b == 255 ? kSbIac : kSbData; break;
      case kSbIac:
        if (b != 255 && b != 240) c = static_cast<char>(240);
        state = b == 255 ? kSbData : kData;
        break;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t step1 = data[0] % 17 + 1, step2 = data[1] % 5 + 1;
  data += 2;
  size -= 2;

  {
    std::string raw_data, raw_reply;
    TelnetCodec codec;
    codec.Decode(data, size, &raw_data, &raw_reply);
    CHECK(raw_data.size() <= size);
  }
  const std::string mended = WellFormed(data, size);
  data = reinterpret_cast<const uint8_t*>(mended.data());

  std::string whole_data, whole_reply;
  {
    TelnetCodec codec;
    codec.Decode(data, size, &whole_data, &whole_reply);
  }

  std::string split_data, split_reply;
  {
    TelnetCodec codec;
    size_t at = 0;
    for (bool odd = false; at < size; odd = !odd) {
      size_t n = std::min(size - at, odd ? step2 : step1);
      codec.Decode(data + at, n, &split_data, &split_reply);
      at += n;
    }
  }
  CHECK(split_data == whole_data);
  CHECK(split_reply == whole_reply);

  std::string plain;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\r') plain.push_back(static_cast<char>(data[i]));
  std::string encoded, decoded, reply;
  TelnetCodec codec;
  codec.Encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), &encoded);
  codec.Decode(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(), &decoded, &reply);
  CHECK(decoded == plain);
  CHECK(reply.empty());
  return 0;
}
