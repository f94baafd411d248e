#include "check/line_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "textfile/byte_word.h"
#include "textfile/number.h"

namespace iso2tlv {

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr std::size_t plainDigits = 9;
constexpr std::array<double, plainDigits + 1> powerOfTen = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                           1e5, 1e6, 1e7, 1e8, 1e9};

// Most words' numbers are plain decimals of a few digits, "G01", "I-2.5":
// their value at once, as a quotient in double (both exact, so the result
// is the nearest double). Nothing for any other form, which the general
// reading takes: more digits, an exponent, a "," or a second sign.
std::optional<double> plainDecimal(std::string_view text) {
  std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  std::uint32_t mantissa = 0;
  std::size_t digits = 0, fraction = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char byte = text[at];
    if (isDigit(byte)) {
      mantissa = mantissa * 10 + static_cast<std::uint32_t>(byte - '0');
      ++digits;
      fraction += point;
    } else if (byte == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || digits > plainDigits) return std::nullopt;
  if (at < text.size() && (isNumberByte(text[at]) || text[at] == 'E' || text[at] == 'e' ||
                           text[at] == 'D' || text[at] == 'd'))
    return std::nullopt;
  const double value = mantissa / powerOfTen[fraction];
  return text[0] == '-' ? -value : value;
}

// The positions of `letter` that start a word: not inside a run of
// letters, followed by a number.
template <class Each>
void forEachWord(std::string_view code, char letter, Each&& each) {
  for (std::size_t at = code.find(letter); at != std::string_view::npos;
       at = code.find(letter, at + 1)) {
    if (at > 0 && isLetter(code[at - 1])) continue;
    const std::string_view rest = code.substr(at + 1);
    if (rest.empty() || !isNumberByte(rest[0])) continue;
    if (const auto value = plainDecimal(rest)) {
      if (each(*value)) return;
      continue;
    }
    const ReadNumber number = readNumber(rest);
    if (number.length == 0) continue;
    if (each(number.value)) return;
  }
}

}  // namespace

LineMarks markLine(std::string_view line) {
  // Per byte of a word, t - 1 borrows into the high bit where t is 0, or
  // t - 3 where t is below 3; a borrow runs on only above such a byte, so
  // what is marked at all is exact.
  const auto below = [](ByteWord t, unsigned bound) { return (t - everyByte * bound) & ~t; };
  const auto equal = [below](ByteWord word, char byte) {
    return below(word ^ (everyByte * static_cast<unsigned char>(byte)), 1);
  };
  ByteWord comment = 0, lowercaseAxis = 0, g = 0;
  const auto mark = [&](ByteWord word) {
    comment |= equal(word, '(') | equal(word, ';');
    lowercaseAxis |= below(word ^ (everyByte * 'x'), 3);
    g |= equal(word, 'G');
  };
  const std::size_t size = line.size();
  if (size < byteWordSize) {
    mark(shortWordAt(line.data(), size));
  } else {
    // The last word ends with the line and may overlap the one before.
    for (std::size_t at = 0; at + byteWordSize < size; at += byteWordSize)
      mark(wordAt(line.data() + at));
    mark(wordAt(line.data() + size - byteWordSize));
  }
  return {(comment & highBits) != 0, (lowercaseAxis & highBits) != 0, (g & highBits) != 0};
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
  return buffer;
}

bool GCodes::has(double number) const {
  for (std::size_t i = 0; i < count; ++i)
    if (numbers[i] == number) return true;
  return false;
}

void collectGCodes(std::string_view code, GCodes& into) {
  into.count = 0;
  forEachWord(code, 'G', [&into](long double value) {
    into.numbers[into.count++] = static_cast<double>(value);
    return into.count == into.numbers.size();
  });
}

bool wordValue(std::string_view code, char letter, double& value) {
  bool found = false;
  forEachWord(code, letter, [&](long double number) {
    value = static_cast<double>(number);
    return found = true;
  });
  return found;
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
