// generate_source CASE LINES SEED FILE: writes a synthetic source program for
// the benchmark (see source_program.h for the cases).
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

#include "bench/generator/source_program.h"

namespace {

template <class Number>
bool parseNumber(std::string_view text, Number& number) {
  // from_chars skips no leading space and takes no plus sign. A number out of range sets error,
  // and "100x" stops short of the end, so both are refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t lines = 0;
  std::uint64_t seed = 0;
  const auto kind = argc == 5 ? iso2tlv::sourceCaseNamed(argv[1]) : std::nullopt;
  // An argc other than 5 leaves kind empty, which ends the test before argv[2] and argv[3] are
  // read.
  if (!kind || !parseNumber(argv[2], lines) || lines < 0 || !parseNumber(argv[3], seed)) {
    std::cerr << "usage: generate_source contour|dense|sparse LINES SEED FILE\n";
    return 2;
  }
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  if (out) iso2tlv::writeSourceProgram(out, *kind, lines, seed);
  // Closing flushes what is still buffered, so the test below sees a failed last write as well as
  // a failed opening.
  out.close();
  if (!out) {
    std::cerr << "generate_source: cannot write " << argv[4] << ": " << std::strerror(errno)
              << "\n";
    return 1;
  }
  return 0;
}
