#include "app/batch_options.h"

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/file_system.h"
#include "textfile/number.h"
#include "textfile/visible_text.h"

namespace iso2tlv {

namespace {

struct OptionSpec {
  char shortName;  // also what tells the options apart
  std::string_view longName;
  bool takesValue;
  bool longOnly = false;  // shortName is no option then, only the option's code
};

constexpr OptionSpec optionSpecs[] = {
    {'s', "step", true},           {'z', "safety", true},        {'f', "feed", true},
    {'r', "rapid", true},          {'o', "output", true},        {'q', "quiet", false},
    {'w', "no-warnings", false},   {'h', "help", false},         {'V', "version", false},
    {'P', "preview", true, true},  {'C', "check", false, true},  {'S', "strict", false, true},
};

std::string quoted(std::string_view text) { return "'" + visibleText(text) + "'"; }

// A directory entry, whether or not a file is there yet: "./PART.tlv",
// "jobs/../PART.tlv" and an absolute path all give PART.tlv in the current
// directory, and on Windows so does "part.TLV". A directory that is not
// there is known by its name as typed. Names as the file system compares
// them.
struct Entry {
  std::optional<FileIdentity> directory;
  std::string directoryName;  // only without an identity
  std::string name;
  auto operator<=>(const Entry&) const = default;
};

// Entries by name, each directory looked at only once.
class Entries {
 public:
  Entry of(std::string_view name) {
    const std::size_t start = fileNameStart(name);
    const std::string directory = start == 0 ? "." : std::string(name.substr(0, start));
    auto [known, added] = directories_.try_emplace(directory);
    if (added) known->second = platformFileSystem().identity(directory);
    const std::string entryName = comparedName(name.substr(start));
    if (known->second) return {known->second, {}, entryName};
    return {std::nullopt, comparedName(directory), entryName};
  }

