#include "image/cell_map.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/check.h"

namespace qohdr {
namespace {

// The first and the last cell under each of `grid` pixels stretched over `frame` pixels, along one
// side. Pixel j covers the frame from j * frame / grid up to (j + 1) * frame / grid.
std::vector<cv::Range> cells_under(int grid, int frame) {
  std::vector<cv::Range> under(grid);
  const int64_t span = static_cast<int64_t>(grid) * kMapCell;
  for (int j = 0; j < grid; ++j) {
    under[j] = {static_cast<int>(j * int64_t{frame} / span),
                static_cast<int>(((j + 1) * int64_t{frame} - 1) / span)};
  }
  return under;
}

}  // namespace

cv::Mat cells_on_grid(const cv::Mat& cells, cv::Size frame, cv::Size grid) {
  if (cells.empty()) return {};
  QO_ASSERT(cells.type() == CV_8UC1 && cells.size() == cells_covering(frame));
  QO_ASSERT(grid.width > 0 && grid.height > 0 && grid.width <= frame.width &&
            grid.height <= frame.height);
  const std::vector<cv::Range> columns = cells_under(grid.width, frame.width);
  const std::vector<cv::Range> rows = cells_under(grid.height, frame.height);
  cv::Mat marks(grid, CV_8UC1);
  std::vector<uint8_t> row_marks(cells.cols);  // of the cells under a row of the map
  for (int y = 0; y < grid.height; ++y) {
    std::fill(row_marks.begin(), row_marks.end(), 0);
    for (int row = rows[y].start; row <= rows[y].end; ++row) {
      const uint8_t* const in = cells.ptr<uint8_t>(row);
      for (int column = 0; column < cells.cols; ++column) row_marks[column] |= in[column];
    }
    uint8_t* const out = marks.ptr<uint8_t>(y);
    for (int x = 0; x < grid.width; ++x) {
      const cv::Range under = columns[x];
      uint8_t marked = row_marks[under.start] | row_marks[under.end];
      for (int column = under.start + 1; column < under.end; ++column) marked |= row_marks[column];
      out[x] = marked != 0 ? 255 : 0;
    }
  }
  return marks;
}

}  // namespace qohdr
