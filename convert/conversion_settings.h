#pragma once

#include <string>

namespace iso2tlv {

// The entries taken where none is given, in the dialogue and on the
// command line: millimetres, and millimetres a minute.
inline constexpr const char* defaultSafetyHeight = "5";
inline constexpr const char* defaultWorkingFeed = "100";
inline constexpr const char* defaultRapidFeed = "1000";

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
