/*
 * Slower and general paths behind the inline readers of the header: long lines, G words of unusual
 * form and numbers beyond the common ones. The letter places come from the raw line but are used
 * on the code from blankComments, which works only because blanking keeps every byte's position.
 * Word searches go through takeWord to readWordAt, which falls back to wordNumber here, and a
 * callback's true result ends the search.
 */
#include "check/line_words.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "textfile/byte_masks.h"
#include "textfile/byte_word.h"
#include "textfile/number.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

using wordNumbers::continuesNumber;
using wordNumbers::isDigit;
using wordNumbers::plainDigits;
using wordNumbers::powerOfTen;

// Whether a word of the letter at `at` starts there; its value to
// each(value), which says whether to stop. Whether it stops.
template <class Each>
bool takeWord(std::string_view code, std::size_t at, Each&& each) {
  // Left unset when no word starts here; && keeps `each` from seeing it then.
  double value;
  return readWordAt(code, at, value) && each(value);
}

// The positions of `letter` that start a word.
template <class Each>
void forEachWord(std::string_view code, char letter, Each&& each) {
  for (std::size_t at = code.find(letter); at != std::string_view::npos;
       at = code.find(letter, at + 1))
    if (takeWord(code, at, each)) return;
}

}  // namespace

// The text must not be empty, since its first byte is read unchecked, and may run on past the
// number. `value` is untouched when the result is false.
bool wordNumber(std::string_view text, double& value) {
  // A plain decimal digit by digit, of up to 9 digits.
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  // A long run of digits may wrap this around, which does no harm: the count of digits then sends
  // the text to readNumber.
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
  // The limit also keeps `fraction` inside powerOfTen. "-1234.56789" gives 123456789 / 10^5,
  // negated; "1.2.3" stops at its second point and goes to readNumber.
  if (digits > 0 && digits <= plainDigits && !(at < end && continuesNumber(*at))) {
    // Below 10^9 here, so signed, which turns into a double at once.
    const double quotient =
        static_cast<double>(static_cast<std::int64_t>(mantissa)) / powerOfTen[fraction];
    value = negative ? -quotient : quotient;
    return true;
  }
  // More digits, an exponent, a "," or a second sign: the general reading.
  const ReadNumber number = readNumber(text);
  if (number.length == 0) return false;
  value = static_cast<double>(number.value);
  return true;
}

LineMarks markLongLine(std::string_view line) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  ByteBlock rare = _mm_setzero_si128();
  std::uint64_t places = 0;
  const auto look = [&](ByteBlock block, std::size_t at) {
    rare = either(rare, lineBlocks::rare(block));
    // Beyond placedLength `at` can reach 64, and shifting a 64-bit value that far is undefined.
    if (size <= placedLength)
      places |= std::uint64_t{maskOf(lineBlocks::letters(block))} << at;
  };
  std::size_t at = 0;
  // Strictly less, so that 1 to 16 bytes always remain for the masked look below: a line of 64
  // bytes leaves its last block, at 48, whole.
  for (; at + sizeof(ByteBlock) < size; at += sizeof(ByteBlock)) look(blockAt(bytes + at), at);
  look(_mm_and_si128(blockAt(bytes + at), firstBytes(size - at)), at);
  LineMarks marks{false, false, size > placedLength ? ~std::uint64_t{0} : places};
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
  // npos is above every position, so a missing "(" ends the loop and a missing ";" never does.
  while (open < semicolon) {
    // An unclosed "(" gives npos, which the minimum turns into the line's last byte.
    const std::size_t close = std::min(buffer.find(')', open + 1), buffer.size() - 1);
    buffer.replace(open, close - open + 1, close - open + 1, ' ');
    open = buffer.find('(', close + 1);
    // Searched afresh, as a ";" inside the brackets is now blank: "X1 (A; B) Y2 ; C" goes on with
    // the one at 13.
    semicolon = buffer.find(';', close + 1);
  }
  if (semicolon != std::string::npos)
    buffer.replace(semicolon, std::string::npos, buffer.size() - semicolon, ' ');
  // Appending may move the buffer, so the view is taken afterwards; it leaves out the slack and
  // holds only while `buffer` is unchanged.
  buffer.append(lineSlack, '\0');
  return {buffer.data(), line.size()};
}

void collectEveryGCode(std::string_view code, std::uint64_t places, GCodes& into) {
  // Starts from nothing, as collectGCodes may hand over midway and the words it passed are counted
  // again here.
  into = {};
  std::size_t words = 0;
  const auto take = [&into, &words](double value) {
    into.any = true;
    // The range is tested first because converting a double outside unsigned's range is undefined.
    // 91.1 becomes 91, differs, and stays out of the set.
    if (value >= 0 && value < 128 && static_cast<unsigned>(value) == value) {
      const auto number = static_cast<unsigned>(value);
      (number < 64 ? into.low : into.high) |= std::uint64_t{1} << (number % 64);
    }
    // The numbers as read: 90.1 is the double nearest to it, and so the
    // quotient 901 / 10.0, rounded once.
    for (const RareCode& rare : rareCodeTable)
      if (value == rare.tenths / 10.0) into.rareCodes |= rare.bit;
    // Counts fractional and large numbers too, and stops once the 16th word is recorded.
    return ++words == 16;
  };
  into.mLetter = code.find('M') != std::string_view::npos;
  into.tLetter = code.find('T') != std::string_view::npos;
  // The places of a longer line are all ones and say nothing, so the code is searched instead.
  if (code.size() > placedLength) return forEachWord(code, 'G', take);
  // A G of the line in a comment is a blank in its code.
  for (; places != 0; places &= places - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(places));
    if (code[at] == 'G' && takeWord(code, at, take)) return;
  }
}

bool wordValue(std::string_view code, char letter, double& value) {
  bool found = false;
  forEachWord(code, letter, [&](double number) {
    value = number;
    // Assigns and returns true, ending at the first word that has a number.
    return found = true;
  });
  return found;
}

bool holdsWord(std::string_view code, char letter, double number) {
  bool found = false;
  // An exact comparison, which stops at the first match rather than the first word.
  forEachWord(code, letter, [&](double value) { return found = value == number; });
  return found;
}

ArcWords arcWordsAllThrough(std::string_view code) {
  ArcWords words;
  words.hasI = wordValue(code, 'I', words.i);
  words.hasJ = wordValue(code, 'J', words.j);
  words.hasR = wordValue(code, 'R', words.r);
  return words;
}

// `from` may equal the line's size, giving an empty text; beyond it substr throws.
std::string excerpt(std::string_view line, std::size_t from, std::size_t length) {
  std::string text(line.substr(from, length));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// The byte at `at` is taken without a test; only its neighbours are checked.
std::string wordAround(std::string_view line, std::size_t at) {
  const auto inWord = [](char byte) { return isLetter(byte) || isDigit(byte); };
  std::size_t begin = at;
  while (begin > 0 && inWord(line[begin - 1])) --begin;
  std::size_t end = at + 1;
  while (end < line.size() && inWord(line[end])) ++end;
  return std::string(line.substr(begin, end - begin));
}

}  // namespace iso2tlv
