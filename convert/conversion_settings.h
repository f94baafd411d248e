#pragma once

#include <string>

namespace iso2tlv {

// What the dialogue (or the command line) decided for one conversion. The
// three texts go into the bore program exactly as entered.
struct ConversionSettings {
  std::string sourceName;
  float step = 0;
  std::string safetyHeightText;
  std::string workingFeedText;
  std::string rapidFeedText;
  std::string outputName;
};

}  // namespace iso2tlv
