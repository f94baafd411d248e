#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/number_text.h"
#include "textfile/byte_masks.h"

namespace iso2tlv {

// Whether a bore block's number texts say what the converter took from
// them: most do, and are told so at once.

// Whether the machine reads a number text that is not empty as the
// converter does: one number, all of it, a sign, digits and a point, at
// least one digit. "10," and "1-2" give 10 and 1 here; "-" and "." give 0.
// A number text holds no blank, letter or "&", only "+", ",", "-", ".",
// "/" and digits, so nothing else reads whole. All its bytes are looked at
// at once: no byte but the digits, one point and a sign first.
[[gnu::always_inline]] inline bool wholeNumber(const NumberText& text) {
  const ByteBlock block = blockAt(text.data());
  const std::uint32_t all = (std::uint32_t{1} << text.size()) - 1;
  const std::uint32_t others = maskOf(bytesBelow(block, '0')) & all;
  const std::uint32_t points = maskOf(bytesEqual(block, '.'));
  const std::uint32_t sign = text.data()[0] == '-' || text.data()[0] == '+' ? 1 : 0;
  return others != all && (others & ~points & ~sign) == 0 && (points & (points - 1)) == 0;
}
// An empty text is no number that reads otherwise.
inline bool readWhole(const NumberText& text) { return text.empty() || wholeNumber(text); }

// Two texts at once where each is at most 8 bytes, as most are: their
// first 8 bytes side by side in one block, the low byte of each mask for
// the first, the high byte for the second.
[[gnu::always_inline]] inline bool wholeNumbers(const NumberText& first,
                                                const NumberText& second) {
  constexpr std::size_t half = sizeof(ByteBlock) / 2;
  if (first.size() > half || second.size() > half) return wholeNumber(first) && wholeNumber(second);
  const ByteBlock block = _mm_unpacklo_epi64(blockAt(first.data()), blockAt(second.data()));
  // The lanes of the first n bytes, for n up to 8.
  static constexpr std::uint8_t lanes[] = {0, 0x1, 0x3, 0x7, 0xf, 0x1f, 0x3f, 0x7f, 0xff};
  const std::uint32_t all = lanes[first.size()] | std::uint32_t{lanes[second.size()]} << half;
  // The bytes behind a text are 0, below the digits.
  const std::uint32_t digits = maskOf(bytesAbove(block, '/'));
  const std::uint32_t points = maskOf(bytesEqual(block, '.'));
  const std::uint32_t signs =
      maskOf(either(bytesEqual(block, '-'), bytesEqual(block, '+'))) & (1u | 1u << half);
  const std::uint32_t pointsFirst = points & 0xff, pointsSecond = points >> half;
  const std::uint32_t morePoints =
      (pointsFirst & (pointsFirst - 1)) | (pointsSecond & (pointsSecond - 1));
  return ((all & ~digits & ~points & ~signs) | morePoints) == 0 && (digits & 0xff) != 0 &&
         (digits >> half) != 0;
}

}  // namespace iso2tlv
