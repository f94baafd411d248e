// Fuzzes the line count against the reader: countLines must come to as
// many lines as readLine returns, and leave the file at its end, for files
// of many plain CR LF lines, which it counts 128 bytes at a time, with what
// only the reader can judge put among them anywhere the fuzzer likes.
//
// Input: the file's size in KiB (one byte, so up to four reading blocks and
// a bit), a flags byte, then a recipe that is taken over and over until the
// file has its size. Each recipe byte is one line: its low 5 bits a length
// n, its high 3 bits the kind: a plain line of n bytes ended by CR LF (0 to
// 2), by CR alone (3), by an LF then a CR (4, which makes the CR data);
// one of 224 + 2n bytes, either side of the 255-byte cut, ended by CR LF
// (5); CR LF with n % 8 LF bytes more (6); or by n % 4 an LF alone in a
// file of CR bytes, a Ctrl-Z byte, no line end at all, or CR CR LF (7).
// Flag bit 0 drops every CR, for a file whose lines end in LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/fuzz_expect.h"
#include "testing/scratch_file.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

constexpr std::int16_t source = 1;

std::string lineOf(unsigned char recipe) {
  const std::size_t length = recipe % 32;
  // Digits and blanks, as part programs hold, none of them a line end.
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('0' + i % 10));
  switch (recipe / 32) {
    case 3: return line + "\r";
    case 4: return line + "\n\r";
    case 5: return std::string(224 + 2 * length, 'X') + "\r\n";
    case 6: return line + "\r\n" + std::string(length % 8, '\n');
    case 7: {
      static constexpr std::string_view odd[] = {"\n", "\x1a", "", "\r\r\n"};
      return line + std::string(odd[length % 4]);
    }
    default: return line + "\r\n";
  }
}

std::string fileFromInput(std::string_view input) {
  if (input.size() < 3) return std::string(input);
  const std::size_t size = static_cast<unsigned char>(input[0]) * std::size_t{1024};
  const bool dropCrs = (input[1] & 1) != 0;
  const std::string_view recipe = input.substr(2);
  std::string file;
  for (std::size_t at = 0; file.size() < size; at = (at + 1) % recipe.size())
    file += lineOf(static_cast<unsigned char>(recipe[at]));
  if (dropCrs) std::erase(file, '\r');
  return file;
}

std::int64_t linesRead(TextFileTable& files, const std::string& name) {
  files.openFile("I", source, name);
  TextFile& file = files.inputFile(source);
  std::int64_t lines = 0;
  while (files.readLine(file).data() != nullptr) ++lines;
  files.closeAllFiles();
  return lines;
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  static ScratchFile input;
  input.write(fileFromInput({reinterpret_cast<const char*>(data), size}));

  TextFileTable files;
  const std::int64_t read = linesRead(files, input.name());
  files.openFile("I", source, input.name());
  FUZZ_EXPECT(files.countLines(source) == read);
  FUZZ_EXPECT(files.atEndOfFile(source));
  files.closeAllFiles();
  return 0;
}
