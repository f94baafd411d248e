#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_settings.h"

namespace iso2tlv {

// What the command line of a batch conversion asks for.
struct BatchOptions {
  // The step and the three texts, the same for every source; the source and
  // output names are filled in per source.
  ConversionSettings settings{"", 0, defaultSafetyHeight, defaultWorkingFeed, defaultRapidFeed,
                              ""};
  std::optional<std::string> outputName;  // -o; "-" is standard output
  std::optional<std::string> previewName;  // --preview: the SVG picture
  bool stepGiven = false;  // --check may go without one
  bool check = false;       // --check: only the check, nothing written
  bool noWarnings = false;  // -w
  bool strict = false;      // --strict: a source with a finding fails
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> sources;
};

// The options, or the one usage error that stopped the parse.
struct CommandLine {
  BatchOptions options;
  std::string usageError;  // empty when the command line is good
};

// The bore program's name for a source: the source's file name, after any
// directory part, up to its first '.' (all of it without one), then ".tlv";
// the directory part stays as typed. Unlike the dialogue's, a '.' in the
// directory part ("./PART.iso", "jobs.d/PART") does not cut the name.
std::string boreProgramNameFor(std::string_view sourceName);

// Parses the arguments after the program name in the manner of GNU tools:
// --step=2 and --step 2, -s2 and -s 2, bundled short options (-qs2),
// unambiguous prefixes of long options, options anywhere before "--".
// --help and --version end the parse where they stand.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace iso2tlv
