#include "preview/coverage.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

// A picture of 10 by 5 units.
PreviewLayout smallPicture() {
  PreviewLayout layout;
  layout.width = 10;
  layout.height = 5;
  return layout;
}

// Spots are in tenths of a unit: (10 * column, 10 * row) is a cell's corner.
Spot at(int column, int row) { return {10 * column + 5, 10 * row + 5}; }

TEST(CoverageTest, CellsInARowBecomeOneRectangle) {
  Coverage coverage(smallPicture(), 1);
  EXPECT_EQ(coverage.pathData(), "");
  for (const int column : {2, 3, 4, 7}) coverage.mark(at(column, 1));
  coverage.mark(at(0, 4));
  EXPECT_EQ(coverage.pathData(), "M2 1h3v1h-3zM7 1h1v1h-1zM0 4h1v1h-1z");
}

TEST(CoverageTest, CellsAreAsLargeAsAsked) {
  Coverage coverage(smallPicture(), 3);
  coverage.mark({95, 45});  // (9.5, 4.5): the last column of cells, the second row
  EXPECT_EQ(coverage.pathData(), "M9 3h3v3h-3z");
}

TEST(CoverageTest, WhatFallsOffThePictureMarksNothing) {
  Coverage coverage(smallPicture(), 1);
  for (const Spot spot : {Spot{-1, 5}, Spot{5, -1}, Spot{100, 5}, Spot{5, 50}}) coverage.mark(spot);
  EXPECT_EQ(coverage.pathData(), "");
  // A line from far outside marks only the cells inside that it crosses.
  coverage.markLine({-100000, 25}, at(1, 2));
  EXPECT_EQ(coverage.pathData(), "M0 2h2v1h-2z");
}

TEST(CoverageTest, ALineMarksAnUnbrokenChainOfCellsFromEndToEnd) {
  const struct {
    const char* name;
    Spot from, to;
    std::string cells;
  } cases[] = {
      {"along a row", at(1, 0), at(4, 0), "M1 0h4v1h-4z"},
      {"backwards down a column", at(3, 4), at(3, 1), "M3 1h1v1h-1zM3 2h1v1h-1zM3 3h1v1h-1zM3 4h1v1h-1z"},
      {"the diagonal", at(0, 0), at(2, 2), "M0 0h1v1h-1zM1 1h1v1h-1zM2 2h1v1h-1z"},
      {"shallow", at(0, 0), at(4, 1), "M0 0h2v1h-2zM2 1h3v1h-3z"},
      {"one cell", at(6, 3), at(6, 3), "M6 3h1v1h-1z"},
  };
  for (const auto& c : cases) {
    Coverage coverage(smallPicture(), 1);
    coverage.markLine(c.from, c.to);
    EXPECT_EQ(coverage.pathData(), c.cells) << c.name;
  }
}

}  // namespace
}  // namespace iso2tlv
