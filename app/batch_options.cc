#include "app/batch_options.h"

#include <string>

#include "convert/conversion.h"
#include "textfile/file_system.h"
#include "textfile/number.h"

namespace iso2tlv {

namespace {

// The short name of an option that has none; no argument can hold it.
constexpr char longOnly = '\0';

struct OptionSpec {
  char shortName;  // also what tells the options apart
  std::string_view longName;
  bool takesValue;
};

constexpr OptionSpec optionSpecs[] = {
    {'s', "step", true},    {'z', "safety", true}, {'f', "feed", true},
    {'r', "rapid", true},   {'o', "output", true}, {'q', "quiet", false},
    {'h', "help", false},   {'V', "version", false}, {longOnly, "preview", true},
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Whether two names reach the same directory entry, whether or not a file
// is there yet: "./PART.tlv", "jobs/../PART.tlv" and an absolute path all
// name PART.tlv in the current directory.
bool nameTheSameEntry(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto split = [](std::string_view name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return std::pair<std::string, std::string_view>{".", name};
    return std::pair<std::string, std::string_view>{
        slash == 0 ? "/" : std::string(name.substr(0, slash)), name.substr(slash + 1)};
  };
  const auto [directoryA, entryA] = split(a);
  const auto [directoryB, entryB] = split(b);
  return entryA == entryB && platformFileSystem().sameFile(directoryA, directoryB);
}

// Why the value is not a number the converter reads whole; empty when it
// is. The dialogue would take the leading number of "2,5" and drop the
// rest; on a command line that is far more likely a typing error.
std::string numberProblem(std::string_view value) {
  if (value.empty()) return "empty";
  // The dialogue never hands on leading blanks, and a line feed here would
  // end up inside a line of the bore program.
  if (value[0] == ' ' || value[0] == '\t' || value[0] == '\n') return "begins with a blank";
  const std::size_t length = numberLength(value);
  if (length == 0) return "not a number";
  if (length < value.size()) return quoted(value.substr(length)) + " is not part of the number";
  if (!fitsSingle(numberFromText(value))) return "too large";
  return {};
}

// Takes the value of one option into the options; the usage error if any.
std::string apply(const OptionSpec& known, std::string_view value, BatchOptions& options) {
  ConversionSettings& settings = options.settings;
  switch (known.shortName) {
    case 'q': options.quiet = true; return {};
    case 'h': options.help = true; return {};
    case 'V': options.version = true; return {};
    case 'o':
      if (value.empty()) return "invalid value '' for --output: empty";
      options.outputName.emplace(value);
      return {};
    case longOnly:
      if (value.empty()) return "invalid value '' for --preview: empty";
      // Standard output is the bore program's when -o - asks for it, and
      // the summary's otherwise.
      if (value == "-") return "invalid value '-' for --preview: the picture needs a file name";
      options.previewName.emplace(value);
      return {};
    default: break;
  }
  if (const std::string problem = numberProblem(value); !problem.empty())
    return "invalid value " + quoted(value) + " for --" + std::string(known.longName) + ": " +
           problem;
  switch (known.shortName) {
    case 's': settings.step = storeSingle(numberFromText(value)); break;
    case 'z': settings.safetyHeightText.assign(value); break;
    case 'f': settings.workingFeedText.assign(value); break;
    case 'r': settings.rapidFeedText.assign(value); break;
    default: break;
  }
  return {};
}

const OptionSpec* shortOption(char name) {
  for (const OptionSpec& known : optionSpecs)
    if (known.shortName == name && name != longOnly) return &known;
  return nullptr;
}

// The option the name stands for, whole or as an unambiguous prefix.
const OptionSpec* longOption(std::string_view name, std::string& error) {
  const OptionSpec* found = nullptr;
  int matches = 0;
  for (const OptionSpec& known : optionSpecs) {
    if (known.longName == name) return &known;
    if (!name.empty() && known.longName.starts_with(name)) {
      found = &known;
      ++matches;
    }
  }
  if (matches == 1) return found;
  error = (matches == 0 ? "unrecognized option '--" : "ambiguous option '--") + std::string(name) +
          "'";
  return nullptr;
}

bool stopsTheParse(const BatchOptions& options) { return options.help || options.version; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  BatchOptions& options = line.options;
  bool stepGiven = false;
  bool optionsEnded = false;

  for (std::size_t at = 0; at < arguments.size() && !stopsTheParse(options); ++at) {
    const std::string_view argument = arguments[at];
    const bool hasNext = at + 1 < arguments.size();

    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      options.sources.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::string_view body = argument.substr(2);
      const std::size_t equals = body.find('=');
      const OptionSpec* known = longOption(body.substr(0, equals), line.usageError);
      if (known == nullptr) return line;
      const std::string name = "--" + std::string(known->longName);
      std::string_view value;
      if (equals != std::string_view::npos) {
        if (!known->takesValue) {
          line.usageError = "option '" + name + "' doesn't allow an argument";
          return line;
        }
        value = body.substr(equals + 1);
      } else if (known->takesValue) {
        if (!hasNext) {
          line.usageError = "option '" + name + "' requires an argument";
          return line;
        }
        value = arguments[++at];
      }
      line.usageError = apply(*known, value, options);
      if (!line.usageError.empty()) return line;
      stepGiven = stepGiven || known->shortName == 's';
    } else {
      // A bundle of short options; one that takes a value takes the rest of
      // the bundle, or the next argument when the bundle ends with it.
      for (std::size_t letter = 1; letter < argument.size() && !stopsTheParse(options); ++letter) {
        const OptionSpec* known = shortOption(argument[letter]);
        if (known == nullptr) {
          line.usageError = "invalid option -- " + quoted(argument.substr(letter, 1));
          return line;
        }
        std::string_view value;
        if (known->takesValue) {
          if (letter + 1 < argument.size()) {
            value = argument.substr(letter + 1);
          } else if (hasNext) {
            value = arguments[++at];
          } else {
            line.usageError = "option requires an argument -- " + quoted(argument.substr(letter, 1));
            return line;
          }
          letter = argument.size();
        }
        line.usageError = apply(*known, value, options);
        if (!line.usageError.empty()) return line;
        stepGiven = stepGiven || known->shortName == 's';
      }
    }
  }

  if (stopsTheParse(options)) return line;
  if (!stepGiven)
    line.usageError = "the step is required (--step MM)";
  else if (options.sources.empty())
    line.usageError = "no source file given";
  else if (options.outputName && options.sources.size() > 1)
    line.usageError = "--output takes one source only, " + std::to_string(options.sources.size()) +
                      " given";
  else if (options.previewName && options.sources.size() > 1)
    line.usageError = "--preview takes one source only, " +
                      std::to_string(options.sources.size()) + " given";
  else if (options.previewName &&
           nameTheSameEntry(*options.previewName,
                            options.outputName.value_or(outputNameFor(options.sources[0]))))
    line.usageError = "--preview names the bore program's own file '" + *options.previewName + "'";
  return line;
}

}  // namespace iso2tlv
