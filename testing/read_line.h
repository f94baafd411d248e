#pragma once

#include <string>
#include <string_view>

#include "textfile/text_file.h"

namespace iso2tlv {

// For tests: a line as the reader hands it out, with lineSlack readable
// bytes behind its end. They hold what would be marked or read if they
// counted (digits, a point, G, I, J, R, brackets, small letters), so a
// scan that takes them shows.
class ReadLine {
 public:
  explicit ReadLine(std::string_view line) : bytes_(std::string(line).append(slack)) {}
  std::string_view view() const { return {bytes_.data(), bytes_.size() - slack.size()}; }
  operator std::string_view() const { return view(); }

 private:
  static constexpr std::string_view slack = "5.5G1(;xI2J3R4yz";
  static_assert(slack.size() == lineSlack);
  std::string bytes_;
};

}  // namespace iso2tlv
