// Fuzzes the caller's line: the telnet codec and the line's two stages for each
// kind of line. The input is split at points taken from its first bytes: decoding
// in pieces must give what decoding at once gives (state carries across reads, and
// no subnegotiation, however broken or long, lets libtelnet drop or leak bytes);
// encoding byte by byte must give what encoding a block gives; data without CR
// survives telnet encode + decode, and PC text survives UTF-8 out and back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/posix/line_codec.h"
#include "platform/posix/telnet_codec.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes in pieces of step1 and step2 bytes by turns.
template <typename Codec>
void DecodeSplit(Codec& codec, const uint8_t* data, size_t size, size_t step1, size_t step2,
                 std::string* out, std::string* reply) {
  size_t at = 0;
  for (bool odd = false; at < size; odd = !odd) {
    size_t n = std::min(size - at, odd ? step2 : step1);
    codec.Decode(data + at, n, out, reply);
    at += n;
  }
}

void CheckTelnetCodec(const uint8_t* data, size_t size, size_t step1, size_t step2, bool ask) {
  std::string whole_data, whole_reply, offer;
  {
    TelnetCodec codec(ask);
    codec.Offer(&offer);
    codec.Decode(data, size, &whole_data, &whole_reply);
    CHECK(whole_data.size() <= size);
  }
  std::string split_data, split_reply;
  {
    TelnetCodec codec(ask);
    codec.Offer(&offer);
    DecodeSplit(codec, data, size, step1, step2, &split_data, &split_reply);
  }
  CHECK(split_data == whole_data);
  CHECK(split_reply == whole_reply);

  std::string plain;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\r') plain.push_back(static_cast<char>(data[i]));
  std::string encoded, decoded, reply;
  TelnetCodec codec(ask);
  codec.Encode(Bytes(plain), plain.size(), &encoded);
  codec.Decode(Bytes(encoded), encoded.size(), &decoded, &reply);
  CHECK(decoded == plain);
  CHECK(reply.empty());
}

void CheckLineCodec(const uint8_t* data, size_t size, size_t step1, size_t step2, uint8_t mode) {
  LineChoice choice;
  choice.kind = LineChoice::Kind::kFd;
  choice.telnet = (mode & 1) != 0;
  const LineChoice::Charset kCharsets[] = {LineChoice::Charset::kCp437, LineChoice::Charset::kUtf8,
                                           LineChoice::Charset::kByTerminalType};
  choice.charset = kCharsets[(mode >> 1) % 3];

  std::string whole_keys, whole_reply, split_keys, split_reply, opening;
  LineCodec whole(choice), split(choice);
  whole.Open(&opening);
  split.Open(&opening);
  whole.Decode(data, size, &whole_keys, &whole_reply);
  DecodeSplit(split, data, size, step1, step2, &split_keys, &split_reply);
  CHECK(whole_keys.size() <= size);
  CHECK(split_keys == whole_keys);
  CHECK(split_reply == whole_reply);
  whole.Choose();
  split.Choose();
  CHECK(whole.utf8() == split.utf8());

  std::string block, bytewise;
  whole.Encode(data, size, &block);
  for (size_t i = 0; i < size; ++i) split.Encode(data + i, 1, &bytewise);
  CHECK(block == bytewise);

  // Text of the PC set without control bytes or 255 comes back as it went.
  std::string text;
  for (size_t i = 0; i < size; ++i)
    if (data[i] >= 32 && data[i] != 127 && data[i] != 255)
      text.push_back(static_cast<char>(data[i]));
  LineCodec out(choice), in(choice);
  out.Choose();
  in.Choose();
  std::string wire, keys, reply;
  out.Encode(Bytes(text), text.size(), &wire);
  in.Decode(Bytes(wire), wire.size(), &keys, &reply);
  CHECK(keys == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t step1 = data[0] % 17 + 1, step2 = data[1] % 5 + 1;
  const uint8_t mode = data[2];
  data += 3;
  size -= 3;
  CheckTelnetCodec(data, size, step1, step2, (mode & 8) != 0);
  CheckLineCodec(data, size, step1, step2, mode);
  return 0;
}
