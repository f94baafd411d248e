/*
 * Compares the parser's results and whole batch conversions with exact expected texts and bytes.
 * The parsing tests call parseCommandLine directly and look at its options or its usage error. The
 * conversion tests write sources into the fixture's work directory, run the batch there, and
 * compare the exit code, both output streams, the files' contents and often the full set of names
 * left behind. The ProgramTest cases use relative names, so that what is printed shows the names
 * just as typed. The exit codes expected throughout are 0 for success, 1 when a source fails or a
 * check finds something, and 2 for a command line that is refused.
 */
#include "app/batch.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "app/batch_test_fixture.h"
#include "testing/failing_allocations.h"
#include "testing/file_contents.h"
#include "testing/program_run.h"

namespace iso2tlv {
namespace {

// ---------------------------------------------------------------- parsing

struct GoodCommandLine {
  // These are views, so whatever a row points at has to outlive the loop that parses it; string
  // literals do.
  std::vector<std::string_view> arguments;
  // Compared with EXPECT_EQ and so exactly. The fractions used, 0.5 and 2.5, have exact binary
  // forms; a value such as 0.1 would need the same float rounding on both sides.
  float step;
  // Kept as text and not as numbers, because "5.0" and "5" must stay different all the way into
  // the bore program.
  std::string safety, feed, rapid;
  // Empty when no -o is given, which is not the same as "-", the name for standard output.
  std::optional<std::string> output;
  bool quiet;
  std::vector<std::string> sources;
};

// Each row is parsed by itself and all its fields are compared, so a row also shows that an option
// leaves the other settings alone.
TEST(ParseCommandLine, TakesOptionsInTheUsualForms) {
  using Sources = std::vector<std::string>;
  const std::optional<std::string> none;
  // The texts 5, 100 and 1000 are what remains when -z, -f and -r are not given. In -qs2 the q
  // takes no value, so reading goes on to s, which takes the rest of the argument, "2", as its
  // value; in -qs nothing is left, so the next argument is taken.
  const std::vector<GoodCommandLine> cases = {
      {{"-s", "2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"--step=2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"--step", "2.5", "a.iso"}, 2.5f, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"-s2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"-qs2", "a.iso"}, 2, "5", "100", "1000", none, true, Sources{"a.iso"}},
      {{"-qs", "2", "a.iso"}, 2, "5", "100", "1000", none, true, Sources{"a.iso"}},
      // --st is both --step and --strict.
      {{"--ste=.5", "--qu", "a.iso"}, 0.5f, "5", "100", "1000", none, true, Sources{"a.iso"}},
      // Options may follow the sources; "--" ends them, and "-" is a name.
      {{"a", "-s2", "b"}, 2, "5", "100", "1000", none, false, Sources{"a", "b"}},
      {{"-s2", "--", "-x", "--step=3"}, 2, "5", "100", "1000", none, false,
       Sources{"-x", "--step=3"}},
      {{"-s2", "-"}, 2, "5", "100", "1000", none, false, Sources{"-"}},
      // A value is taken as the next argument even when it starts with "-".
      {{"-s", "-1", "a"}, -1, "5", "100", "1000", none, false, Sources{"a"}},
      // The texts are kept exactly as given.
      {{"-s2", "-z", "5.0", "-f080", "--rapid=+2000", "a"}, 2, "5.0", "080", "+2000", none, false,
       Sources{"a"}},
      {{"-s", "1E1", "-z", "&H10", "a"}, 10, "&H10", "100", "1000", none, false, Sources{"a"}},
      {{"-s2", "-o", "-", "a"}, 2, "5", "100", "1000", "-", false, Sources{"a"}},
      {{"--output=out/x.tlv", "-s2", "a"}, 2, "5", "100", "1000", "out/x.tlv", false,
       Sources{"a"}},
  };
  for (const GoodCommandLine& c : cases) {
    // Added to every expectation below, since a failure inside a loop would otherwise not tell
    // which row it belongs to.
    const std::string shown = ::testing::PrintToString(c.arguments);
    const CommandLine line = parseCommandLine(c.arguments);
    // An ASSERT, because the options of a refused command line are not worth comparing. It leaves
    // the whole test, so the rows after a refused one are not tried.
    ASSERT_EQ(line.usageError, "") << shown;
    const BatchOptions& options = line.options;
    EXPECT_EQ(options.settings.step, c.step) << shown;
    EXPECT_EQ(options.settings.safetyHeightText, c.safety) << shown;
    EXPECT_EQ(options.settings.workingFeedText, c.feed) << shown;
    EXPECT_EQ(options.settings.rapidFeedText, c.rapid) << shown;
    EXPECT_EQ(options.outputName, c.output) << shown;
    EXPECT_EQ(options.quiet, c.quiet) << shown;
    EXPECT_EQ(options.sources, c.sources) << shown;
    // Holds only if both flags are unset, so no row may have ended its parse early through help or
    // version.
    EXPECT_FALSE(options.help || options.version) << shown;
  }
}

// Without the option the name has no value at all, so the absence of a picture does not rest on an
// empty string; an empty name is a usage error in the table of bad command lines.
TEST(ParseCommandLine, TakesThePreviewsFileName) {
  EXPECT_EQ(parseCommandLine({"-s2", "a"}).options.previewName, std::nullopt);
  // The first list spells out its type so that the loop can deduce the element type; the two plain
  // brace lists after it are converted to that type.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"-s2", "--preview", "p.svg", "a"},
        {"--preview=p.svg", "-s2", "-o", "-", "a"}, {"-s2", "a", "--prev", "p.svg"}}) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.usageError, "") << ::testing::PrintToString(arguments);
    EXPECT_EQ(line.options.previewName, "p.svg") << ::testing::PrintToString(arguments);
  }
}

