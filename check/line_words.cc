#include "check/line_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "check/byte_masks.h"
#include "textfile/byte_word.h"
#include "textfile/number.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr std::size_t plainDigits = 9;

// A byte that the general reading may take on with: one of a number, or
// an exponent's letter.
bool continuesNumber(char byte) {
  return isNumberByte(byte) || byte == 'E' || byte == 'e' || byte == 'D' || byte == 'd';
}
// The number of a word of 8 digits less "0" each, the first the lowest
// byte: neighbours joined into pairs, pairs into fours, fours into the
// eight, each step a multiplication.
std::uint64_t eightDigits(ByteWord digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr ByteWord pairs = 0x000000ff000000ff;
  return ((digits & pairs) * (100 + (std::uint64_t{1000000} << 32)) +
          ((digits >> 16) & pairs) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}
constexpr std::array<double, plainDigits + 1> powerOfTen = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                           1e5, 1e6, 1e7, 1e8, 1e9};

// Most words' numbers are plain decimals of a few digits, "G01", "I-2.5":
// their value at once, as a quotient in double (both exact, so the result
// is the nearest double). Nothing for any other form, which the general
// reading takes: more digits, an exponent, a "," or a second sign. The
// text starts with a number byte; its digits are told apart 16 bytes at
// once and gathered 8 at once, the point taken out between two words.
std::optional<double> plainDecimal(std::string_view text) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  const std::uint32_t inText = size >= sizeof(ByteBlock) ? 0xffff : (1u << size) - 1;
  const std::uint32_t digits = maskOf(bytesBetween(blockAt(bytes), '0', '9')) & inText;
  const std::size_t sign = bytes[0] == '-' || bytes[0] == '+' ? 1 : 0;
  const auto whole = static_cast<std::size_t>(std::countr_one(digits >> sign));
  std::size_t end = sign + whole, fraction = 0;
  if (end < size && bytes[end] == '.') {
    fraction = static_cast<std::size_t>(std::countr_one(digits >> (end + 1)));
    end += 1 + fraction;
  }
  const std::size_t count = whole + fraction;
  if (count == 0 || count > plainDigits) return std::nullopt;
  if (end < size && continuesNumber(bytes[end])) return std::nullopt;
  // The first 8 digits in one word, the whole ones from the first, the
  // fraction's from the next, which starts one byte later.
  const char* const first = bytes + sign;
  const ByteWord wholeBytes =
      whole >= byteWordSize ? ~ByteWord{0} : (ByteWord{1} << (8 * whole)) - 1;
  const ByteWord gathered =
      ((wordAt(first) & wholeBytes) | (wordAt(first + 1) & ~wholeBytes)) - everyByte * '0';
  std::uint64_t mantissa;
  if (count < plainDigits) {
    // Behind the digits, bytes that the shift drops; zeros come in ahead of them.
    mantissa = eightDigits(gathered << (8 * (byteWordSize - count)));
  } else {
    mantissa = eightDigits(gathered) * 10 +
               static_cast<unsigned>(first[whole == plainDigits ? 8 : 9] - '0');
  }
  // Below 10^9 here, so signed, which turns into a double at once.
  const double value =
      static_cast<double>(static_cast<std::int64_t>(mantissa)) / powerOfTen[fraction];
  return sign == 1 && bytes[0] == '-' ? -value : value;
}

// Whether a word of the letter at `at` starts there: not inside a run of
// letters, followed by a number. Its value to each(value), which says
// whether to stop. Whether it stops.
template <class Each>
bool takeWord(std::string_view code, std::size_t at, Each&& each) {
  if (at > 0 && isLetter(code[at - 1])) return false;
  const std::string_view rest = code.substr(at + 1);
  if (rest.empty() || !isNumberByte(rest[0])) return false;
  if (const auto value = plainDecimal(rest)) return each(*value);
  const ReadNumber number = readNumber(rest);
  return number.length > 0 && each(static_cast<double>(number.value));
}

// The positions of `letter` that start a word.
template <class Each>
void forEachWord(std::string_view code, char letter, Each&& each) {
  for (std::size_t at = code.find(letter); at != std::string_view::npos;
       at = code.find(letter, at + 1))
    if (takeWord(code, at, each)) return;
}

}  // namespace

