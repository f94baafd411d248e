#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace iso2tlv {

// How a part program's author reads a line, beside the scanner's reading:
// comments, G codes, words with their numbers.

// The line with every comment byte made a blank, so that positions stay:
// from "(" to the next ")" (or the line's end), and from a ";" outside
// brackets to the line's end.
void blankComments(std::string_view line, std::string& code);

// "+", ",", "-", ".", "/" and the digits: the bytes the scanner takes into
// a number text.
inline bool isNumberByte(char byte) { return byte >= 43 && byte <= 57; }
inline bool isCapital(char byte) { return byte >= 'A' && byte <= 'Z'; }
inline bool isLetter(char byte) { return isCapital(byte) || (byte >= 'a' && byte <= 'z'); }

// Whether the code holds the word G<number> with that number exactly (G1
// and G01 alike, G91.1 is not G91).
bool hasGCode(std::string_view code, double number);

// Whether the code holds the capital letter as a word followed by a
// number: "I" in "G2 X5 I-2.5"; the value in `value`.
bool wordValue(std::string_view code, char letter, double& value);

// Up to `length` bytes of the line from `from`, for a diagnostic; blanks
// at the end dropped.
std::string excerpt(std::string_view line, std::size_t from, std::size_t length);

// The letter's word as an author sees it: the run of letters and digits
// around position `at`, e.g. "MAX" for the X in "(MAX DEPTH)".
std::string wordAround(std::string_view line, std::size_t at);

}  // namespace iso2tlv
