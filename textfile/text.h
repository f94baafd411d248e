#pragma once

#include <string>
#include <string_view>

namespace iso2tlv {

// Texts are byte strings of 0 to 32767 bytes, code page 866, never
// translated. Positions count from 1. Every operation that makes a text
// raises error 14 when memory for it cannot be had.
inline constexpr int maxTextLength = 32767;

// Position of the first occurrence of pattern in text, byte by byte; 0 when
// absent, when the pattern is longer, or when text is empty; 1 for an empty
// pattern in a non-empty text.
int findText(std::string_view text, std::string_view pattern);
std::string leftText(std::string_view text, int count);   // count < 0: error 5
std::string textFrom(std::string_view text, int start);   // start < 1: error 5
int charCode(std::string_view text);                      // empty: error 5
std::string charText(int code);                           // outside 0..255: error 5
std::string repeatChar(int count, int code);              // error 5 out of range
std::string joinText(std::string_view first, std::string_view second);  // > 32767: error 15
// Negative, 0 or positive as first is less than, equal to or greater than
// second, bytes compared as unsigned values.
int compareText(std::string_view first, std::string_view second);

}  // namespace iso2tlv
