// Fields of the host's binary records: little-endian numbers and length-prefixed
// strings, read without ever going past the field or the record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

/// The 16-bit little-endian number at offset; bytes past size read as 0.
constexpr uint16_t LeWord(const uint8_t* bytes, size_t size, size_t offset) {
  uint8_t lo = offset < size ? bytes[offset] : 0;
  uint8_t hi = offset + 1 < size ? bytes[offset + 1] : 0;
  return static_cast<uint16_t>(lo | (hi << 8));
}

/// The byte at offset; past size, 0.
constexpr uint8_t FieldByte(const uint8_t* bytes, size_t size, size_t offset) {
  return offset < size ? bytes[offset] : 0;
}

/// A length-prefixed string field of field_size bytes (length byte included) at
/// offset in a record of record_size bytes; a length byte beyond the field is cut
/// at field_size - 1, and nothing past the record is read.
inline std::string_view ImageString(const uint8_t* record, size_t record_size, size_t offset,
                                    size_t field_size) {
  if (field_size == 0 || offset >= record_size) return {};
  size_t avail = record_size - offset - 1;
  size_t len = record[offset];
  if (len > field_size - 1) len = field_size - 1;
  if (len > avail) len = avail;
  return std::string_view(reinterpret_cast<const char*>(record + offset + 1), len);
}