 private:
  std::map<std::string, std::optional<FileIdentity>> directories_;
};

bool nameTheSameEntry(std::string_view a, std::string_view b) {
  Entries entries;
  return a == b || entries.of(a) == entries.of(b);
}

// Why converting the sources in turn would lose a bore program or change a
// source before its turn; empty when it would not. No two bore programs may
// go to one directory entry, and none to another source's entry or file (a
// link, a name spelled another way). One that would replace its own source
// is refused when that source's turn comes, as it is with one source. Each
// name is looked at once, so that a run of thousands of sources (find
// -exec) is not held up comparing them pair by pair.
std::string overlapProblem(const std::vector<std::string>& sources) {
  if (sources.size() < 2) return {};
  FileSystem& fileSystem = platformFileSystem();
  Entries entries;
  std::map<FileIdentity, std::size_t> sourceFiles;
  std::map<Entry, std::size_t> sourceEntries;
  for (std::size_t at = 0; at < sources.size(); ++at) {
    if (const std::optional<FileIdentity> file = fileSystem.identity(sources[at]))
      sourceFiles.try_emplace(*file, at);
    sourceEntries.try_emplace(entries.of(sources[at]), at);
  }
  std::vector<std::string> outputs;
  outputs.reserve(sources.size());
  std::map<Entry, std::size_t> written;
  for (std::size_t at = 0; at < sources.size(); ++at) {
    const std::string& output = outputs.emplace_back(boreProgramNameFor(sources[at]));
    const Entry entry = entries.of(output);
    std::optional<std::size_t> source;
    if (const auto found = sourceEntries.find(entry); found != sourceEntries.end())
      source = found->second;
    else if (const std::optional<FileIdentity> file = fileSystem.identity(output))
      if (const auto same = sourceFiles.find(*file); same != sourceFiles.end())
        source = same->second;
    if (source && *source != at)
      return "the bore program of " + quoted(sources[at]) + " would be written to " +
             quoted(output) + ", over the source " + quoted(sources[*source]);
    const auto [earlier, added] = written.try_emplace(entry, at);
    if (!added)
      return "the bore programs of " + quoted(sources[earlier->second]) + " and " +
             quoted(sources[at]) + " would both be written to " + quoted(outputs[earlier->second]);
  }
  return {};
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
  switch (numberFault(value)) {
    case NumberFault::none: break;
    case NumberFault::noDigits: return "not a number";
    case NumberFault::tooManyDigits: return "more than 18 digits";
    case NumberFault::noExponentDigits: return "no digits after the exponent letter";
    case NumberFault::exponentOutOfRange: return "the exponent is out of range";
    case NumberFault::beyond16Bits: return "more than 16 bits";
  }
  if (length < value.size()) return quoted(value.substr(length)) + " is not part of the number";
  if (!fitsSingle(numberFromText(value))) return "too large";
  return {};
}

// Takes the value of one option into the options; the usage error if any.
std::string apply(const OptionSpec& known, std::string_view value, BatchOptions& options) {
  ConversionSettings& settings = options.settings;
  switch (known.shortName) {
    case 'q': options.quiet = true; return {};
    case 'w': options.noWarnings = true; return {};
    case 'C': options.check = true; return {};
    case 'S': options.strict = true; return {};
    case 'h': options.help = true; return {};
    case 'V': options.version = true; return {};
    case 'o':
      if (value.empty()) return "invalid value '' for --output: empty";
      options.outputName.emplace(value);
      return {};
    case 'P':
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
    if (known.shortName == name && !known.longOnly) return &known;
  return nullptr;
}

// The option the name stands for, whole or as an unambiguous prefix. The
// error quotes the argument as typed, "=value" included.
const OptionSpec* longOption(std::string_view name, std::string_view typed, std::string& error) {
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
  error = (matches == 0 ? "unrecognized option " : "ambiguous option ") +
          quoted("--" + std::string(typed));
  return nullptr;
}

bool stopsTheParse(const BatchOptions& options) { return options.help || options.version; }

// The arguments as the parse goes through them.
struct Parse {
  explicit Parse(const std::vector<std::string_view>& arguments) : arguments(arguments) {}

  const std::vector<std::string_view>& arguments;
  std::size_t at = 0;  // the argument being taken
  CommandLine line;
  bool optionsEnded = false;

  bool hasNext() const { return at + 1 < arguments.size(); }
  std::string_view takeNext() { return arguments[++at]; }
};

// Takes one option with its value; the usage error if any.
std::string take(Parse& parse, const OptionSpec& known, std::string_view value) {
  BatchOptions& options = parse.line.options;
  options.stepGiven = options.stepGiven || known.shortName == 's';
  return apply(known, value, options);
}

// "--name", "--name=value" or "--name value".
std::string takeLongOption(Parse& parse, std::string_view body) {
  const std::size_t equals = body.find('=');
  std::string error;
  const OptionSpec* known = longOption(body.substr(0, equals), body, error);
  if (known == nullptr) return error;
  const std::string name = "--" + std::string(known->longName);
  if (equals != std::string_view::npos) {
    if (!known->takesValue) return "option '" + name + "' doesn't allow an argument";
    return take(parse, *known, body.substr(equals + 1));
  }
  if (!known->takesValue) return take(parse, *known, {});
  if (!parse.hasNext()) return "option '" + name + "' requires an argument";
  return take(parse, *known, parse.takeNext());
}

// A bundle of short options; one that takes a value takes the rest of the
// bundle, or the next argument when the bundle ends with it.
std::string takeShortOptions(Parse& parse, std::string_view bundle) {
  for (std::size_t letter = 1; letter < bundle.size() && !stopsTheParse(parse.line.options);
       ++letter) {
    const OptionSpec* known = shortOption(bundle[letter]);
    const std::string shown = quoted(bundle.substr(letter, 1));
    if (known == nullptr) return "invalid option -- " + shown;
    if (known->takesValue) {
      if (letter + 1 < bundle.size()) return take(parse, *known, bundle.substr(letter + 1));
      if (!parse.hasNext()) return "option requires an argument -- " + shown;
      return take(parse, *known, parse.takeNext());
    }
    if (std::string error = take(parse, *known, {}); !error.empty()) return error;
  }
  return {};
}

std::string takeArgument(Parse& parse) {
  const std::string_view argument = parse.arguments[parse.at];
  if (parse.optionsEnded || argument == "-" || !argument.starts_with('-')) {
    parse.line.options.sources.emplace_back(argument);
    return {};
  }
  if (argument == "--") {
    parse.optionsEnded = true;
    return {};
  }
  if (argument.starts_with("--")) return takeLongOption(parse, argument.substr(2));
  return takeShortOptions(parse, argument);
}

// What the options ask for together; the usage error if any.
std::string checkTogether(const BatchOptions& options) {
  const std::size_t sources = options.sources.size();
  if (options.check) {
    // It writes nothing and reports every finding.
    for (const auto& [given, name] : {std::pair{options.outputName.has_value(), "--output"},
                                      {options.previewName.has_value(), "--preview"},
                                      {options.noWarnings, "--no-warnings"},
                                      {options.strict, "--strict"}})
      if (given) return "--check takes no " + std::string(name);
    if (sources == 0) return "no source file given";
    return {};
  }
  if (!options.stepGiven) return "the step is required (--step MM)";
  if (sources == 0) return "no source file given";
  if (options.outputName && sources > 1)
    return "--output takes one source only, " + std::to_string(sources) + " given";
  if (options.previewName && sources > 1)
    return "--preview takes one source only, " + std::to_string(sources) + " given";
  if (options.previewName &&
      nameTheSameEntry(*options.previewName,
                       options.outputName.value_or(boreProgramNameFor(options.sources[0]))))
    return "--preview names the bore program's own file " + quoted(*options.previewName);
  return overlapProblem(options.sources);
}

}  // namespace

std::string boreProgramNameFor(std::string_view sourceName) {
  const std::size_t dot = sourceName.find('.', fileNameStart(sourceName));
  return std::string(sourceName.substr(0, dot)) + ".tlv";
}

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  Parse parse(arguments);
  for (; parse.at < arguments.size() && !stopsTheParse(parse.line.options); ++parse.at) {
    parse.line.usageError = takeArgument(parse);
    if (!parse.line.usageError.empty()) return parse.line;
  }
  if (!stopsTheParse(parse.line.options))
    parse.line.usageError = checkTogether(parse.line.options);
  return parse.line;
}

}  // namespace iso2tlv
