#include "align/black_margins.h"

#include <algorithm>
#include <vector>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr double kBlackLine = 8;        // mean grey level of a line with no picture
constexpr double kLitLine = 24;         // mean grey level of a line that shows the scene
constexpr double kSoftenedShare = 0.9;  // a softened line is darker than the next one inward
constexpr int kMostSoftenedLines = 4;
constexpr int kLargestMarginShare = 16;  // a margin is at most this fraction of a side

// The mean of each of the first `count` lines from an edge: rows from the top or the bottom,
// columns from the left or the right.
std::vector<double> line_means(const cv::Mat& luma, bool rows, bool from_end, int count) {
  std::vector<double> means;
  const int lines = rows ? luma.rows : luma.cols;
  for (int i = 0; i < count; ++i) {
    const int line = from_end ? lines - 1 - i : i;
    means.push_back(cv::mean(rows ? luma.row(line) : luma.col(line))[0]);
  }
  return means;
}

int margin_at(const cv::Mat& reference, const std::vector<cv::Mat>& darker, bool rows,
              bool from_end) {
  const int side = rows ? reference.rows : reference.cols;
  const int most_black = side / kLargestMarginShare;
  const int count = std::min(side, most_black + kMostSoftenedLines + 1);
  const std::vector<double> own = line_means(reference, rows, from_end, count);
  std::vector<double> lit(count, 0);
  for (const cv::Mat& frame : darker) {
    const std::vector<double> theirs = line_means(frame, rows, from_end, count);
    std::ranges::transform(lit, theirs, lit.begin(),
                           [](double a, double b) { return std::max(a, b); });
  }
  int black = 0;
  while (black < most_black && own[black] <= kBlackLine && lit[black] >= kLitLine) ++black;
  if (black == 0) return 0;
  int margin = black;
  while (margin < black + kMostSoftenedLines && own[margin] < kSoftenedShare * own[margin + 1])
    ++margin;
  return margin;
}

// Lines [first, first + count) of `plane` become copies of line `source`.
void copy_line_over(cv::Mat& plane, bool rows, int source, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (rows) {
      plane.row(source).copyTo(plane.row(i));
    } else {
      plane.col(source).copyTo(plane.col(i));
    }
  }
}

void fill_side(cv::Mat& plane, bool rows, bool from_end, int margin) {
  // A frame one line high or wide has no chroma line to fill.
  if (margin == 0 || plane.empty()) return;
  const int lines = rows ? plane.rows : plane.cols;
  if (from_end) {
    copy_line_over(plane, rows, lines - 1 - margin, lines - margin, margin);
  } else {
    copy_line_over(plane, rows, margin, 0, margin);
  }
}

}  // namespace

bool has_black_edge_line(const cv::Mat& luma) {
  const cv::Mat edges[] = {luma.row(0), luma.row(luma.rows - 1), luma.col(0),
                           luma.col(luma.cols - 1)};
  return std::ranges::any_of(edges,
                             [](const cv::Mat& line) { return cv::mean(line)[0] <= kBlackLine; });
}

BlackMargins find_black_margins(const cv::Mat& reference, std::span<const cv::Mat> others) {
  QO_ASSERT(reference.type() == CV_8UC1);
  if (reference.empty() || !has_black_edge_line(reference)) return {};
  const double reference_mean = cv::mean(reference)[0];
  std::vector<cv::Mat> darker;
  for (const cv::Mat& frame : others) {
    QO_ASSERT(frame.type() == CV_8UC1 && frame.size() == reference.size());
    if (cv::mean(frame)[0] < reference_mean) darker.push_back(frame);
  }
  if (darker.empty()) return {};
  return {.top = margin_at(reference, darker, true, false),
          .bottom = margin_at(reference, darker, true, true),
          .left = margin_at(reference, darker, false, false),
          .right = margin_at(reference, darker, false, true)};
}

void fill_black_margins(cv::Mat& y, cv::Mat& uv, const BlackMargins& margins) {
  QO_ASSERT(uv.size() == y.size() / 2);
  const auto halved = [](int lines) { return (lines + 1) / 2; };
  fill_side(y, true, false, margins.top);
  fill_side(y, true, true, margins.bottom);
  fill_side(y, false, false, margins.left);
  fill_side(y, false, true, margins.right);
  fill_side(uv, true, false, halved(margins.top));
  fill_side(uv, true, true, halved(margins.bottom));
  fill_side(uv, false, false, halved(margins.left));
  fill_side(uv, false, true, halved(margins.right));
}

}  // namespace qohdr