// stepGiven tells a missing step from a given one. Settings always hold some number for the step,
// so that number alone could not show whether bore blocks are to be checked.
TEST(ParseCommandLine, TakesTheCheckAndItsStepThatMayBeLeftOut) {
  const BatchOptions check = parseCommandLine({"--check", "a", "b"}).options;
  EXPECT_TRUE(check.check);
  EXPECT_FALSE(check.stepGiven);
  EXPECT_EQ(check.sources, (std::vector<std::string>{"a", "b"}));
  // --ch is enough to mean --check, and -z10 shows that the other settings are still read in a
  // check.
  const CommandLine withStep = parseCommandLine({"--ch", "-s2", "-z10", "a"});
  EXPECT_EQ(withStep.usageError, "");
  EXPECT_TRUE(withStep.options.stepGiven);
  EXPECT_EQ(withStep.options.settings.safetyHeightText, "10");

  // The bundle -ws2 sets noWarnings through w and then gives s the value 2, so stepGiven has to
  // become true from inside a bundle too.
  const BatchOptions conversion = parseCommandLine({"-ws2", "--strict", "a"}).options;
  EXPECT_TRUE(conversion.noWarnings && conversion.strict && conversion.stepGiven);
  EXPECT_FALSE(conversion.check);
  EXPECT_TRUE(parseCommandLine({"-s2", "--no-w", "a"}).options.noWarnings);
}

TEST(ParseCommandLine, HelpAndVersionStopTheParseWhereTheyStand) {
  EXPECT_TRUE(parseCommandLine({"--help"}).options.help);
  // The h in the bundle ends the parse, so --bogus behind it is not reached and gives no usage
  // error.
  EXPECT_TRUE(parseCommandLine({"-qh", "--bogus"}).options.help);
  // The arguments are taken from left to right: the bad step value stops the parse before
  // --version is seen, so the error is reported and the version flag stays false.
  const CommandLine version = parseCommandLine({"-s", "abc", "--version"});
  EXPECT_FALSE(version.options.version);
  EXPECT_NE(version.usageError, "");
  EXPECT_TRUE(parseCommandLine({"--vers"}).options.version);
  EXPECT_TRUE(parseCommandLine({"-V"}).options.version);
}

// A command line and the whole usage error expected for it, without the program's name and the
// hint, which are added when the error is printed.
struct BadCommandLine {
  std::vector<std::string_view> arguments;
  std::string usageError;
};

TEST(ParseCommandLine, NamesTheProblemOfABadCommandLine) {
  // The current directory's a.tlv, reached from its parent.
  const std::string viaParent = "../" + fs::current_path().filename().string() + "/a.tlv";
  // Needs a name of its own: the row below holds just a view of it, and a temporary string would
  // be gone before the loop reads the row.
  const std::string fortyDigits(40, '7');
  // A short option takes the rest of its argument as the value, so -s2q fails on the value "2q"
  // and does not set quiet. --s fits --step, --safety and --strict, and is refused even though it
  // carries a good value. The preview rows compare the files meant and not just the spelling:
  // a.tlv, ./a.tlv and the way through the parent directory are one file. The lone NUL option
  // needs its length of 2 given, because a view made from the literal alone would end before the
  // NUL.
  const std::vector<BadCommandLine> cases = {
      {{"-s", "2,5", "a"}, "invalid value '2,5' for --step: ',5' is not part of the number"},
      {{"-s", "abc", "a"}, "invalid value 'abc' for --step: not a number"},
      {{"-s2", "-z", "1E39", "a"}, "invalid value '1E39' for --safety: too large"},
      {{"-s2", "--feed=1.", "-r", "5E", "a"},
       "invalid value '5E' for --rapid: no digits after the exponent letter"},
      // The reader takes no number of these; the dialogue would take 0.
      {{"-s", std::string_view(fortyDigits), "a"},
       "invalid value '" + fortyDigits + "' for --step: more than 18 digits"},
      {{"-s", "1E400", "a"}, "invalid value '1E400' for --step: the exponent is out of range"},
      {{"-s2", "-f", "1E307", "a"}, "invalid value '1E307' for --feed: the exponent is out of range"},
      {{"-s2", "-z", "&H10000", "a"}, "invalid value '&H10000' for --safety: more than 16 bits"},
      {{"-s2", "-r100mm", "a"}, "invalid value '100mm' for --rapid: 'mm' is not part of the number"},
      {{"-s2", "-f", "-", "a"}, "invalid value '-' for --feed: not a number"},
      {{"--step=", "a"}, "invalid value '' for --step: empty"},
      {{"-s", "", "a"}, "invalid value '' for --step: empty"},
      {{"-s", " 2", "a"}, "invalid value ' 2' for --step: begins with a blank"},
      {{"-s2", "-o", "", "a"}, "invalid value '' for --output: empty"},
      {{"a"}, "the step is required (--step MM)"},
      {{"-z5", "a", "b"}, "the step is required (--step MM)"},
      {{"-s2"}, "no source file given"},
      {{"-s2", "--"}, "no source file given"},
      {{"-s2", "--bogus", "a"}, "unrecognized option '--bogus'"},
      {{"-s2", "-x", "a"}, "invalid option -- 'x'"},
      {{"-s2q", "a"}, "invalid value '2q' for --step: 'q' is not part of the number"},
      {{"a", "-s"}, "option requires an argument -- 's'"},
      {{"a", "--step"}, "option '--step' requires an argument"},
      {{"-s2", "--quiet=yes", "a"}, "option '--quiet' doesn't allow an argument"},
      {{"--s=2", "a"}, "ambiguous option '--s=2'"},
      {{"--stpe=2", "a"}, "unrecognized option '--stpe=2'"},
      {{"--st=2", "a"}, "ambiguous option '--st=2'"},
      // The check writes nothing and prints every finding.
      {{"--check", "-o", "x.tlv", "a"}, "--check takes no --output"},
      {{"--check", "--preview", "p.svg", "a"}, "--check takes no --preview"},
      {{"--check", "-w", "a"}, "--check takes no --no-warnings"},
      {{"--check", "-s2", "--strict", "a"}, "--check takes no --strict"},
      {{"--check"}, "no source file given"},
      {{"-S", "a"}, "invalid option -- 'S'"},
      {{"-s2", "-o", "x.tlv", "a", "b"}, "--output takes one source only, 2 given"},
      {{"-s2", "--preview", "p.svg", "a", "b"}, "--preview takes one source only, 2 given"},
      {{"-s2", "--preview=", "a"}, "invalid value '' for --preview: empty"},
      {{"-s2", "--preview", "-", "a"},
       "invalid value '-' for --preview: the picture needs a file name"},
      {{"-s2", "--preview", "a.tlv", "a.iso"},
       "--preview names the bore program's own file 'a.tlv'"},
      {{"-s2", "-o", "x", "--pre=x", "a.iso"}, "--preview names the bore program's own file 'x'"},
      {{"-s2", "--preview", "./a.tlv", "a.iso"},
       "--preview names the bore program's own file './a.tlv'"},
      {{"-s2", "--preview", viaParent, "a.iso"},
       "--preview names the bore program's own file '" + viaParent + "'"},
      // Long only: no short form to shadow another option.
      {{"-s2", std::string_view("-\0", 2), "a"}, "invalid option -- '\\x00'"},
      // What was typed is quoted with its control bytes escaped, which
      // would break the message or reach the terminal.
      {{"-s", "5\r", "a"}, "invalid value '5\\r' for --step: '\\r' is not part of the number"},
      {{"-s2", "--st\x1b[2J=1", "a"}, "unrecognized option '--st\\x1B[2J=1'"},
      {{"-s2", "-o", "x\x1b.tlv", "--preview", "x\x1b.tlv", "a.iso"},
       "--preview names the bore program's own file 'x\\x1B.tlv'"},
  };
  // Looks at the error text alone; what the options hold after an error is left open.
  for (const BadCommandLine& c : cases)
    EXPECT_EQ(parseCommandLine(c.arguments).usageError, c.usageError)
        << ::testing::PrintToString(c.arguments);
}

