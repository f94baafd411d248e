#include "textfile/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "textfile/failure.h"

namespace iso2tlv {

namespace {

// Every text is made here, so running out of memory always reads as a full
// text storage.
template <typename Make>
std::string makeText(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    raiseError(error::textStorageFull);
  }
}

bool isByteCode(int code) { return code >= 0 && code <= 255; }

}  // namespace

int findText(std::string_view text, std::string_view pattern) {
  // An empty text holds nothing, not even the empty pattern.
  if (text.empty()) return 0;
  // Most searches are for one byte (a letter, a dot): memchr finds it
  // without the general search's setup.
  if (pattern.size() == 1) {
    const void* at = std::memchr(text.data(), pattern.front(), text.size());
    return at == nullptr ? 0 : static_cast<int>(static_cast<const char*>(at) - text.data()) + 1;
  }
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string leftText(std::string_view text, int count) {
  if (count < 0) raiseError(error::outOfRange);
  return makeText([&] { return std::string(text.substr(0, static_cast<std::size_t>(count))); });
}

std::string textFrom(std::string_view text, int start) {
  if (start < 1) raiseError(error::outOfRange);
  const std::size_t from = std::min(static_cast<std::size_t>(start) - 1, text.size());
  return makeText([&] { return std::string(text.substr(from)); });
}

int charCode(std::string_view text) {
  if (text.empty()) raiseError(error::outOfRange);
  return static_cast<unsigned char>(text.front());
}

std::string charText(int code) {
  if (!isByteCode(code)) raiseError(error::outOfRange);
  return makeText([&] { return std::string(1, static_cast<char>(code)); });
}

std::string repeatChar(int count, int code) {
  if (!isByteCode(code) || count < 0 || count > maxTextLength) raiseError(error::outOfRange);
  return makeText(
      [&] { return std::string(static_cast<std::size_t>(count), static_cast<char>(code)); });
}

std::string joinText(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > static_cast<std::size_t>(maxTextLength))
    raiseError(error::textTooLong);
  return makeText([&] {
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first).append(second);
    return joined;
  });
}

int compareText(std::string_view first, std::string_view second) {
  // char_traits<char> compares bytes as unsigned char, as the texts need.
  const int order = first.compare(second);
  return (order > 0) - (order < 0);
}

}  // namespace iso2tlv
