#include "check/line_words.h"

#include <algorithm>

#include "textfile/number.h"

namespace iso2tlv {

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// The positions of `letter` that start a word: not inside a run of
// letters, followed by a number.
template <class Each>
void forEachWord(std::string_view code, char letter, Each&& each) {
  for (std::size_t at = code.find(letter); at != std::string_view::npos;
       at = code.find(letter, at + 1)) {
    if (at > 0 && isLetter(code[at - 1])) continue;
    const std::string_view rest = code.substr(at + 1);
    if (rest.empty() || !isNumberByte(rest[0]) || numberLength(rest) == 0) continue;
    if (each(numberFromText(rest))) return;
  }
}

}  // namespace

void blankComments(std::string_view line, std::string& code) {
  code.assign(line);
  // Every line passes here: the bytes that matter are found with memchr.
  for (std::size_t at = 0;;) {
    const std::size_t open = code.find('(', at);
    const std::size_t semicolon = code.find(';', at);
    if (semicolon < open) {
      code.replace(semicolon, std::string::npos, code.size() - semicolon, ' ');
      return;
    }
    if (open == std::string::npos) return;
    const std::size_t close = std::min(code.find(')', open + 1), code.size() - 1);
    code.replace(open, close - open + 1, close - open + 1, ' ');
    at = close + 1;
  }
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