// A dot in a directory part is no extension: only the file's own name is
// cut, so that ./*.iso or ../jobs/*.iso gives one bore program per source.
TEST(BoreProgramName, IsTheFileNameUpToItsFirstDot) {
  // The cut is at the first dot of the file name, so A.B.C gives A.tlv and not A.B.tlv. A name
  // that begins with its dot, or a path that ends in a slash, leaves nothing before the suffix:
  // .iso gives .tlv and jobs/ gives jobs/.tlv.
  const struct {
    std::string_view source, boreProgram;
  } cases[] = {
      {"PART", "PART.tlv"},
      {"PART.iso", "PART.tlv"},
      {"A.B.C", "A.tlv"},
      {"./P.iso", "./P.tlv"},
      {"../jobs/A.B.C", "../jobs/A.tlv"},
      {"jobs.d/PART", "jobs.d/PART.tlv"},
      {"/srv/jobs.2000/PART.ISO", "/srv/jobs.2000/PART.tlv"},
      {".iso", ".tlv"},
      {"jobs/", "jobs/.tlv"},
  };
  for (const auto& c : cases) EXPECT_EQ(boreProgramNameFor(c.source), c.boreProgram) << c.source;
}

// ------------------------------------------------------ converting files

TEST_F(BatchTest, ConvertsTheWorkedExampleByteForByte) {
  // The same source and its expected bytes serve as the good case in most tests below, so a change
  // to either reaches far beyond this one.
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s", "2", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
  EXPECT_EQ(result.out, path("PART.iso") + " -> " + path("PART.tlv") + ": 7 lines, 2 bore points\n");
  EXPECT_EQ(result.err, "");
  // Comparing the full set of names, and not just looking for the target, also catches a temporary
  // file left behind.
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"}));
}

TEST_F(BatchTest, WritesTheEnteredTextsAsGivenAndQuietPrintsNothing) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-q", "--step=2", "-z", "5.0", "-f", "80", "-r2000", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  // The safety height appears as 5.0, as typed, and not as 5. The rapid feed 2000 follows it on
  // the way up, the working feed 80 stands on the way down, and the two blocks at X3Y4 and X6Y4
  // are the 2 bore points of the summary.
  EXPECT_EQ(readFile(path("PART.tlv")),
            "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
            "Z5.0F2000\r\nX3Y4\r\nZ-2F80\r\n"
            "Z5.0F2000\r\nX6Y4\r\nZ-2F80\r\n"
            "Z5.0F2000\r\nM30\r\n\x03\r\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// The old content is of a different length, so bytes left from it would show in the comparison.
TEST_F(BatchTest, ReplacesAnExistingTarget) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("OUT"), "old bore program\r\n");
  const Outcome result = run({"-s2", "-o", path("OUT"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readFile(path("OUT")), workedExampleBore);
  // With -o the name derived from the source must not be written as well.
  EXPECT_FALSE(fs::exists(path("PART.tlv")));
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "OUT"}));
}

