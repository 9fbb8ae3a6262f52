// Cells of a grid that lend to the cells drawn on among them by how alike their surfaces look:
// what a cell looks like, how alike two looks are, and the step that takes a drawn cell towards
// the lenders whose look is alike to its own.
#pragma once

#include <cmath>
#include <opencv2/core.hpp>

namespace qohdr::zoom {

// Levels of chroma, or twice as many of luma, by which two cells' surfaces differ, or a cell's
// pixels about their mean, as far as they are told apart.
constexpr float kAlike = 8;

// How alike `d` leaves two looks that differ by it in luma and chroma, or the pixels of a cell
// that lie about their mean by it: 1 where it is none, towards 0.
inline float alike_by(const cv::Vec3f& d) {
  return std::exp(-(d[0] * d[0] / 4 + d[1] * d[1] + d[2] * d[2]) / (2 * kAlike * kAlike));
}

// Luma pixels, at 2048 x 1536, within which the lenders alike to a drawn cell lend to it, whatever
// the side of the grid's cells: `near` below is this, counted in cells.
inline constexpr int kAlikeReach = 96;

// What each cell of a grid looks like.
struct Looks {
  cv::Mat means;  // CV_32FC3: the means of its luma and its chroma, about grey
  // CV_32FC1: how plain the cell is, 1 where its pixels are all alike, towards 0 where they lie
  // about their mean as two surfaces' do across an edge
  cv::Mat plain;
};

// Each of the cells that `drawn` marks in `values` (CV_32FC1 to CV_32FC4), drawn on from the
// nearest lenders, the cells that `drawn` leaves, whose surface looks as `nearest` (CV_32FC3, drawn
// on from the same cells), taken towards the mean of the lenders within `near` cells whose look
// (`looks`) is alike to its own, weighted by how near and how alike they are: as far as the
// nearest lenders' surface is unlike its own, and as far as it is plain. Where no alike lender
// lies near, it keeps what the nearest gave.
void taken_from_the_alike(cv::Mat& values, const cv::Mat& drawn, const Looks& looks,
                          const cv::Mat& nearest, int near);

}  // namespace qohdr::zoom
