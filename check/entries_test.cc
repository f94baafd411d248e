/*
 * Pins which texts pass as plain numbers and the exact warnings that entries lead to. The entry
 * tests run checkEntries into a fresh Findings and compare the printed lines, so a change to the
 * wording, the order or the bracketed name of a finding breaks them.
 */
#include "check/entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace iso2tlv {
namespace {

TEST(PlainNumberTest, TakesOnlySignDigitsAndOnePoint) {
  for (const char* text : {"5", "-2.5", "+7", ".5", "5.", "1000", "0"})
    EXPECT_TRUE(isPlainNumber(text)) << text;
  // "1D2", "1,5" and "5 " have a digit but stop short of the end; "+" and "." reach the end
  // without one.
  for (const char* text : {"", "abc", "1D2", "1E3", "&H5", "1,5", " 5", "5 ", "+", ".", "1.2.3",
                           "--5"})
    EXPECT_FALSE(isPlainNumber(text)) << text;
}

std::vector<std::string> entryDiagnostics(const ConversionSettings& settings,
                                          bool stepGiven = true) {
  Findings findings;
  checkEntries(settings, stepGiven, findings);
  std::vector<std::string> lines;
  for (const Finding& finding : findings.inOrder())
    lines.push_back(diagnosticLine("PART.iso", finding));
  return lines;
}

TEST(EntriesTest, TheDefaultsAndPlainPositiveEntriesGiveNothing) {
  EXPECT_EQ(entryDiagnostics({"", 2, "5", "100", "1000", ""}), std::vector<std::string>{});
  EXPECT_EQ(entryDiagnostics({"", 0.5f, "5.0", "80", "2000.", ""}), std::vector<std::string>{});
}

TEST(EntriesTest, HeightsAndFeedsThatAreNoPlainNumberAboveZero) {
  // After the step come the safety height, the working feed and the rapid feed, so "1D2" lands in
  // the plunge line and "&H5" in the retract line. That line quotes both its entries, whichever is
  // at fault.
  EXPECT_EQ(
      entryDiagnostics({"", 2, "abc", "1D2", "&H5", ""}),
      (std::vector<std::string>{
          "PART.iso: warning: the safety height \"abc\" is not a plain number; it goes into "
          "every retract line (ZabcF&H5) as typed [safety-height]",
          "PART.iso: warning: the rapid feed \"&H5\" is not a plain number; it goes into every "
          "retract line (ZabcF&H5) as typed [rapid-feed]",
          "PART.iso: warning: the working feed \"1D2\" is not a plain number; it goes into every "
          "plunge line (Z...F1D2) as typed [working-feed]"}));
  // The rapid feed 1000 passes and shows only inside the safety height's message.
  EXPECT_EQ(entryDiagnostics({"", 2, "-100", "0", "1000", ""}),
            (std::vector<std::string>{
                "PART.iso: warning: the safety height \"-100\" is below 0; it goes into every "
                "retract line (Z-100F1000) as typed [safety-height]",
                "PART.iso: warning: the working feed \"0\" is 0; it goes into every plunge line "
                "(Z...F0) as typed [working-feed]"}));
}

TEST(EntriesTest, AStepNotAboveZero) {
  EXPECT_EQ(entryDiagnostics({"", 0, "5", "100", "1000", ""}),
            std::vector<std::string>{"PART.iso: warning: the step 0 makes a bore block of every "
                                     "line that moves in X or Y [step]"});
  EXPECT_EQ(entryDiagnostics({"", -1, "5", "100", "1000", ""}),
            std::vector<std::string>{
                "PART.iso: warning: the step -1 is below 0: every line after the head becomes a "
                "bore block, also one that does not move [step]"});
  // A check without a step has none to look at.
  EXPECT_EQ(entryDiagnostics({"", 0, "5", "100", "1000", ""}, false), std::vector<std::string>{});
}

}  // namespace
}  // namespace iso2tlv