TEST_F(BatchTest, GoesOnWithTheOtherSourcesWhenOneFails) {
  writeFile(path("A.iso"), workedExample);
  writeFile(path("B.nc"), "G00 X1 Y1\r\n");
  // The missing source stands in the middle, so the test covers both a source converted before the
  // failure and one still to come after it.
  const Outcome result = run({"-s2", path("A.iso"), path("MISSING.iso"), path("B.nc")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(readFile(path("A.tlv")), workedExampleBore);
  // With no Z in the source its one line is copied, then comes the closing block. Its 5 and 1000
  // are the default safety height and rapid feed, as neither -z nor -r is given.
  EXPECT_EQ(readFile(path("B.tlv")), "G00 X1 Y1\r\nZ5F1000\r\nM30\r\n\x03\r\n");
  EXPECT_EQ(result.err, "iso2tlv: " + path("MISSING.iso") + ": no such file\n" + path("B.nc") +
                            ": warning: no line holds a capital Z: all 1 line is copied as the "
                            "head, and the closing block follows the program's own end [no-z]\n");
  EXPECT_EQ(result.out, path("A.iso") + " -> " + path("A.tlv") + ": 7 lines, 2 bore points\n" +
                            path("B.nc") + " -> " + path("B.tlv") +
                            ": 1 line, 0 bore points, 1 warning\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"A.iso", "A.tlv", "B.nc", "B.tlv"}));
}

// Each failure names its file and reason, leaves an existing target as it
// was and no temporary file behind.
TEST_F(BatchTest, AFailedConversionLeavesTheTargetAsItWas) {
  // Serves twice: as a source that cannot be read as a file, and as a target that must not be
  // replaced.
  fs::create_directory(path("DIR.iso"));
  writeFile(path("SRC.iso"), workedExample);
  // The file name comes to 260 bytes, 256 letters and the suffix, above the 255 that common file
  // systems allow for one name.
  const std::string longName = path(std::string(256, 'p') + ".iso");
  expectFailures(
      {
          {"missing source", {path("PART.iso")}, path("PART.iso") + ": no such file"},
          {"missing directory", {path("NODIR/PART.iso")},
           path("NODIR/PART.iso") + ": no such directory"},
          {"directory as source", {path("DIR.iso")},
           path("DIR.iso") + ": is a directory"},
          {"source name too long", {longName}, longName + ": bad file name"},
          {"source is the target", {"-o", path("PART.tlv"), path("PART.tlv")},
           path("PART.tlv") + ": output would overwrite the source"},
          {"target in a missing directory", {"-o", path("NODIR/X.tlv"), path("SRC.iso")},
           path("NODIR/X.tlv") + ": no such directory"},
          {"target is a directory", {"-o", path("DIR.iso"), path("SRC.iso")},
           path("DIR.iso") + ": not a regular file"},
      },
      {"DIR.iso", "DIR.tlv", "PART.tlv", "SRC.iso"});
  // The row that names this directory as its target must not have replaced it with a file.
  EXPECT_TRUE(fs::is_directory(path("DIR.iso")));
}

TEST_F(BatchTest, DrawsThePreviewNextToAnUnchangedBoreProgram) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "--preview", path("PART.svg"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Asking for the picture must not change one byte of the bore program, so the same expected text
  // is used as without it.
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
  EXPECT_EQ(result.out, path("PART.iso") + " -> " + path("PART.tlv") + ": 7 lines, 2 bore points\n");
  EXPECT_EQ(result.err, "");
  const std::string svg = readFile(path("PART.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  // Ties the picture to the conversion: one circle for each of the 2 bore points that the summary
  // counts.
  EXPECT_EQ(boreCircles(svg), 2);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv"}));
}

// The bore program and the picture succeed or fail together. The bore program could be written in
// both rows, yet it has to stay old when the picture has nowhere to go.
TEST_F(BatchTest, APreviewThatCannotBeWrittenLeavesBothAsTheyWere) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("SRC.iso"), workedExample);
  const struct {
    std::string name;
    std::string preview;
    std::string error;
  } cases[] = {
      {"missing directory", path("NODIR/PART.svg"), path("NODIR/PART.svg") + ": no such directory"},
      {"the source", path("PART.iso"), path("PART.iso") + ": output would overwrite the source"},
  };
  for (const auto& c : cases) {
    // Written anew for each row, so that one row's result cannot stand in for the next one's.
    writeFile(path("PART.tlv"), "old bore program\r\n");
    const Outcome result = run({"-s2", "--preview", c.preview, path("PART.iso")});
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err, "iso2tlv: " + c.error + "\n") << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    // Matters most for the row where the picture's name is the source itself: the refusal has to
    // come before that file is opened for writing.
    EXPECT_EQ(readFile(path("PART.iso")), workedExample) << c.name;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv", "SRC.iso"})) << c.name;
  }
}

TEST_F(BatchTest, APreviewWithoutMemoryIsAFailureThatLeavesBothAsTheyWere) {
  // Gives 20000 different positions, X from 0 to 199 and Y from 0 to 99. The whole text is 187005
  // bytes, below the 262144 set for the guard, so the source's own length does not reach that
  // size.
  std::string manyPositions = "Z-1\r\n";
  for (int line = 0; line < 20000; ++line)
    manyPositions += "X" + std::to_string(line % 200) + " Y" + std::to_string(line / 200) + "\r\n";
  // No line here holds a capital Z, so the whole source counts as head. Each line is 204 bytes
  // with its line end, and 1900 of them make 387600 bytes, more than the 262144 set for the guard.
  std::string longHead;
  for (int line = 0; line < 1900; ++line) longHead += "(" + std::string(200, 'A') + ")\r\n";
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"the positions gathered", manyPositions},
      {"the picture's text", longHead},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.iso"), c.source);
    writeFile(path("PART.tlv"), "old bore program\r\n");
    writeFile(path("PART.svg"), "old picture");
    // The lambda bounds the guard's life: it is gone once the outcome is returned, so the
    // comparisons, the file reading and the second run below are not under it.
    const Outcome result = [&] {
      FailingAllocations noLargeBlocks(256 * 1024);
      return run({"-s0", "--preview", path("PART.svg"), path("PART.iso")});
    }();
    EXPECT_EQ(result.exitCode, 1) << c.name;
    // Just the start and the end are fixed, since what stands between them may differ from row to
    // row.
    EXPECT_TRUE(result.err.starts_with("iso2tlv: ") && result.err.ends_with(": out of memory\n"))
        << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    // An old picture is in place here, so the test shows that a failure keeps both targets and
    // does not merely avoid creating them.
    EXPECT_EQ(readFile(path("PART.svg")), "old picture") << c.name;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv"})) << c.name;
    // With memory to be had, the same source converts.
    EXPECT_EQ(run({"-s0", "--preview", path("PART.svg"), path("PART.iso")}).exitCode, 0) << c.name;
  }
}