LineMarks markLongLine(std::string_view line) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  ByteBlock rare = _mm_setzero_si128();
  std::uint64_t places = 0;
  const auto look = [&](ByteBlock block, std::size_t at) {
    rare = either(rare, lineBlocks::rare(block));
    if (size <= placedLength)
      places |= std::uint64_t{maskOf(lineBlocks::letters(block))} << at;
  };
  std::size_t at = 0;
  for (; at + sizeof(ByteBlock) < size; at += sizeof(ByteBlock)) look(blockAt(bytes + at), at);
  look(_mm_and_si128(blockAt(bytes + at), firstBytes(size - at)), at);
  LineMarks marks{false, false, size > placedLength || places != 0, places};
  if (maskOf(rare) != 0) markRareBytes(line, marks);
  return marks;
}

void markRareBytes(std::string_view line, LineMarks& marks) {
  for (const char byte : line) {
    marks.comment = marks.comment || byte == '(' || byte == ';';
    marks.lowercaseAxis = marks.lowercaseAxis || (byte >= 'x' && byte <= 'z');
  }
}

std::string_view blankComments(std::string_view line, std::string& buffer) {
  std::size_t open = line.find('(');
  std::size_t semicolon = line.find(';');
  if (open == std::string_view::npos && semicolon == std::string_view::npos) return line;
  buffer.assign(line);
  while (open < semicolon) {
    const std::size_t close = std::min(buffer.find(')', open + 1), buffer.size() - 1);
    buffer.replace(open, close - open + 1, close - open + 1, ' ');
    open = buffer.find('(', close + 1);
    semicolon = buffer.find(';', close + 1);
  }
  if (semicolon != std::string::npos)
    buffer.replace(semicolon, std::string::npos, buffer.size() - semicolon, ' ');
  buffer.append(lineSlack, '\0');
  return {buffer.data(), line.size()};
}

void collectGCodes(std::string_view code, std::uint64_t places, GCodes& into) {
  into = {};
  std::size_t words = 0;
  const auto add = [&into, &words](unsigned number) {
    into.any = true;
    if (number < 128) (number < 64 ? into.low : into.high) |= std::uint64_t{1} << (number % 64);
    return ++words == 16;
  };
  const auto take = [&add](double value) {
    if (value >= 0 && value < 128 && static_cast<unsigned>(value) == value)
      return add(static_cast<unsigned>(value));
    return add(128);
  };
  if (code.size() > placedLength) return forEachWord(code, 'G', take);
  // A G of the line in a comment is a blank in its code.
  for (; places != 0; places &= places - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(places));
    if (code[at] != 'G') continue;
    // Most G words are one or two digits: their number at once.
    std::size_t end = at + 1;
    if (end < code.size() && isDigit(code[end]) && (at == 0 || !isLetter(code[at - 1]))) {
      unsigned number = static_cast<unsigned>(code[end++] - '0');
      if (end < code.size() && isDigit(code[end]))
        number = number * 10 + static_cast<unsigned>(code[end++] - '0');
      if (end == code.size() || !continuesNumber(code[end])) {
        if (add(number)) return;
        continue;
      }
    }
    if (takeWord(code, at, take)) return;
  }
}

bool wordValue(std::string_view code, char letter, double& value) {
  bool found = false;
  forEachWord(code, letter, [&](double number) {
    value = number;
    return found = true;
  });
  return found;
}

ArcWords arcWords(std::string_view code, std::uint64_t places) {
  ArcWords words;
  if (code.size() > placedLength) {
    words.hasI = wordValue(code, 'I', words.i);
    words.hasJ = wordValue(code, 'J', words.j);
    words.hasR = wordValue(code, 'R', words.r);
    return words;
  }
  const auto take = [code](std::size_t at, bool& has, double& value) {
    has = takeWord(code, at, [&value](double number) {
      value = number;
      return true;
    });
  };
  // A letter of the line in a comment is a blank in its code.
  for (; places != 0; places &= places - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(places));
    const char letter = code[at];
    if (letter == 'I' && !words.hasI) take(at, words.hasI, words.i);
    if (letter == 'J' && !words.hasJ) take(at, words.hasJ, words.j);
    if (letter == 'R' && !words.hasR) take(at, words.hasR, words.r);
  }
  return words;
}

std::string excerpt(std::string_view line, std::size_t from, std::size_t length) {
  std::string text(line.substr(from, length));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string wordAround(std::string_view line, std::size_t at) {
  const auto inWord = [](char byte) { return isLetter(byte) || isDigit(byte); };
  std::size_t begin = at;
  while (begin > 0 && inWord(line[begin - 1])) --begin;
  std::size_t end = at + 1;
  while (end < line.size() && inWord(line[end])) ++end;
  return std::string(line.substr(begin, end - begin));
}

}  // namespace iso2tlv
