#include "textfile/byte_word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace iso2tlv {
namespace {

// The short text as a word must be the text followed by 0 bytes, read
// whole, for every length, from a buffer that ends right behind the text
// (so that a read past it would show under the sanitizers).
TEST(ByteWord, AShortTextIsReadWithZeroBytesBehindIt) {
  const std::string text = "X-12.5Y7";
  for (std::size_t size = 0; size <= byteWordSize; ++size) {
    const std::string exact = text.substr(0, size);
    char padded[byteWordSize] = {};
    std::memcpy(padded, exact.data(), size);
    EXPECT_EQ(shortWordAt(exact.data(), size), wordAt(padded)) << size;
  }
  EXPECT_EQ(wordAt("ABCDEFGH") & 0xff, ByteWord{'A'});
}

// Every byte value at every place of a word, among others that lie just
// outside the range, so that a carry or borrow between bytes would show.
TEST(ByteWord, BytesInRangeTellsEveryByteApart) {
  for (unsigned value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < byteWordSize; ++place) {
      char bytes[byteWordSize];
      for (std::size_t i = 0; i < byteWordSize; ++i) bytes[i] = static_cast<char>(i % 2 == 0 ? 42 : 58);
      bytes[place] = static_cast<char>(value);
      const ByteWord marks = bytesInRange(wordAt(bytes), 43, 57);
      const ByteWord expected = value >= 43 && value <= 57 ? ByteWord{0x80} << (8 * place) : 0;
      EXPECT_EQ(marks, expected) << value << " at " << place;
      if (marks != 0) {
        EXPECT_EQ(lowestMarked(marks), place);
      }
    }
  }
}

TEST(ByteWord, AWordIsStoredLowestByteFirst) {
  char bytes[byteWordSize];
  storeWordAt(bytes, wordAt("G01 X10Y"));
  EXPECT_EQ(std::string(bytes, byteWordSize), "G01 X10Y");
}

}  // namespace
}  // namespace iso2tlv