// ----------------------------------------------------------- the check

// A program as a CAM post writes one: the head ends at the comment's Z,
// and a comment word's X gives a bore block the step does not call for.
constexpr std::string_view surprisingSource =
    "%\r\n(TOUCH OFF THE Z AXIS)\r\nG21\r\nG90\r\nG43 H1 Z5.\r\nG0 X10 Y10\r\n(EXPIRED)\r\n"
    "G1 X20 Y10 Z-2\r\nM30\r\n";

// Its diagnostics, behind the name it was given as.
std::string surprisingDiagnostics(const std::string& name) {
  return name +
         ":2: warning: the head ends at a Z inside a comment; lines 3-5 (G21, G90, G43 H1 Z5.) "
         "are not copied [head-end]\n" +
         name +
         ":7: warning: the X of the comment word \"EXPIRED\" is read as this line's X, with the "
         "value 0: this line is measured as at X0, so a bore block is written at X10Y10 Z5., and "
         "the lines after it measure from there [comment-axis]\n";
}

// The warnings go to standard error before the summary line that counts
// them; the bore program is the one without them, byte for byte.
TEST_F(BatchTest, PrintsTheWarningsAndCountsThemInTheSummary) {
  writeFile(path("PART.iso"), surprisingSource);
  // The run without warnings comes first and its bore program is the reference for the two runs
  // below. -w also drops the count from the summary, which ends after the bore points.
  const Outcome quiet = run({"-ws2", "-o", path("QUIET.tlv"), path("PART.iso")});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, path("PART.iso") + " -> " + path("QUIET.tlv") + ": 9 lines, 3 bore points\n");

  const Outcome warned = run({"-s2", path("PART.iso")});
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.err, surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(warned.out,
            path("PART.iso") + " -> " + path("PART.tlv") + ": 9 lines, 3 bore points, 2 warnings\n");
  // Findings are only reported; they must not change what is written.
  EXPECT_EQ(readFile(path("PART.tlv")), readFile(path("QUIET.tlv")));

  // With the picture too; -q drops the summary, not the warnings.
  const Outcome drawn = run({"-qs2", "-o", path("DRAWN.tlv"), "--preview", path("PART.svg"),
                             path("PART.iso")});
  EXPECT_EQ(drawn.exitCode, 0);
  EXPECT_EQ(drawn.err, surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(drawn.out, "");
  // Neither -q nor the picture may alter the bore program, so all three targets hold the same
  // bytes.
  EXPECT_EQ(readFile(path("DRAWN.tlv")), readFile(path("QUIET.tlv")));
}

// --strict: a source with a finding fails and leaves its target as it was;
// the others are converted. -w keeps the warnings back, not the failure.
TEST_F(BatchTest, StrictWritesNoBoreProgramForASourceWithAWarning) {
  // The source with findings is given before the clean one, so the clean one is converted only if
  // the run goes on after the failure.
  writeFile(path("PART.iso"), surprisingSource);
  writeFile(path("CLEAN.iso"), workedExample);
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string diagnostics;
  } cases[] = {
      {"strict", {"--strict"}, surprisingDiagnostics(path("PART.iso"))},
      {"strict, no warnings", {"--strict", "-w"}, ""},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.tlv"), "old bore program\r\n");
    // Takes away what the row before wrote, so that each row has to produce the file itself. In
    // the first row there is nothing to remove, which fs::remove does not treat as an error.
    fs::remove(path("CLEAN.tlv"));
    std::vector<std::string> arguments = c.options;
    for (const std::string& more : {std::string("-s2"), path("PART.iso"), path("CLEAN.iso")})
      arguments.push_back(more);
    const Outcome result = run(arguments);
    EXPECT_EQ(result.exitCode, 1) << c.name;
    // The closing line still counts 2 warnings in the row with -w: the findings are made and
    // counted as before, and only their own lines are held back.
    EXPECT_EQ(result.err, c.diagnostics + "iso2tlv: " + path("PART.iso") +
                              ": 2 warnings with --strict: the bore program is not written\n")
        << c.name;
    EXPECT_EQ(result.out, path("CLEAN.iso") + " -> " + path("CLEAN.tlv") + ": 7 lines, 2 bore points\n")
        << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    EXPECT_EQ(readFile(path("CLEAN.tlv")), workedExampleBore) << c.name;
    EXPECT_EQ(namesIn(work()),
              (std::set<std::string>{"CLEAN.iso", "CLEAN.tlv", "PART.iso", "PART.tlv"}))
        << c.name;
  }
}

