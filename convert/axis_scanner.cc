#include "convert/axis_scanner.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "textfile/number.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace axisScan {

namespace {

constexpr std::size_t maxNumberText = 9;

// Where the three axis letters first occur in a line of 64 bytes or
// more, the first byte being 1; 0 for a letter that does not occur:
// looked for only until every letter has been found.
struct LetterPlaces {
  std::size_t x = 0, y = 0, z = 0;
};

LetterPlaces letterPlacesInLongLine(const char* data, std::size_t size, __m128i x, __m128i y,
                                    __m128i z) {
  LetterPlaces places;
  for (std::size_t at = 0; at < size; at += piece) {
    if (places.x != 0 && places.y != 0 && places.z != 0) break;
    const __m128i bytes = blockAt(data + at);
    const std::uint64_t inLine = size - at < piece ? lowestBits(size - at) : ~std::uint64_t{0};
    const auto firstIn = [at](std::size_t& place, std::uint64_t found) {
      if (place == 0 && found != 0) place = at + placeOfFirst(found);
    };
    firstIn(places.x, matches(bytes, x) & inLine);
    firstIn(places.y, matches(bytes, y) & inLine);
    firstIn(places.z, matches(bytes, z) & inLine);
  }
  return places;
}

// Makes the number text the run; whether that changed it.
bool takeRun(NumberText& text, std::string_view run) {
  const NumberText taken(run);
  if (taken == text) return false;
  text = taken;
  return true;
}

// An axis of a long line: its number run found in the 16 bytes behind the
// letter (data[place] being the first), of which those past the line's end
// count as no number character.
template <bool keepsValue>
void scanAxisOfLongLine(AxisState& axis, const char* data, std::size_t size, std::size_t place) {
  axis.position = static_cast<int>(place);
  if (place == 0) return;
  const std::size_t rest = size - place;
  const std::uint64_t numbers = numberCharacters(blockAt(data + place)) &
                                (rest < piece ? lowestBits(rest) : ~std::uint64_t{0});
  const auto length = static_cast<std::size_t>(std::countr_one(numbers));
  if constexpr (keepsValue)
    takeNumber(axis, data + place, length);
  else
    takeNumberText(axis, data + place, length);
}

[[gnu::target("avx2")]] inline __m256i widePieceAt(const char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2")]] inline std::uint64_t wideMatches(__m256i bytes,
                                                         const char (&letter)[32]) {
  const __m256i equal = _mm256_cmpeq_epi8(bytes, widePieceAt(letter));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(equal));
}

}  // namespace

void takeLongNumber(AxisState& axis, const char* from) {
  if (!takeRun(axis.numberText, std::string_view(from, maxNumberText)) && !cleared(axis.value))
    return;
  axis.value = singleFromText(axis.numberText.view());
}

void takeLongNumberText(AxisState& axis, const char* from) {
  takeRun(axis.numberText, std::string_view(from, maxNumberText));
}

void scanLongLine(AxisStates& axes, const ScanPieces& pieces, const char* data,
                  std::size_t size) {
  const LetterPlaces places = letterPlacesInLongLine(
      data, size, letterPiece(pieces.x), letterPiece(pieces.y), letterPiece(pieces.z));
  scanAxisOfLongLine<true>(axes[0], data, size, places.x);
  scanAxisOfLongLine<true>(axes[1], data, size, places.y);
  scanAxisOfLongLine<false>(axes[2], data, size, places.z);
}

// In one AVX2 piece. Apart, and calling nothing, so that the scan keeps no
// 32-byte aligned frame for it; the number bounds come from memory, as
// constants they would be broadcast anew on every call.
[[gnu::target("avx2"), gnu::noinline]] FirstMarks firstMarksWide(const char* data,
                                                                 const ScanPieces& pieces) {
  const __m256i bytes = widePieceAt(data);
  const __m256i shifted = _mm256_sub_epi8(bytes, widePieceAt(pieces.numberFirst));
  const __m256i inRange =
      _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, widePieceAt(pieces.numberSpan)), shifted);
  const std::uint64_t numbers = static_cast<std::uint32_t>(_mm256_movemask_epi8(inRange));
  return {wideMatches(bytes, pieces.x) | wideMatches(bytes, pieces.y) << 32,
          wideMatches(bytes, pieces.z) | numbers << 32};
}

}  // namespace axisScan

VectorWidth widestVectorWidth() {
  return __builtin_cpu_supports("avx2") ? VectorWidth::avx2 : VectorWidth::sse2;
}

ScanPieces scanPiecesOf(const AxisStates& axes, VectorWidth width) {
  ScanPieces pieces;
  std::memset(pieces.x, axes[0].letter[0], sizeof pieces.x);
  std::memset(pieces.y, axes[1].letter[0], sizeof pieces.y);
  std::memset(pieces.z, axes[2].letter[0], sizeof pieces.z);
  std::memset(pieces.numberFirst, 43, sizeof pieces.numberFirst);
  std::memset(pieces.numberSpan, 14, sizeof pieces.numberSpan);
  pieces.wide = width == VectorWidth::avx2;
  return pieces;
}

void scanLine(AxisStates& axes, std::string_view line) {
  // A copy with the slack behind it: on the stack for a line as long as
  // the reader hands out. One call, so that the scan is inlined once.
  std::string onHeap;
  char onStack[maxLineLength + lineSlack];
  char* copy = onStack;
  if (line.size() > maxLineLength) {
    onHeap.assign(line.size() + lineSlack, '\0');
    copy = onHeap.data();
  }
  line.copy(copy, line.size());
  scanReadLine(axes, scanPiecesOf(axes), {copy, line.size()});
}

}  // namespace iso2tlv
