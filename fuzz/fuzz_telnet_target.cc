// Fuzzes the telnet codec of the caller's line. The input is split at points taken
// from its first bytes: decoding in pieces must give what decoding at once gives
// (state carries across reads), and data without CR must survive encode + decode.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/posix/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t step1 = data[0] % 17 + 1, step2 = data[1] % 5 + 1;
  data += 2;
  size -= 2;

  std::string whole_data, whole_reply;
  {
    TelnetCodec codec;
    codec.Decode(data, size, &whole_data, &whole_reply);
  }
  CHECK(whole_data.size() <= size);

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
  codec.Decode(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(), &decoded,
               &reply);
  CHECK(decoded == plain);
  CHECK(reply.empty());
  return 0;
}