// Every finding that a picture is drawn for is marked in it, with the
// diagnostic printed for it as its title; the title counts them.
TEST_F(BatchTest, ThePreviewMarksEachWarning) {
  // The shell gives a status other than 0 when it finds no such command, and the test is then
  // skipped and not failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  writeFile(path("PART.iso"), surprisingSource);
  const Outcome result = run({"-qs2", "--preview", path("PART.svg"), path("PART.iso")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Returns what xmllint prints for the expression. The expression is put between single quotes
  // for the shell, so it must hold none itself; its strings use double quotes. Error text goes to
  // the same file and would show up in the comparison.
  const auto xpath = [&](const std::string& expression) {
    const std::string command = "xmllint --xpath '" + expression + "' '" + path("PART.svg") +
                                "' >'" + (root_ / "xpath").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << expression;
    return readFile(root_ / "xpath");
  };
  // Selects the elements directly inside the groups of class finding, within the drawing alone, so
  // marks elsewhere in the picture are not counted.
  const std::string signs = "//*[@id=\"drawing\"]//*[@class=\"finding\"]/*";
  EXPECT_EQ(xpath("count(" + signs + ")"), "2\n");
  // xmllint ends each result with a line feed. The two titles joined therefore equal the two
  // diagnostic lines as printed, and a title with a line feed of its own would fail.
  EXPECT_EQ(xpath("string(" + signs + "[1]/*)") + xpath("string(" + signs + "[2]/*)"),
            surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(xpath("string(//*[@class=\"subtitle\"])"),
            "step 2 mm, 9 lines, 3 bore points, 2 warnings\n");
}

// Standard output carries the program's bytes, so the summary line moves to standard error; mixed
// in, it would become part of the bore program.
TEST_F(StandardOutputTest, WritesOnlyTheBoreProgramToStandardOutput) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "-o", "-", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, workedExampleBore);
  EXPECT_EQ(result.err, path("PART.iso") + " -> standard output: 7 lines, 2 bore points\n");
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"PART.iso"});
  // The bore program is gathered in a temporary file before it is sent on, and that file must be
  // gone afterwards.
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(StandardOutputTest, ThePreviewGoesToItsFileAndTheBoreProgramAloneToStandardOutput) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "-o", "-", "--preview", path("PART.svg"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, workedExampleBore);
  EXPECT_EQ(result.err, path("PART.iso") + " -> standard output: 7 lines, 2 bore points\n");
  // The picture is still drawn from the full conversion, with its 2 bore points, although no bore
  // program file exists beside it.
  EXPECT_EQ(boreCircles(readFile(path("PART.svg"))), 2);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg"}));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(StandardOutputTest, AppendsToWhatStandardOutputAlreadyHolds) {
  writeFile(path("PART.iso"), workedExample);
  // Text put there beforehand shows whether the run keeps what standard output holds or writes
  // over it from the start.
  writeFile(root_ / "stdout", "earlier output\n");
  // The last argument asks for standard output to be opened for appending. -o- is the attached
  // form of the name "-", and -q silences the summary on standard error as well.
  const Outcome result = run({"-qs2", "-o-", path("PART.iso")}, true);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "earlier output\n" + std::string(workedExampleBore));
  EXPECT_EQ(result.err, "");
}

