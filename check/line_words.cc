#include "check/line_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "textfile/byte_masks.h"
#include "textfile/byte_word.h"
#include "textfile/number.h"

namespace iso2tlv {

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr std::size_t plainDigits = 9;

// A byte that the general reading may take on with: one of a number, or
// an exponent's letter.
bool continuesNumber(char byte) {
  return isNumberByte(byte) || byte == 'E' || byte == 'e' || byte == 'D' || byte == 'd';
}
constexpr std::array<double, plainDigits + 1> powerOfTen = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                           1e5, 1e6, 1e7, 1e8, 1e9};

// Most words' numbers are plain decimals of a few digits, "G01", "I-2.5":
// their value at once, as a quotient in double (both exact, so the result
// is the nearest double). Nothing for any other form, which the general
// reading takes: more digits, an exponent, a "," or a second sign.
std::optional<double> plainDecimal(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  std::uint64_t mantissa = 0;
  const char* const whole = at;
  for (; at < end && isDigit(*at); ++at)
    mantissa = mantissa * 10 + static_cast<unsigned>(*at - '0');
  std::size_t digits = static_cast<std::size_t>(at - whole), fraction = 0;
  if (at < end && *at == '.') {
    const char* const part = ++at;
    for (; at < end && isDigit(*at); ++at)
      mantissa = mantissa * 10 + static_cast<unsigned>(*at - '0');
    fraction = static_cast<std::size_t>(at - part);
    digits += fraction;
  }
  if (digits == 0 || digits > plainDigits) return std::nullopt;
  if (at < end && continuesNumber(*at)) return std::nullopt;
  // Below 10^9 here, so signed, which turns into a double at once.
  const double value =
      static_cast<double>(static_cast<std::int64_t>(mantissa)) / powerOfTen[fraction];
  return negative ? -value : value;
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

// each(block, place) for the 16-byte blocks that cover the line, in
// order; place(mask) moves the bits of a mask of the block's bytes to
// where they stand in the line, among its first `placedLength` bytes. The
// last block ends with the line and may overlap the one before; a line
// shorter than a block is two words, which may overlap, or one word with 0
// bytes behind.
template <class Each>
void forEachBlock(std::string_view line, Each&& each) {
  const std::size_t size = line.size();
  const char* const bytes = line.data();
  const auto placedAt = [](std::size_t at) {
    return [at](std::uint64_t mask) { return at < placedLength ? mask << at : 0; };
  };
  if (size >= sizeof(ByteBlock)) {
    for (std::size_t at = 0; at + sizeof(ByteBlock) < size; at += sizeof(ByteBlock))
      each(blockAt(bytes + at), placedAt(at));
    const std::size_t last = size - sizeof(ByteBlock);
    each(blockAt(bytes + last), placedAt(last));
  } else if (size >= byteWordSize) {
    const std::size_t high = size - byteWordSize;
    each(blockOf(wordAt(bytes), wordAt(bytes + high)),
         [high](std::uint64_t mask) { return (mask & 0xff) | (mask >> byteWordSize) << high; });
  } else {
    each(blockOf(shortWordAt(bytes, size), 0), [](std::uint64_t mask) { return mask; });
  }
}

}  // namespace

LineMarks markLine(std::string_view line) {
  // "(", ";" and the bytes above "w" ("x" to "z" among them) are rare:
  // where a line holds one, its bytes are looked at one by one.
  ByteBlock rare = _mm_setzero_si128(), g = rare;
  std::uint64_t gPlaces = 0;
  forEachBlock(line, [&](ByteBlock block, auto place) {
    rare = either(rare, either(either(bytesEqual(block, '('), bytesEqual(block, ';')),
                               bytesAbove(block, 'w')));
    const ByteBlock gs = bytesEqual(block, 'G');
    g = either(g, gs);
    gPlaces |= place(maskOf(gs));
  });
  LineMarks marks{false, false, maskOf(g) != 0, line.size() <= placedLength ? gPlaces : 0};
  if (maskOf(rare) != 0) {
    for (const char byte : line) {
      marks.comment = marks.comment || byte == '(' || byte == ';';
      marks.lowercaseAxis = marks.lowercaseAxis || (byte >= 'x' && byte <= 'z');
    }
  }
  return marks;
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

ArcWords arcWords(std::string_view code) {
  ArcWords words;
  if (code.size() > placedLength) {
    words.hasI = wordValue(code, 'I', words.i);
    words.hasJ = wordValue(code, 'J', words.j);
    words.hasR = wordValue(code, 'R', words.r);
    return words;
  }
  std::uint64_t is = 0, js = 0, rs = 0;
  forEachBlock(code, [&](ByteBlock block, auto place) {
    is |= place(maskOf(bytesEqual(block, 'I')));
    js |= place(maskOf(bytesEqual(block, 'J')));
    rs |= place(maskOf(bytesEqual(block, 'R')));
  });
  const auto first = [code](std::uint64_t places, double& value) {
    for (; places != 0; places &= places - 1)
      if (takeWord(code, static_cast<std::size_t>(std::countr_zero(places)),
                   [&value](double number) {
                     value = number;
                     return true;
                   }))
        return true;
    return false;
  };
  words.hasI = first(is, words.i);
  words.hasJ = first(js, words.j);
  words.hasR = first(rs, words.r);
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
