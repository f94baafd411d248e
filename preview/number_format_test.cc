#include "preview/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

std::string inTenths(std::int32_t value) {
  std::string text;
  appendTenths(text, value);
  return text;
}

TEST(NumberFormatTest, TenthsAreWrittenWithTheirSignAndNoNeedlessDecimal) {
  const struct {
    std::int32_t tenths;
    const char* text;
  } cases[] = {
      {0, "0"}, {30, "3"}, {12, "1.2"}, {-5, "-0.5"}, {-10, "-1"}, {-123, "-12.3"}, {7, "0.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(inTenths(c.tenths), c.text) << c.tenths;
}

TEST(NumberFormatTest, UnitsAreRoundedToTenthsAndHeldToAFewPictures) {
  std::string text;
  appendUnits(text, 12.34);
  EXPECT_EQ(text, "12.3");
  EXPECT_EQ(tenths(-0.05), -1);  // half away from zero
  // A position far off the window (a source that grew between the passes).
  EXPECT_EQ(tenths(1e30), 100000);
  EXPECT_EQ(tenths(-1e30), -100000);
}

TEST(NumberFormatTest, GridLabelsHaveTheDecimalsTheirSpacingNeeds) {
  const struct {
    double value;
    double gridStep;
    const char* label;
  } cases[] = {
      {20, 10, "20"},         {2.5, 0.5, "2.5"},     {0.002, 0.001, "0.002"},
      {-1e-12, 0.1, "0.0"},   {-100, 50, "-100"},    {1000000, 0.2, "1000000.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gridLabel(c.value, c.gridStep), c.label) << c.value << " by " << c.gridStep;
}

TEST(NumberFormatTest, TheStepIsShownInItsShortestForm) {
  EXPECT_EQ(shortNumber(2), "2");
  EXPECT_EQ(shortNumber(0.5f), "0.5");
  EXPECT_EQ(shortNumber(-1), "-1");
}

}  // namespace
}  // namespace iso2tlv