TEST_F(StandardOutputTest, WritesNothingWhenTheConversionFails) {
  const Outcome result = run({"-s2", "-o", "-", path("MISSING.iso")});
  EXPECT_EQ(result.exitCode, 1);
  // Not even a closing block may appear, as a reader further down a pipe could take it for a whole
  // program.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "iso2tlv: " + path("MISSING.iso") + ": no such file\n");
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

// Gathered in the temporary directory, the bore program's failures name
// that directory: standard output has not been touched yet.
TEST_F(StandardOutputTest, AMissingTemporaryDirectoryIsNamed) {
  writeFile(path("PART.iso"), workedExample);
  const fs::path missing = root_ / "none";
  // Has to be a named object: a temporary would be destroyed at the end of this line, before the
  // run that needs it.
  const TemporaryFilesPlace none(missing);
  const Outcome result = run({"-s2", "-o", "-", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: temporary file in " + missing.string() + ": no such directory\n");
  EXPECT_EQ(result.out, "");
}

// Two sources that would write one bore program, or a bore program that
// would replace another source before it is read, lose a program: the run
// is refused before anything is written, naming both sources and the file.
TEST_F(BatchTest, RefusesARunThatWouldWriteOneFileTwiceOrOverASource) {
  // Creating the parent directory is needed for the two names under jobs; for the others it is the
  // work directory itself, and creating it again does nothing.
  for (const char* name : {"P.iso", "P.nc", "x.iso", "N.iso", "jobs/A.iso", "jobs/A.nc"}) {
    fs::create_directories((work() / name).parent_path());
    writeFile(work() / name, workedExample);
  }
  // This is the file that converting x.iso would write, and in several rows it is a source as
  // well.
  writeFile(path("x.tlv"), "G00 X1\r\n");
  // A second name for the very same file. No comparison of paths could tell that H.iso is x.tlv,
  // so this row needs the files themselves compared.
  fs::create_hard_link(path("x.tlv"), path("H.iso"));
  // Builds the message for two sources with one target. The file is spelled as it follows from the
  // first of the two: ./P.iso before P.nc gives ./P.tlv.
  const auto both = [](const std::string& a, const std::string& b, const std::string& file) {
    return "the bore programs of '" + a + "' and '" + b + "' would both be written to '" + file +
           "'";
  };
  // Here the target and the source are quoted apart, since they may be spelled differently though
  // they are one file, as x.tlv and ./x.tlv are.
  const auto over = [](const std::string& a, const std::string& file, const std::string& source) {
    return "the bore program of '" + a + "' would be written to '" + file +
           "', over the source '" + source + "'";
  };
  const std::string viaParent = path("jobs/../jobs/A.nc");
  // The order on the command line does not matter to the refusal: a target that is an earlier
  // source is refused like one that is a later source, and a source without a clash may stand
  // between the two.
  expectRefusals({
      {"two sources, one bore program", {path("P.iso"), path("P.nc")},
       both(path("P.iso"), path("P.nc"), path("P.tlv"))},
      {"one bore program spelled two ways", {path("./P.iso"), path("x.iso"), path("P.nc")},
       both(path("./P.iso"), path("P.nc"), path("./P.tlv"))},
      {"one directory reached two ways", {path("jobs/A.iso"), viaParent},
       both(path("jobs/A.iso"), viaParent, path("jobs/A.tlv"))},
      {"a source given twice", {path("P.iso"), path("P.iso")},
       both(path("P.iso"), path("P.iso"), path("P.tlv"))},
      {"a later source", {path("x.iso"), path("x.tlv")},
       over(path("x.iso"), path("x.tlv"), path("x.tlv"))},
      {"an earlier source", {path("x.tlv"), path("P.iso"), path("x.iso")},
       over(path("x.iso"), path("x.tlv"), path("x.tlv"))},
      {"a source spelled another way", {path("x.iso"), path("./x.tlv")},
       over(path("x.iso"), path("x.tlv"), path("./x.tlv"))},
      {"a source that is the same file", {path("x.iso"), path("H.iso")},
       over(path("x.iso"), path("x.tlv"), path("H.iso"))},
      // It would be there to be read by its turn.
      {"a source not there yet", {path("N.iso"), path("N.tlv")},
       over(path("N.iso"), path("N.tlv"), path("N.tlv"))},
  });
  // A check writes nothing, so it has nothing to refuse.
  EXPECT_EQ(run({"--check", "-q", path("P.iso"), path("P.nc")}).exitCode, 0);
}

// The source is good and in place, so what stops the run is the bad value alone. Exit code 2 and
// the hint set a usage error apart from a conversion that failed.
TEST_F(BatchTest, ReportsAUsageErrorWithAHint) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s", "2,5", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "iso2tlv: invalid value '2,5' for --step: ',5' is not part of the number\n"
            "Try 'iso2tlv --help'.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(path("PART.tlv")));
}

TEST_F(ProgramTest, ExitsWithZeroOneOrTwo) {
  writeFile(path("PART.iso"), workedExample);
  // A row is the arguments, the exit code, standard output and standard error. The second row
  // exits with 1 although its first source is converted, and the version text is joined from
  // string literals when the test is built.
  const Run runs[] = {
      {{"-s", "2", "PART.iso"}, 0, "PART.iso -> PART.tlv: 7 lines, 2 bore points\n", ""},
      {{"-s", "2", "PART.iso", "NONE.iso"}, 1, "PART.iso -> PART.tlv: 7 lines, 2 bore points\n",
       "iso2tlv: NONE.iso: no such file\n"},
      {{"--bogus", "PART.iso"}, 2, "", "iso2tlv: unrecognized option '--bogus'\nTry 'iso2tlv --help'.\n"},
      {{"--version"}, 0, "iso2tlv " ISO2TLV_VERSION "\n", ""},
  };
  for (const Run& run : runs) expectRun(run);
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
}

// --check reads each source, writes nothing, and says what it found on
// standard error, then the summary line for the source.
TEST_F(ProgramTest, ChecksWithoutWritingAnything) {
  writeFile(path("PART.iso"), surprisingSource);
  writeFile(path("CLEAN.iso"), workedExample);
  // A finding in any source makes the exit code 1, even when another source is clean, and so does
  // a source that cannot be read. Without a step just the first diagnostic is expected: the text
  // is cut right after its first line feed. A step may be left out, but a bad one is still refused
  // with 2.
  const Run runs[] = {
      {{"--check", "-s", "2", "CLEAN.iso"}, 0, "CLEAN.iso: 7 lines, 2 bore points, 0 warnings\n", ""},
      {{"--check", "-s2", "PART.iso", "CLEAN.iso"}, 1,
       "PART.iso: 9 lines, 3 bore points, 2 warnings\n"
       "CLEAN.iso: 7 lines, 2 bore points, 0 warnings\n",
       surprisingDiagnostics("PART.iso")},
      // Without a step no bore block is checked: the comment word's goes.
      {{"--check", "PART.iso"}, 1,
       "PART.iso: 9 lines, 1 warning (no step given: the bore blocks are not checked)\n",
       surprisingDiagnostics("PART.iso").substr(0, surprisingDiagnostics("PART.iso").find('\n') + 1)},
      {{"--check", "-q", "CLEAN.iso", "NONE.iso"}, 1, "", "iso2tlv: NONE.iso: no such file\n"},
      {{"--check", "-s", "2,5", "CLEAN.iso"}, 2, "",
       "iso2tlv: invalid value '2,5' for --step: ',5' is not part of the number\n"
       "Try 'iso2tlv --help'.\n"},
  };
  for (const Run& run : runs) {
    expectRun(run);
    // Inside the loop, so that a file written by one row is reported with that row's arguments.
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"CLEAN.iso", "PART.iso"}))
        << ::testing::PrintToString(run.arguments);
  }
}

