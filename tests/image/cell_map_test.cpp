#include "image/cell_map.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace qohdr::test {
namespace {

// A map stretched over a frame as the deghosting's binned maps are: a pixel of the map is marked
// where any of the cells under it is, so that the frame's last rows and columns keep the marks of
// the cells that cover them, short or whole.
TEST(CellMap, AMarkedCellMarksThePixelsOfTheMapThatLieOverIt) {
  const struct {
    cv::Size frame;
    cv::Size grid;    // the map's: binned by 4 or 8, sides rounded down to even numbers
    cv::Point cell;   // the one marked
    cv::Rect marked;  // of the map
  } cases[] = {
      {{512, 384}, {128, 96}, {63, 47}, {126, 94, 2, 2}},
      {{512, 384}, {64, 48}, {63, 47}, {63, 47, 1, 1}},
      // 63 cells across, and 62 pixels of the map, each 8.13 pixels of the frame wide.
      {{504, 376}, {62, 46}, {62, 46}, {61, 45, 1, 1}},
      {{504, 376}, {62, 46}, {31, 23}, {30, 22, 2, 2}},
      {{504, 376}, {62, 46}, {0, 0}, {0, 0, 1, 1}},
      // The last cells are 4 pixels short, under the last pixel of a map binned by 4.
      {{508, 380}, {126, 94}, {63, 47}, {125, 93, 1, 1}},
      {{508, 380}, {126, 94}, {62, 46}, {123, 91, 3, 3}},
  };
  for (const auto& c : cases) {
    cv::Mat cells(cells_covering(c.frame), CV_8UC1, cv::Scalar(0));
    cells.at<uint8_t>(c.cell) = 255;
    const cv::Mat on_grid = cells_on_grid(cells, c.frame, c.grid);
    ASSERT_EQ(on_grid.size(), c.grid);
    cv::Mat expected(c.grid, CV_8UC1, cv::Scalar(0));
    expected(c.marked).setTo(255);
    EXPECT_EQ(cv::countNonZero(on_grid != expected), 0) << c.frame << c.grid << c.cell;
  }
  EXPECT_TRUE(cells_on_grid(cv::Mat(), {512, 384}, {64, 48}).empty());
  EXPECT_THROW(cells_on_grid(cv::Mat(48, 63, CV_8UC1), {508, 380}, {126, 94}), cv::Exception);
}

// Where the map's pixels are whole fractions of a cell, it is the cells scaled as cv::resize()
// scales them, to the nearest.
TEST(CellMap, OnWholeMultiplesTheMapIsTheCellsScaled) {
  const cv::Size frame(512, 384);
  cv::Mat cells(cells_covering(frame), CV_8UC1);
  cv::randu(cells, 0, 2);
  cells *= 255;
  for (const cv::Size grid : {cv::Size(64, 48), cv::Size(128, 96)}) {
    cv::Mat scaled;
    cv::resize(cells, scaled, grid, 0, 0, cv::INTER_NEAREST);
    EXPECT_EQ(cv::countNonZero(cells_on_grid(cells, frame, grid) != scaled), 0) << grid;
  }
}

}  // namespace
}  // namespace qohdr::test
