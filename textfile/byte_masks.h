#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace iso2tlv {

// 16 bytes of text compared at once, one bit of a mask a byte, the first
// byte's the lowest: SSE2, which every x86-64 processor has, so both
// builds of the program.
using ByteBlock = __m128i;

inline ByteBlock blockAt(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
// The lowest first, in the order of the text.
inline ByteBlock blockOf(std::uint64_t low, std::uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// 0xff in every byte of the block that is `byte`, 0 in the others.
inline ByteBlock bytesEqual(ByteBlock block, char byte) {
  return _mm_cmpeq_epi8(block, _mm_set1_epi8(byte));
}
// The same for the bytes below and above `byte` (below 128), where bytes
// above 127 count as below 0.
inline ByteBlock bytesBelow(ByteBlock block, char byte) {
  return _mm_cmplt_epi8(block, _mm_set1_epi8(byte));
}
inline ByteBlock bytesAbove(ByteBlock block, char byte) {
  return _mm_cmpgt_epi8(block, _mm_set1_epi8(byte));
}
// The bytes from `low` to `high`, both below 128: those that clamping
// to them leaves as they are.
inline ByteBlock bytesBetween(ByteBlock block, char low, char high) {
  const ByteBlock within =
      _mm_min_epu8(_mm_max_epu8(block, _mm_set1_epi8(low)), _mm_set1_epi8(high));
  return _mm_cmpeq_epi8(within, block);
}
inline ByteBlock either(ByteBlock a, ByteBlock b) { return _mm_or_si128(a, b); }

// 0xff in the first `count` bytes (0 to 16), 0 in the others.
inline ByteBlock firstBytes(std::size_t count) {
  static constexpr unsigned char ones[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                             0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ones + 16 - count));
}

// The sum of the block's bytes, each taken from 0 to 255.
inline std::int64_t byteSum(ByteBlock block) {
  const ByteBlock sums = _mm_sad_epu8(block, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

// Bit i for byte i of the block.
inline std::uint32_t maskOf(ByteBlock bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
}

}  // namespace iso2tlv