// The sample programs give no finding through the command line either,
// whether checked or converted.
TEST_F(ProgramTest, TheSampleProgramsGiveNoWarning) {
  // Copied into the work directory because each bore program is written beside its source; the
  // sample directory itself stays untouched.
  for (const char* name : {"plate.iso", "pocket.iso", "worked.iso"})
    fs::copy_file(fs::path(ISO2TLV_EXAMPLES) / name, work() / name);
  for (const std::string step : {"0.5", "2", "5"}) {
    const Outcome checked = start({"--check", "-s", step, "plate.iso", "pocket.iso", "worked.iso"});
    EXPECT_EQ(checked.exitCode, 0) << step;
    EXPECT_EQ(checked.err, "") << step;
    // Runs after the check of the same step, so both ways of looking for findings have to agree.
    // Exit code 0 with --strict also means that no source was held back.
    const Outcome converted = start({"--strict", "-s", step, "plate.iso", "pocket.iso", "worked.iso"});
    EXPECT_EQ(converted.exitCode, 0) << step;
    EXPECT_EQ(converted.err, "") << step;
    // A summary names its warnings only when there are some, so the word must not occur at all;
    // the file names do not contain it.
    EXPECT_EQ(converted.out.find("warning"), std::string::npos) << converted.out;
  }
  EXPECT_EQ(start({"--check", "plate.iso", "pocket.iso", "worked.iso"}).exitCode, 0);
}

// Standard output is sent to the source file itself, so the clash lies in the open stream and not
// in a name on the command line. A program that missed this would append its result to what it has
// just read.
TEST_F(ProgramTest, RefusesToAppendTheBoreProgramToItsOwnSource) {
  writeFile(path("PART.iso"), workedExample);
  // The last argument asks for appending. Opened in the usual way, the redirection would empty
  // PART.iso before the program could read it.
  EXPECT_EQ(runProgram(program(), {"-s2", "-o", "-", "PART.iso"}, work(), path("PART.iso"),
                       root_ / "stderr", true),
            1);
  EXPECT_EQ(readFile(root_ / "stderr"), "iso2tlv: PART.iso: output would overwrite the source\n");
  EXPECT_EQ(readFile(path("PART.iso")), workedExample);
}

// As a shell hands the names over: ./*.iso, and a directory with a dot.
TEST_F(ProgramTest, WritesEachBoreProgramBesideItsSource) {
  fs::create_directory(work() / "jobs.d");
  writeFile(path("A.iso"), workedExample);
  writeFile(path("jobs.d/B.x.iso"), workedExample);
  // B.x.iso becomes B.tlv, cut at its first dot, while the dot in jobs.d stays. The leading ./ is
  // kept in the summary as typed.
  expectRun({{"-s2", "./A.iso", "jobs.d/B.x.iso"},
             0,
             "./A.iso -> ./A.tlv: 7 lines, 2 bore points\n"
             "jobs.d/B.x.iso -> jobs.d/B.tlv: 7 lines, 2 bore points\n",
             ""});
  EXPECT_EQ(readFile(path("A.tlv")), workedExampleBore);
  EXPECT_EQ(readFile(path("jobs.d/B.tlv")), workedExampleBore);
  // The two spellings lead to one file, so the run is refused as a usage error with 2, and the
  // message quotes both as they were typed.
  expectRun({{"-s2", "./A.iso", "A.iso"},
             2,
             "",
             "iso2tlv: the bore programs of './A.iso' and 'A.iso' would both be written to "
             "'./A.tlv'\nTry 'iso2tlv --help'.\n"});
}

// A name in any script reaches the file system whole, blanks and all.
TEST_F(ProgramTest, TakesANameInAnyScript) {
  // The u8 prefix makes the path from UTF-8, whatever the locale says. The blank shows that the
  // name travels as one argument and is not split on the way.
  writeFile(work() / fs::path(u8"ДЕТАЛЬ 部品.iso"), workedExample);
  const Outcome result = start({"-s", "2", "ДЕТАЛЬ 部品.iso"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Printed as it is: the escaping seen in the usage errors is for control bytes and must leave
  // letters of other scripts alone.
  EXPECT_EQ(result.out, "ДЕТАЛЬ 部品.iso -> ДЕТАЛЬ 部品.tlv: 7 lines, 2 bore points\n");
  EXPECT_EQ(readFile(work() / fs::path(u8"ДЕТАЛЬ 部品.tlv")), workedExampleBore);
}

TEST_F(ProgramTest, HelpNamesEveryOption) {
  const Outcome result = start({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out.starts_with("Usage: iso2tlv [OPTIONS] SOURCE...\n"));
  // The names are looked up anywhere in the text, so this shows that an option is mentioned, not
  // that it is explained well. A new long option has to be added to this list to be covered; "Exit
  // status" is a heading and not an option.
  for (const char* option : {"--step", "--safety", "--feed", "--rapid", "--output", "--preview",
                             "--quiet", "--no-warnings", "--strict", "--check", "--help",
                             "--version", "Exit status"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  // Its last line says where the rest is told.
  EXPECT_TRUE(result.out.ends_with("man iso2tlv\n")) << result.out;
}

}  // namespace
}  // namespace iso2tlv
