#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textfile/text_file.h"

namespace iso2tlv {

// For the reader's fuzz targets: the input's bytes behind lines of filler
// that end up to 255 bytes before the edge of the first (blocks 1) or the
// second (blocks 2) reading block, so that the bytes straddle it. How much
// before is the input's first byte, which is taken.
inline std::string acrossBlockEdge(std::string_view input, std::string_view filler,
                                   std::size_t blocks) {
  const std::size_t shortBy = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  if (!input.empty()) input.remove_prefix(1);
  std::string file;
  const std::size_t fillerLength = blocks * inputBlockSize - shortBy;
  while (file.size() < fillerLength) file.append(filler);
  file.resize(fillerLength);
  file.append(input);
  return file;
}

}  // namespace iso2tlv
