#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iso2tlv {

// Up to 8 bytes of a text read as one word whose lowest byte is the first,
// whatever the machine's byte order, so that a few shifts and masks look at
// all of them at once.
using ByteWord = std::uint64_t;
inline constexpr std::size_t byteWordSize = sizeof(ByteWord);
inline constexpr ByteWord everyByte = 0x0101010101010101;
inline constexpr ByteWord highBits = everyByte * 0x80;
inline constexpr ByteWord lowBits = everyByte * 0x7f;
// The lowest n bytes of a word, for n from 0 to 8.
inline constexpr auto lowBytes = [] {
  std::array<ByteWord, byteWordSize + 1> bytes{};
  for (std::size_t n = 1; n <= byteWordSize; ++n) bytes[n] = bytes[n - 1] << 8 | 0xff;
  return bytes;
}();

// Fixed-size copies, which the compilers turn into single loads; the
// bytes turned round where the machine keeps the highest first.
template <typename Unsigned>
Unsigned loadAt(const char* bytes) {
  Unsigned word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    Unsigned turned = 0;
    for (std::size_t i = 0; i < sizeof word; ++i, word >>= 8) turned = (turned << 8) | (word & 0xff);
    word = turned;
  }
  return word;
}

inline ByteWord wordAt(const char* bytes) { return loadAt<ByteWord>(bytes); }

// The 8 bytes of word to bytes, the lowest first.
inline void storeWordAt(char* bytes, ByteWord word) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < byteWordSize; ++i, word >>= 8) bytes[i] = static_cast<char>(word & 0xff);
  } else {
    std::memcpy(bytes, &word, sizeof word);
  }
}

// The `size` bytes (0 to 8) from bytes, the rest of the word 0, without
// reading past them: two overlapping loads of 4, or three single bytes.
inline ByteWord shortWordAt(const char* bytes, std::size_t size) {
  if (size >= 4) {
    return loadAt<std::uint32_t>(bytes) |
           ByteWord{loadAt<std::uint32_t>(bytes + size - 4)} << (8 * (size - 4));
  }
  if (size == 0) return 0;
  const auto byte = [bytes](std::size_t i) {
    return ByteWord{static_cast<unsigned char>(bytes[i])} << (8 * i);
  };
  return byte(0) | byte(size / 2) | byte(size - 1);
}

// The high bit of every byte of word from `low` to `high` inclusive
// (0 < low <= high < 128, bytes above 127 never count). Each byte is told
// apart: neither sum nor difference carries into the next byte.
inline ByteWord bytesInRange(ByteWord word, unsigned low, unsigned high) {
  const ByteWord seven = word & lowBits;
  return (everyByte * (127 + high + 1) - seven) & (seven + everyByte * (128 - low)) & ~word &
         highBits;
}

// The index, 0 to 7, of the lowest byte whose high bit marks is set; 8
// when none is.
inline std::size_t lowestMarked(ByteWord marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace iso2tlv
