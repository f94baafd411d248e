#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textfile/byte_word.h"

namespace iso2tlv {

// An axis word's number text, at most 9 bytes (15 fit), held in place in
// 16 bytes: the bytes past the text are always 0, so two texts compare as
// two 16-byte blocks, and a writer may copy all 16 bytes and keep `size()`
// of them. Reads as a std::string_view; joins with std::string by "+".
class NumberText {
 public:
  static constexpr std::size_t capacity = 15;

  NumberText() = default;
  NumberText(std::string_view text) { assign(text); }
  NumberText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  // The first 15 bytes of text; the scanner never gives more than 9.
  void assign(std::string_view text) {
    const std::size_t size = text.size() < capacity ? text.size() : capacity;
    std::memset(bytes_, 0, capacity);
    copyShort(bytes_, text.data(), size);
    size_ = static_cast<std::uint8_t>(size);
  }

  // Whether the text is the first `size` bytes (at most 8) of word, the
  // lowest first, whose bytes above them are 0; and making it so. Two
  // words compared or stored, no byte-wise copy.
  bool holdsWord(ByteWord word, std::size_t size) const {
    return wordAt(bytes_) == word && wordAt(bytes_ + byteWordSize) == ByteWord{size} << 56;
  }
  void assignWord(ByteWord word, std::size_t size) {
    storeWordAt(bytes_, word);
    storeWordAt(bytes_ + byteWordSize, ByteWord{size} << 56);
  }

  std::string_view view() const { return {bytes_, size_}; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  // 16 bytes may be read from here: the text, then 0 bytes and the length.
  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return bytes_; }
  const char* end() const { return bytes_ + size_; }

  // Word by word: the two words are the whole of it, the length included,
  // and a library call would cost more than the compare.
  friend bool operator==(const NumberText& a, const NumberText& b) {
    return wordAt(a.bytes_) == wordAt(b.bytes_) &&
           wordAt(a.bytes_ + byteWordSize) == wordAt(b.bytes_ + byteWordSize);
  }
  friend bool operator==(const NumberText& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(std::string a, const NumberText& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const NumberText& b) {
    return std::string(a).append(b.view());
  }

 private:
  // Up to 15 bytes in at most two fixed-size copies, which cost less than
  // the library call alone; they overlap where the text is shorter.
  static void copyShort(char* to, const char* from, std::size_t size) {
    if (size >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }

  char bytes_[capacity] = {};
  std::uint8_t size_ = 0;
};
static_assert(sizeof(NumberText) == 16);

}  // namespace iso2tlv
